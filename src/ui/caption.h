#pragma once

#include "ui/image.h"
#include "ui/readout.h"
#include "vstgui/lib/cvstguitimer.h"
#include "vstgui/lib/vstguibase.h"

#include <cstdint>
#include <string>

namespace tidewell {

// A knob's caption, which gives its place to the knob's value while the knob
// is in use: the value is set in the caption's colour and weight, its line as
// tall as the caption's letters and centred on them, narrowed to the view's
// width when it would not fit. Showing or hiding the value redraws this view's
// rectangle and nothing else.
class Caption : public Image {
public:
    // How long a released readout stays before the caption returns.
    static constexpr uint32_t holdMilliseconds = 1000;

    Caption(const VSTGUI::CRect& size, const char* text);
    ~Caption() noexcept override;

    // Shows `readout` in the caption's place until it is released.
    void showReadout(const std::string& readout);
    // Changes the text of a readout on show; no effect while the caption shows.
    void updateReadout(const std::string& readout);
    // Keeps the readout for holdMilliseconds of run-loop time, then brings the
    // caption back. Showing it again before then cancels the return.
    void releaseReadout();

    bool showsReadout() const { return showing; }
    bool holdsReadout() const { return timer && timer->isRunning(); }
    const std::string& getReadout() const { return readout; }
    // Where the caption's letters are drawn, in the parent's coordinates.
    VSTGUI::CRect letterRect() const;

    void draw(VSTGUI::CDrawContext* context) override;
    bool removed(VSTGUI::CView* parent) override;

private:
    void hideReadout();

    std::string readout;
    bool showing{false};
    VSTGUI::SharedPointer<VSTGUI::CVSTGUITimer> timer;
    ReadoutGlyphs glyphs;
};

} // namespace tidewell
