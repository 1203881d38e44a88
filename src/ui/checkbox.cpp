/*
 * Parses both pictures once at construction and picks one at each draw by comparing the value with
 * the maximum. Each picture has its own cache, so switching does not evict the other's bitmap.
 */
#include "ui/checkbox.h"

#include "svg/nanosvg.h"
#include "ui/draw_svg.h"

namespace tidewell {

Checkbox::Checkbox(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, int32_t tag,
                   const char* offText, const char* onText)
    : COnOffButton(size, listener, tag, nullptr), onText(onText ? onText : ""),
      offText(offText ? offText : "") {
    // The parameters hide the members of the same name; `this->` selects the stored copies, which
    // are empty strings for null arguments.
    states[1] = parseSvg(this->onText);
    states[0] = parseSvg(this->offText);
}

Checkbox::~Checkbox() noexcept {
    for (NSVGimage*& state : states)
        nsvgDelete(state);
}

void Checkbox::draw(VSTGUI::CDrawContext* context) {
    const std::size_t state = getValue() == getMax() ? 1 : 0;
    caches[state].draw(context, states[state], getViewSize(), false, VSTGUI::CGraphicsTransform());
    setDirty(false);
}

} // namespace tidewell
