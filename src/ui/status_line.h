#pragma once

#include "ui/detect_status.h"
#include "ui/readout.h"
#include "ui/value_display.h"
#include "vstgui/lib/cview.h"

#include <array>
#include <cstdint>

namespace tidewell {

// Detect's status line: what the reports say, in at most two lines of the
// readout's glyphs, centred in the view and set as large as the view's height
// allows, narrowed together when a line would not fit its width. A change of a
// report redraws the view only when its text changes.
class StatusLine : public VSTGUI::CView, public ValueDisplay {
public:
    // Shows the reports of the Detect switch that `layout` describes.
    StatusLine(const VSTGUI::CRect& size, const fxparams::detect_ids& layout);

    // ValueDisplay
    std::span<const uint32_t> shownIds() const override { return ids; }
    void showValue(uint32_t id, double value) override;

    const DetectStatus& getStatus() const { return status; }
    // The height of the lines for the current text, and the centre of line
    // `index` (0 or 1), in the parent's coordinates.
    double lineHeight();
    VSTGUI::CPoint lineCentre(std::size_t index);
    // The room the lines are set in, in the parent's coordinates.
    VSTGUI::CRect textRect() const;

    void draw(VSTGUI::CDrawContext* context) override;

private:
    std::size_t lineCount() const;

    std::array<uint32_t, fxparams::detect_report_count> ids{};
    DetectReports reports{idleReports()};
    DetectStatus status;
    ReadoutGlyphs glyphs;
};

} // namespace tidewell
