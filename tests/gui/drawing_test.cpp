// Drawing on cairo: paths through transforms, gradients, the view tree's
// offsets and clipping, and PNG output. Checked on the pixels.

#include "vstgui/lib/cdrawcontext.h"
#include "vstgui/lib/cframe.h"
#include "vstgui/lib/cgradient.h"
#include "vstgui/lib/cgraphicspath.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <unistd.h>

using namespace VSTGUI;

namespace {

/// Un-premultiplied colour of one pixel of an ARGB32 surface.
CColor pixel(cairo_surface_t* s, int x, int y) {
    // Cairo may hold drawing back; the flush completes it before the pixels are read straight from
    // memory.
    cairo_surface_flush(s);
    // Rows are found by the stride, not by four times the width, because cairo may pad a row.
    const unsigned char* row =
        cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    uint32_t argb;
    // ARGB32 is one 32-bit word in the machine's own byte order, so the shifts below find the
    // channels on either endianness. The copy also avoids an aliased read.
    std::memcpy(&argb, row + 4 * x, 4);
    const uint8_t a = argb >> 24;
    // Cairo stores colour already multiplied by alpha. Adding a / 2 rounds to nearest: c = 64 with
    // a = 128 gives (16320 + 64) / 128 = 128. Alpha 0 yields 0, without dividing, so an untouched
    // pixel compares equal to kClear.
    auto un = [a](uint32_t c) { return uint8_t(a ? (c * 255 + a / 2) / a : 0); };
    return CColor(un((argb >> 16) & 255), un((argb >> 8) & 255), un(argb & 255), a);
}

::testing::AssertionResult near(const CColor& got, const CColor& want, int tolerance = 2) {
    // The worst of the four channels decides, alpha included, so a right colour at the wrong
    // opacity also fails.
    const int d = std::max({std::abs(got.red - want.red), std::abs(got.green - want.green),
                            std::abs(got.blue - want.blue), std::abs(got.alpha - want.alpha)});
    if (d <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << int(got.red) << "," << int(got.green) << "," << int(got.blue) << ","
           << int(got.alpha) << ") want (" << int(want.red) << "," << int(want.green) << ","
           << int(want.blue) << "," << int(want.alpha) << ")";
}

/// An empty surface with a draw context on it.
struct Canvas : ::testing::Test {
    // Members initialise in declaration order, and each one below needs the one before it.
    // GoogleTest builds a new fixture per test, so each starts on a transparent surface.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 40);
    cairo_t* cr = cairo_create(surface);
    std::unique_ptr<CDrawContext> context = std::make_unique<CDrawContext>(cr, CRect(0, 0, 40, 40));
    SharedPointer<CGraphicsPath> path = owned(context->createGraphicsPath());

    void TearDown() override {
        // The draw context was built on cr, so it goes first, then cr, then the surface that cr
        // draws on.
        context.reset();
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    CColor at(int x, int y) { return pixel(surface, x, y); }
};

constexpr CColor kClear(0, 0, 0, 0);

TEST_F(Canvas, FilledPathLandsWhereTheTransformPutsIt) {
    path->addRect(CRect(0, 0, 4, 4));
    // The scale applies before the move: corner (4,4) becomes (8,8), then (13,13). The other order
    // would put the square's corner at (10,10).
    CGraphicsTransform t = CGraphicsTransform().scale(2, 2).translate(5, 5);
    context->setFillColor(kRedCColor);
    context->drawGraphicsPath(path, CDrawContext::kPathFilled, &t);
    // Covers (5,5)-(13,13).
    EXPECT_TRUE(near(at(5, 5), kRedCColor));
    EXPECT_TRUE(near(at(12, 12), kRedCColor));
    EXPECT_TRUE(near(at(4, 8), kClear));
    // A pixel covers the area from its index to the next, so 12 is the last column filled and 13
    // the first one left clear.
    EXPECT_TRUE(near(at(13, 8), kClear));
}

TEST_F(Canvas, StrokeWidthIsNotScaledByThePathTransform) {
    path->addRect(CRect(2, 2, 8, 8));
    // The path is scaled, its edges 2 and 8 moving to 4 and 16, while the line keeps its 2 units
    // on the surface.
    CGraphicsTransform t = CGraphicsTransform().scale(2, 2);
    context->setFrameColor(kBlueCColor);
    context->setLineWidth(2);
    context->drawGraphicsPath(path, CDrawContext::kPathStroked, &t);
    // The edge x = 4 is stroked from 3 to 5; a width of 4 would reach 6.
    EXPECT_TRUE(near(at(3, 10), kBlueCColor));
    EXPECT_TRUE(near(at(4, 10), kBlueCColor));
    // Pixels 2 and 5 lie just outside the stroke on either side; a scaled width would colour both.
    EXPECT_TRUE(near(at(5, 10), kClear));
    EXPECT_TRUE(near(at(2, 10), kClear));
}

TEST_F(Canvas, FillRulesAndRotation) {
    // Two nested squares in the same direction: non-zero fills the hole, even-odd does not.
    path->addRect(CRect(0, 0, 20, 20));
    path->addRect(CRect(5, 5, 15, 15));
    context->setFillColor(kGreenCColor);
    // Even-odd must come first: the non-zero fill below paints the hole, and nothing clears the
    // surface between the two.
    context->drawGraphicsPath(path, CDrawContext::kPathFilledEvenOdd);
    EXPECT_TRUE(near(at(10, 10), kClear));
    EXPECT_TRUE(near(at(2, 10), kGreenCColor));
    context->drawGraphicsPath(path, CDrawContext::kPathFilled);
    EXPECT_TRUE(near(at(10, 10), kGreenCColor));

    // A bar along +x turned by 90° points down on screen.
    auto bar = owned(context->createGraphicsPath());
    bar->addRect(CRect(0, -1, 10, 1));
    // With y pointing down, rotate(90) takes (x, y) to (-y, x), so the bar covers x -1 to 1 and y
    // 0 to 10. The move then puts it at (29,20)-(31,30).
    CGraphicsTransform r = CGraphicsTransform().rotate(90).translate(30, 20);
    context->setFillColor(kRedCColor);
    context->drawGraphicsPath(bar, CDrawContext::kPathFilled, &r);
    EXPECT_TRUE(near(at(30, 27), kRedCColor));
    // This pixel would be red if the bar were moved but not turned, since it would then span x 30
    // to 40.
    EXPECT_TRUE(near(at(35, 20), kClear));
}

TEST_F(Canvas, ASingularTransformDrawsNothingAndLeavesTheContextUsable) {
    path->addRect(CRect(0, 0, 10, 10));
    // The four zero coefficients collapse every point onto (5,5), so the matrix has no inverse.
    // Cairo puts a context into an error state when given such a matrix, and that state stays.
    CGraphicsTransform zero(0, 0, 0, 0, 5, 5);
    context->setFillColor(kRedCColor);
    context->drawGraphicsPath(path, CDrawContext::kPathFilled, &zero);
    auto g = owned(CGradient::create(0., 1., kRedCColor, kBlueCColor));
    // The gradient fill takes its own transform argument, so it is tried with the singular matrix
    // as well.
    context->fillLinearGradient(path, *g, CPoint(0, 0), CPoint(1, 0), false, &zero);
    EXPECT_TRUE(near(at(5, 5), kClear));
    // The same path without a transform must still paint; on a cairo context in error this call
    // would have no effect.
    context->drawGraphicsPath(path, CDrawContext::kPathFilled);
    EXPECT_TRUE(near(at(5, 5), kRedCColor));
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
}

TEST_F(Canvas, LinearGradientRunsFromStartToEndAndPadsBeyond) {
    path->addRect(CRect(0, 0, 40, 4));
    auto g = owned(CGradient::create({{0., kRedCColor}, {1., kBlueCColor}}));
    context->fillLinearGradient(path, *g, CPoint(10, 0), CPoint(30, 0));
    EXPECT_TRUE(near(at(2, 1), kRedCColor));
    // Colours are sampled near pixel centres: 10.5 is 0.025 of the way from 10 to 30, so red has
    // already dropped to about 249. The wider tolerance allows for that, while the padded pixels
    // use the default.
    EXPECT_TRUE(near(at(10, 1), kRedCColor, 16));
    EXPECT_TRUE(near(at(20, 1), CColor(128, 0, 128), 16));
    EXPECT_TRUE(near(at(29, 1), kBlueCColor, 16));
    EXPECT_TRUE(near(at(37, 1), kBlueCColor));
    EXPECT_TRUE(near(at(2, 6), kClear)) << "only the path is filled";
}

TEST_F(Canvas, RadialGradientRunsFromCentreToRadius) {
    path->addRect(CRect(0, 0, 40, 40));
    // Starting from an empty map checks that stops added one at a time give a working gradient.
    auto g = owned(CGradient::create(CGradient::ColorStopMap{}));
    g->addColorStop(0., kWhiteCColor);
    g->addColorStop(1., kBlackCColor);
    EXPECT_EQ(g->getColorStops().size(), 2u);
    context->fillRadialGradient(path, *g, CPoint(20, 20), 10);
    // The centre of this pixel is about 0.7 from (20,20), or 0.07 of the radius, which gives a
    // grey near 237 rather than pure white.
    EXPECT_TRUE(near(at(20, 20), kWhiteCColor, 20));
    EXPECT_TRUE(near(at(25, 20), CColor(128, 128, 128), 16));
    EXPECT_TRUE(near(at(33, 20), kBlackCColor));
    // The corner is about 28 away from the centre, far past the radius of 10, and takes the last
    // stop's colour.
    EXPECT_TRUE(near(at(0, 0), kBlackCColor));
}

TEST_F(Canvas, ClipAndContextTransformApplyToEveryOperation) {
    // The offset object stays in scope to the end of the test, so the clip and the rectangle are
    // both given in moved coordinates.
    CDrawContext::Transform offset(*context, CGraphicsTransform().translate(10, 10));
    context->setClipRect(CRect(0, 0, 5, 5));
    CRect clip;
    // The clip is reported in the current coordinates, as it was set, not as (10,10)-(15,15) on
    // the surface.
    EXPECT_EQ(context->getClipRect(clip), CRect(0, 0, 5, 5));
    context->setFillColor(kRedCColor);
    // Moved by 10, this rectangle covers the whole surface, so only the clip can keep pixels
    // clear.
    context->drawRect(CRect(-10, -10, 30, 30), kDrawFilled);
    EXPECT_TRUE(near(at(10, 10), kRedCColor));
    EXPECT_TRUE(near(at(14, 14), kRedCColor));
    EXPECT_TRUE(near(at(15, 12), kClear));
    EXPECT_TRUE(near(at(9, 12), kClear));
}

/// A view that fills its whole rectangle plus a margin, to show clipping.
struct Swatch : CView {
    Swatch(const CRect& r, CColor c) : CView(r), color(c) {}
    void draw(CDrawContext* context) override {
        context->setFillColor(color);
        // The view's rectangle is in its parent's coordinates and is drawn unchanged, so the
        // context must already carry the parent's offset.
        CRect r(getViewSize());
        r.extend(5, 5);
        context->drawRect(r, kDrawFilled);
        setDirty(false);
    }
    CColor color;
};

struct FrameOutput : ::testing::Test {
    // The frame is never deleted here: close() in TearDown gives up the reference.
    CFrame* frame = new CFrame(CRect(0, 0, 40, 30), nullptr);
    void SetUp() override {
        frame->setBackgroundColor(kWhiteCColor);
        auto* box = new CViewContainer(CRect(10, 10, 30, 25));
        box->setTransparency(true);
        // In the frame the swatch spans (15,15)-(20,20), the box's origin being added. Its margin
        // would reach (10,10)-(25,25) if nothing clipped it.
        box->addView(new Swatch(CRect(5, 5, 10, 10), kRedCColor));
        frame->addView(box);
        frame->open(nullptr);
    }
    void TearDown() override { frame->close(); }
};

TEST_F(FrameOutput, ViewsDrawAtTheirContainersOffsetClippedToThemselves) {
    cairo_surface_t* s = frame->renderToSurface();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(s), 40);
    EXPECT_EQ(cairo_image_surface_get_height(s), 30);
    EXPECT_TRUE(near(pixel(s, 15, 15), kRedCColor));
    EXPECT_TRUE(near(pixel(s, 19, 19), kRedCColor));
    EXPECT_TRUE(near(pixel(s, 20, 17), kWhiteCColor)) << "clipped to the swatch";
    EXPECT_TRUE(near(pixel(s, 14, 17), kWhiteCColor));
    EXPECT_TRUE(near(pixel(s, 2, 2), kWhiteCColor)) << "the frame's background";
    // The caller owns the surface that renderToSurface returns and has to destroy it.
    cairo_surface_destroy(s);

    cairo_surface_t* twice = frame->renderToSurface(2.);
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(twice), 80);
    // At scale 2 the swatch covers 30 to 40 in both directions, so 31 is inside and 41 just past
    // the edge.
    EXPECT_TRUE(near(pixel(twice, 31, 31), kRedCColor));
    EXPECT_TRUE(near(pixel(twice, 41, 35), kWhiteCColor));
    cairo_surface_destroy(twice);
}

TEST_F(FrameOutput, WritesAReadablePNG) {
    // The process id keeps test runs going on at the same time from writing the same file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("tidewell_gui_test_" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(frame->writePNG(path.c_str()));
    cairo_surface_t* back = cairo_image_surface_create_from_png(path.c_str());
    // On failure cairo returns a surface in an error state instead of null, so the status is what
    // tells whether the file was read.
    ASSERT_EQ(cairo_surface_status(back), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(back), 40);
    EXPECT_EQ(cairo_image_surface_get_height(back), 30);
    EXPECT_TRUE(near(pixel(back, 16, 16), kRedCColor));
    cairo_surface_destroy(back);
    std::filesystem::remove(path);

    // An unwritable directory, a null path and a zero scale must each be reported as false.
    EXPECT_FALSE(frame->writePNG("/nonexistent-dir/x.png"));
    EXPECT_FALSE(frame->writePNG(nullptr));
    EXPECT_FALSE(frame->writePNG(path.c_str(), 0.));
}

/// A context that records drawing calls and draws nothing.
struct RecordingContext : CDrawContext {
    RecordingContext() : CDrawContext(nullptr) {}
    void drawRect(const CRect& r, const CDrawStyle) override {
        CRect clip;
        getClipRect(clip);
        CPoint tl(r.left, r.top);
        // The corner is converted to surface coordinates while the clip stays in local ones, so a
        // test can check the offset and the clip separately.
        getCurrentTransform().transform(tl);
        calls.push_back({tl, clip});
    }
    struct Call {
        CPoint topLeftOnSurface;
        CRect clip;
    };
    std::vector<Call> calls;
};

TEST_F(FrameOutput, TheTreeDrawsThroughTheContextsVirtualOperations) {
    RecordingContext rec;
    frame->drawTo(&rec);
    // The frame's background, then the swatch (the box is transparent).
    ASSERT_EQ(rec.calls.size(), 2u);
    // The swatch's left edge 5, less its margin of 5, plus the box's origin 10 gives 10.
    EXPECT_EQ(rec.calls[1].topLeftOnSurface, CPoint(10, 10));
    // The clip is the swatch's own rectangle in the box's coordinates, without the margin.
    EXPECT_EQ(rec.calls[1].clip, CRect(5, 5, 10, 10));
}

} // namespace
