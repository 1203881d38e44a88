#include "ui/resizeable.h"

namespace tidewell {

namespace {

// Two float products and one float sum; the build forbids contracting them into
// a fused multiply-add, so every platform gets the same bits.
float edge(float kW, float kH, float W, float H) {
    const float a = kW * W;
    const float b = kH * H;
    return a + b;
}

} // namespace

VSTGUI::CRect ResizeView::rectFor(float W, float H) const {
    return VSTGUI::CRect(edge(leftW, leftH, W, H), edge(topW, topH, W, H),
                         edge(rightW, rightH, W, H), edge(bottomW, bottomH, W, H));
}

VSTGUI::CRect ResizeViewA::rectFor(float W, float H) const {
    const float r = H / W;
    if (r > aspect) {
        // Taller than the design: full width, centred vertically.
        const float He = aspect * W;
        VSTGUI::CRect rect = ResizeView::rectFor(W, He);
        const double dy = static_cast<double>(H - He) * 0.5;
        rect.top += dy;
        rect.bottom += dy;
        return rect;
    }
    // Wider than (or exactly) the design, or zero by zero (r is NaN): full
    // height, centred horizontally.
    const float We = H / aspect;
    VSTGUI::CRect rect = ResizeView::rectFor(We, H);
    const double dx = static_cast<double>(W - We) * 0.5;
    rect.left += dx;
    rect.right += dx;
    return rect;
}

} // namespace tidewell
