#include "ui/status_line.h"

#include <algorithm>

namespace tidewell {

namespace {

// The text keeps this much of the view free at each side, and each top and bottom.
constexpr double sideMargin = 0.03;
constexpr double endMargin = 0.1;
// Two lines share the height with this much of a line between them; one line
// alone takes this much of it.
constexpr double lineGap = 0.22;
constexpr double singleLine = 0.62;

} // namespace

StatusLine::StatusLine(const VSTGUI::CRect& size, const fxparams::detect_ids& layout)
    : CView(size) {
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = layout.report(static_cast<fxparams::detect_report>(i));
    setMouseEnabled(false);
}

void StatusLine::showValue(uint32_t id, double value) {
    const auto at = std::find(ids.begin(), ids.end(), id);
    if (at == ids.end()) return;
    reports[static_cast<std::size_t>(at - ids.begin())] = value;
    DetectStatus next = detectStatus(reports);
    if (next == status) return;
    status = std::move(next);
    invalid();
}

std::size_t StatusLine::lineCount() const {
    return status.second.empty() ? (status.first.empty() ? 0 : 1) : 2;
}

VSTGUI::CRect StatusLine::textRect() const {
    VSTGUI::CRect r = getViewSize();
    r.inset(r.getWidth() * sideMargin, r.getHeight() * endMargin);
    return r;
}

double StatusLine::lineHeight() {
    const VSTGUI::CRect room = textRect();
    const std::size_t lines = lineCount();
    if (lines == 0) return 0.;
    double height = lines == 1 ? room.getHeight() * singleLine : room.getHeight() / (2. + lineGap);
    // One height for both lines, so that they read as one display.
    for (const std::string* text : {&status.first, &status.second}) {
        const double width = glyphs.width(*text) * height;
        if (width > room.getWidth()) height *= room.getWidth() / width;
    }
    return height;
}

VSTGUI::CPoint StatusLine::lineCentre(std::size_t index) {
    const VSTGUI::CRect room = textRect();
    const VSTGUI::CPoint centre = room.getCenter();
    if (lineCount() < 2) return centre;
    const double offset = lineHeight() * (1. + lineGap) / 2.;
    return VSTGUI::CPoint(centre.x, centre.y + (index == 0 ? -offset : offset));
}

void StatusLine::draw(VSTGUI::CDrawContext* context) {
    const double height = lineHeight();
    if (height > 0.) {
        glyphs.draw(context, status.first, lineCentre(0), height);
        if (!status.second.empty()) glyphs.draw(context, status.second, lineCentre(1), height);
    }
    setDirty(false);
}

} // namespace tidewell
