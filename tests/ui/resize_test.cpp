#include "ui/panel.h"
#include "ui/resizeable.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <cstdint>
#include <cstring>

#include "vstgui/lib/cframe.h"

#include <cmath>

namespace {

using tidewell::ResizeView;
using tidewell::ResizeViewA;
using VSTGUI::CRect;

constexpr ResizeView fill{0, 0, 0, 0, 1, 0, 0, 1};
constexpr ResizeView largeKnob{0.5f, -0.19600001f, 0, 0.104f, 0.5f, 0.19600001f, 0, 0.496f};

struct RectCase {
    const char* name;
    ResizeView k;
    float W, H;
    CRect expected;
    double tolerance;
};

void expectNear(const CRect& r, const CRect& e, double tol) {
    EXPECT_NEAR(r.left, e.left, tol);
    EXPECT_NEAR(r.top, e.top, tol);
    EXPECT_NEAR(r.right, e.right, tol);
    EXPECT_NEAR(r.bottom, e.bottom, tol);
}

bool isFloat(double v) {
    return static_cast<double>(static_cast<float>(v)) == v;
}

class ResizeViewRect : public testing::TestWithParam<RectCase> {};

TEST_P(ResizeViewRect, EdgesAreWeightedSumsInSinglePrecision) {
    const RectCase& c = GetParam();
    const CRect r = c.k.rectFor(c.W, c.H);
    expectNear(r, c.expected, c.tolerance);
    // Every edge is a float result widened, never a double computation.
    EXPECT_TRUE(isFloat(r.left) && isFloat(r.top) && isFloat(r.right) && isFloat(r.bottom));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ResizeViewRect,
    testing::Values(
        RectCase{"fill", fill, 164, 286, {0, 0, 164, 286}, 0},
        RectCase{"band", {0, 0, 0, 0.06f, 1, 0, 0, 0.09f}, 300, 504, {0, 30.24, 300, 45.36}, 1e-5},
        RectCase{"centredSquare", largeKnob, 300, 504, {51.216, 52.416, 248.784, 249.984}, 1e-4},
        // Top = bottom − width: 0.7·300 − 0.032·504 … 300 − 0.08·504, bottom 0.92·504.
        RectCase{"topFollowsWidth",
                 {0.7f, -0.032f, -0.3f, 0.968f, 1, -0.08f, 0, 0.92f},
                 300,
                 504,
                 {193.872, 397.872, 259.68, 463.68},
                 1e-4},
        RectCase{"zeroParent", largeKnob, 0, 0, {0, 0, 0, 0}, 0},
        RectCase{"negativeEdges", {-1, 0, 0, -0.5f, 0, 0, 0, 0}, 10, 20, {-10, -10, 0, 0}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct AspectCase {
    const char* name;
    ResizeView k;
    float W, H;
    CRect expected;
    double tolerance;
};

class ResizeViewARect : public testing::TestWithParam<AspectCase> {};

TEST_P(ResizeViewARect, FitsTheLargestAreaOfTheRatioAndCentresIt) {
    const AspectCase& c = GetParam();
    const ResizeViewA a{c.k, 1.68f};
    expectNear(a.rectFor(c.W, c.H), c.expected, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ResizeViewARect,
    testing::Values(
        AspectCase{"wider", fill, 600, 504, {150, 0, 450, 504}, 1e-4},
        // 1.68 is not exact in float: He = 503.99997, dy = 48.0000153. A double
        // computation would give 48 exactly and miss the tolerance.
        AspectCase{"taller", fill, 300, 600, {0, 48.0000153, 300, 551.9999847}, 1e-6},
        AspectCase{"exactRatio", fill, 300, 504, {0, 0, 300, 504}, 1e-4},
        AspectCase{"defaultWindow", fill, 164, 286, {0, 5.24, 164, 280.76}, 1e-4},
        AspectCase{"zeroByZero", fill, 0, 0, {0, 0, 0, 0}, 0},
        // H ÷ W is infinite: no width to scale, centred at half the height.
        AspectCase{"zeroWidth", fill, 0, 100, {0, 50, 0, 50}, 0},
        // The slack goes to left and right only; the coefficients see the 300 × 504 area.
        AspectCase{
            "knobInWiderWindow", largeKnob, 600, 504, {201.216, 52.416, 398.784, 249.984}, 1e-4}),
    [](const auto& info) { return std::string(info.param.name); });

// A window (the frame's stand-in) holding the editor's view tree.
class PanelLayout : public testing::Test {
protected:
    PanelLayout() : window(new VSTGUI::CViewContainer(CRect())) {
        panel = tidewell::addPanelViews(*window, nullptr);
    }
    ~PanelLayout() override { window->forget(); }

    void resize(double w, double h) { window->setViewSize(CRect(0, 0, w, h)); }

    std::vector<CRect> allRects() const {
        std::vector<CRect> rects;
        window->forEachChild([&](VSTGUI::CView* v) { rects.push_back(v->getViewSize()); });
        panel.root->forEachChild([&](VSTGUI::CView* v) { rects.push_back(v->getViewSize()); });
        return rects;
    }

    VSTGUI::CViewContainer* window;
    tidewell::Panel panel;
};

TEST_F(PanelLayout, NothingIsLaidOutBeforeTheFirstSizeChange) {
    for (const CRect& r : allRects())
        EXPECT_EQ(r, CRect());
}

TEST_F(PanelLayout, DefaultWindowPlacesEveryControl) {
    resize(164, 286);
    expectNear(panel.backdrop->getViewSize(), {0, 0, 164, 286}, 0);
    expectNear(panel.root->getViewSize(), {0, 5.24, 164, 280.76}, 1e-4);
    // Relative to the root (164 × 275.52).
    expectNear(panel.offset->getViewSize(), {28.0, 28.65, 136.0, 136.66}, 0.01);
    expectNear(panel.fineOffset->getViewSize(), {47.56, 151.54, 116.44, 220.42}, 0.01);
    expectNear(panel.gain->getViewSize(), {105.98, 217.50, 141.96, 253.48}, 0.01);
    expectNear(panel.bypass->getViewSize(), {36.41, 234.19, 98.40, 261.74}, 0.01);
    expectNear(panel.emblem->getViewSize(), {16.4, 203.89, 49.2, 228.47}, 0.01);
    // Detect: the status line's window between the top screws, the button
    // beside the Fine knob clear of it and of the Gain knob, its caption below it.
    expectNear(panel.status->getViewSize(), {18.04, 2.48, 145.96, 15.15}, 0.01);
    expectNear(panel.detect->getViewSize(), {123.82, 157.05, 153.34, 186.57}, 0.01);
    expectNear(panel.detectCaption->getViewSize(), {114.8, 188.46, 162.36, 192.74}, 0.01);
}

TEST_F(PanelLayout, WiderWindowKeepsControlsRelativeToTheRoot) {
    resize(300, 504);
    const auto exact = allRects();
    expectNear(panel.offset->getViewSize(), {51.216, 52.416, 248.784, 249.984}, 1e-4);
    resize(600, 504);
    expectNear(panel.root->getViewSize(), {150, 0, 450, 504}, 1e-4);
    const auto wide = allRects();
    ASSERT_EQ(wide.size(), exact.size());
    // Index 0 is the backdrop, which follows the window; 1 is the root itself.
    for (std::size_t i = 2; i < wide.size(); ++i)
        EXPECT_EQ(wide[i], exact[i]) << "view " << i;
}

TEST_F(PanelLayout, ResizingBackReproducesEveryRectangle) {
    resize(164, 286);
    const auto first = allRects();
    for (auto [w, h] : {std::pair{7680., 4320.}, {82., 143.}, {0., 0.}, {333., 1000.}})
        resize(w, h);
    resize(164, 286);
    EXPECT_EQ(allRects(), first);
}

TEST_F(PanelLayout, ZeroWindowCollapsesEveryView) {
    resize(100, 100);
    resize(0, 0);
    for (const CRect& r : allRects())
        EXPECT_EQ(r, CRect());
}

TEST_F(PanelLayout, KnobIsDirtyAfterALayoutChange) {
    resize(164, 286);
    panel.offset->setDirty(false);
    resize(328, 572);
    EXPECT_TRUE(panel.offset->isDirty());
}

TEST_F(PanelLayout, RootNotifiesChildrenEvenWhenItsSizeIsUnchanged) {
    resize(164, 286);
    auto* late = new tidewell::Resizeable<VSTGUI::CView, ResizeView>(fill);
    panel.root->addView(late);
    EXPECT_EQ(late->getViewSize(), CRect());
    panel.root->parentSizeChanged();
    expectNear(late->getViewSize(), {0, 0, 164, 275.52}, 1e-4);
}

TEST(Resizeable, WithoutParentNothingHappens) {
    tidewell::Resizeable<VSTGUI::CView, ResizeView> view(fill);
    view.parentSizeChanged();
    EXPECT_EQ(view.getViewSize(), CRect());
}

TEST(Resizeable, SubContainerCarriesTheChangeDown) {
    auto* window = new VSTGUI::CViewContainer(CRect());
    auto* half = new tidewell::Resizeable<VSTGUI::CViewContainer, ResizeView>(
        ResizeView{0.5f, 0, 0, 0, 1, 0, 0, 1});
    auto* child =
        new tidewell::Resizeable<VSTGUI::CView, ResizeView>(ResizeView{0, 0, 0, 0.5f, 1, 0, 0, 1});
    window->addView(half);
    half->addView(child);
    window->setViewSize(CRect(0, 0, 200, 100));
    EXPECT_EQ(half->getViewSize(), CRect(100, 0, 200, 100));
    EXPECT_EQ(child->getViewSize(), CRect(0, 50, 100, 100));
    window->forget();
}

} // namespace

// The root is wider than the panel art it holds (ratio 1.68 against 1.745):
// the strips beside the art must show the window backdrop, not a container
// background. A 600 × 504 window: root 150 … 450, art about 155.6 … 444.4.
TEST(PanelDrawing, MarginsShowTheWindowBackdrop) {
    auto* frame = new VSTGUI::CFrame(CRect(0, 0, 600, 504), nullptr);
    tidewell::addPanelViews(*frame, nullptr);
    frame->parentSizeChanged();
    cairo_surface_t* surface = frame->renderToSurface();
    ASSERT_NE(surface, nullptr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    auto pixel = [&](int x, int y) {
        std::uint32_t p;
        std::memcpy(&p, data + y * stride + x * 4, 4);
        return p & 0xFFFFFFu;
    };
    const std::uint32_t backdrop = pixel(20, 250);
    EXPECT_EQ(pixel(152, 250), backdrop);
    EXPECT_EQ(pixel(448, 250), backdrop);
    cairo_surface_destroy(surface);
    frame->forget();
}
