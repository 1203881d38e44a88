/*
 * Swaps a caption's drawn letters for a line of live text and back. The show, update and hide
 * methods change the text and the `showing` flag and invalidate the view; draw() later reads both
 * and either paints the base class's document or sets the text over the box that letterRect()
 * measures. A one-shot timer started by releaseReadout() ends the readout, and showing it again
 * stops that timer.
 */
#include "ui/caption.h"

#include "svg/nanosvg.h"

#include <algorithm>

namespace tidewell {

namespace {

// The readout keeps this much of the view's width free at each side.
constexpr double sideMargin = 0.04;

} // namespace

Caption::Caption(const VSTGUI::CRect& size, const char* text) : Image(size, text, false) {}

Caption::~Caption() noexcept {
    // The timer's callback captures `this`, so it must not fire once the view is gone.
    if (timer) timer->stop();
}

void Caption::showReadout(const std::string& text) {
    if (timer) timer->stop();
    // The timer is stopped before this return, so showing the same text again still cancels a
    // pending hide, without a redraw.
    if (showing && text == readout) return;
    showing = true;
    readout = text;
    invalid();
}

void Caption::updateReadout(const std::string& text) {
    if (!showing || text == readout) return;
    readout = text;
    invalid();
}

// A release while the timer already runs is ignored, so repeated releases do not push the
// caption's return further away.
void Caption::releaseReadout() {
    // A view leaving the tree keeps no timer running.
    if (!showing || holdsReadout() || !isAttached()) return;
    if (!timer) {
        timer = VSTGUI::owned(new VSTGUI::CVSTGUITimer(
            [this](VSTGUI::CVSTGUITimer* t) {
                t->stop();
                hideReadout();
            },
            holdMilliseconds, false));
    }
    timer->start();
}

void Caption::hideReadout() {
    if (timer) timer->stop();
    if (!showing) return;
    showing = false;
    readout.clear();
    invalid();
}

bool Caption::removed(VSTGUI::CView* parent) {
    if (timer) timer->stop();
    showing = false;
    readout.clear();
    return Image::removed(parent);
}

VSTGUI::CRect Caption::letterRect() const {
    const VSTGUI::CRect& view = getViewSize();
    const NSVGimage* doc = getDocument();
    if (!doc || !doc->shapes || !(doc->width > 0.f) || !(doc->height > 0.f)) return view;
    // Starts from the first shape's bounds, not from zeros, which would stretch the box to the
    // document's origin.
    float ink[4] = {doc->shapes->bounds[0], doc->shapes->bounds[1], doc->shapes->bounds[2],
                    doc->shapes->bounds[3]};
    for (const NSVGshape* s = doc->shapes->next; s; s = s->next) {
        ink[0] = std::min(ink[0], s->bounds[0]);
        ink[1] = std::min(ink[1], s->bounds[1]);
        ink[2] = std::max(ink[2], s->bounds[2]);
        ink[3] = std::max(ink[3], s->bounds[3]);
    }
    // The document as the caption draws it: fitted, centred.
    const double scale = std::min(view.getWidth() / doc->width, view.getHeight() / doc->height);
    const VSTGUI::CPoint c = view.getCenter();
    const double x0 = c.x - doc->width * scale / 2., y0 = c.y - doc->height * scale / 2.;
    return VSTGUI::CRect(x0 + ink[0] * scale, y0 + ink[1] * scale, x0 + ink[2] * scale,
                         y0 + ink[3] * scale);
}

void Caption::draw(VSTGUI::CDrawContext* context) {
    if (!showing) {
        Image::draw(context);
        return;
    }
    const VSTGUI::CRect letters = letterRect();
    const VSTGUI::CRect& view = getViewSize();
    double lineHeight = letters.getHeight();
    const double room = view.getWidth() * (1. - 2. * sideMargin);
    const double width = glyphs.width(readout) * lineHeight;
    // Text width grows in proportion to line height, so one ratio fits it: in a view 100 wide the
    // room is 92, and text 115 wide at height 10 is set at height 8.
    if (width > room) lineHeight *= room / width;
    glyphs.draw(context, readout, VSTGUI::CPoint(view.getCenter().x, letters.getCenter().y),
                lineHeight);
    setDirty(false);
}

} // namespace tidewell
