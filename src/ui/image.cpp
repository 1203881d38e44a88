/*
 * Parses its own copy of the text once, passes the result to the cache with an identity transform
 * at each draw, and deletes it on destruction.
 */
#include "ui/image.h"

#include "svg/nanosvg.h"
#include "ui/draw_svg.h"

namespace tidewell {

Image::Image(const VSTGUI::CRect& size, const char* text, bool stretch)
    : CView(size), svgText(text ? text : ""), stretch(stretch) {
    svg = parseSvg(svgText);
}

Image::~Image() noexcept {
    nsvgDelete(svg);
}

void Image::draw(VSTGUI::CDrawContext* context) {
    cache.draw(context, svg, getViewSize(), stretch, VSTGUI::CGraphicsTransform());
    setDirty(false);
}

} // namespace tidewell
