/*
 * Checks how an SVG picture is fitted into a view's rectangle and what the view does when there is
 * nothing to draw. A test builds an Image from SVG text, draws it into a RecordingContext and
 * reads back the recorded calls, whose bounds give the picture's place in view coordinates. The
 * empty rectangle is drawn on a real Canvas instead, because there the pixels decide.
 */
#include "recording_context.h"
#include "ui/image.h"

#include <gtest/gtest.h>

namespace {

using namespace uitest;
using tidewell::Image;

// 43.381 mm × 75.694 mm, the panel's proportions, covered by one rectangle.
const char* const panelShaped =
    "\n<svg xmlns='http://www.w3.org/2000/svg' width='43.381mm' height='75.694mm' "
    "viewBox='0 0 43.381 75.694'><rect width='43.381' height='75.694' fill='#336699'/></svg>";

// VSTGUI views are reference counted and start with one reference, so they are released with
// forget() rather than deleted.
struct ViewDeleter {
    void operator()(VSTGUI::CView* v) const { v->forget(); }
};
using ImagePtr = std::unique_ptr<Image, ViewDeleter>;

ImagePtr makeImage(const CRect& size, const char* text, bool stretch) {
    return ImagePtr(new Image(size, text, stretch));
}

TEST(Image, UnstretchedPanelInARootOfRatio168IsLimitedByItsHeight) {
    auto image = makeImage(CRect(10, 20, 110, 188), panelShaped, false);
    RecordingContext context;
    image->draw(&context);
    ASSERT_EQ(context.calls.size(), 1u);
    const CRect drawn = context.calls[0].viewBounds();
    EXPECT_NEAR(drawn.top, 20, 1e-4);
    EXPECT_NEAR(drawn.bottom, 188, 1e-4);
    // The rectangle is 100 by 168. At full height the picture is 168 × 43.381 / 75.694 ≈ 96.28
    // wide, which leaves about 1.86 on each side when centred.
    const double leftMargin = drawn.left - 10, rightMargin = 110 - drawn.right;
    EXPECT_GT(leftMargin, 1);
    EXPECT_NEAR(leftMargin, rightMargin, 1e-4);
    EXPECT_EQ(context.calls[0].color, CColor(0x33, 0x66, 0x99, 255));
}

TEST(Image, StretchedFillsItsWholeRectangle) {
    auto image = makeImage(CRect(0, 0, 300, 100), panelShaped, true);
    RecordingContext context;
    image->draw(&context);
    ASSERT_EQ(context.calls.size(), 1u);
    const CRect drawn = context.calls[0].viewBounds();
    EXPECT_NEAR(drawn.left, 0, 1e-4);
    EXPECT_NEAR(drawn.top, 0, 1e-4);
    EXPECT_NEAR(drawn.right, 300, 1e-4);
    EXPECT_NEAR(drawn.bottom, 100, 1e-4);
}

TEST(Image, EmptyRectangleDrawsNothingVisible) {
    auto image = makeImage(CRect(5, 5, 5, 5), panelShaped, false);
    // Looks at pixels and not at calls, so a view may still hand over a path collapsed to a point
    // as long as no pixel changes.
    Canvas canvas(20, 20);
    image->draw(canvas.get());
    EXPECT_TRUE(canvas.blank());
}

TEST(Image, DrawingClearsTheDirtyState) {
    auto image = makeImage(CRect(0, 0, 10, 10), panelShaped, false);
    image->setDirty(true);
    RecordingContext context;
    image->draw(&context);
    EXPECT_FALSE(image->isDirty());
}

TEST(Image, EachViewParsesItsOwnDocument) {
    auto a = makeImage(CRect(), panelShaped, false);
    auto b = makeImage(CRect(), panelShaped, false);
    ASSERT_NE(a->getDocument(), nullptr);
    ASSERT_NE(b->getDocument(), nullptr);
    EXPECT_NE(a->getDocument(), b->getDocument());
    // Millimetres become pixels at 96 per inch: 43.381 × 96 / 25.4 ≈ 163.96.
    EXPECT_FLOAT_EQ(a->getDocument()->width, 43.381f * 96.f / 25.4f);
    // The text itself stays read-only: it is parsed from a copy.
    EXPECT_EQ(std::string(panelShaped).find("<svg"), 1u);
}

TEST(Image, FailedParseIsSafeAndDrawsNothing) {
    for (const char* text : std::initializer_list<const char*>{
             "not a document", "", "<svg width='10' height='", nullptr}) {
        auto image = makeImage(CRect(0, 0, 10, 10), text, false);
        RecordingContext context;
        image->draw(&context);
        EXPECT_TRUE(context.calls.empty()) << (text ? text : "null");
        EXPECT_FALSE(image->isDirty());
    }
}

} // namespace
