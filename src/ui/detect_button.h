#pragma once

#include "ui/layer_cache.h"
#include "ui/value_display.h"
#include "vstgui/lib/controls/ccontrol.h"

#include <array>
#include <cstdint>
#include <string>

struct NSVGimage;

namespace tidewell {

// The Detect button. Every left click is one press: one edit gesture that
// sets the switch to the opposite of its value, so that each press crosses
// 0.5 whether the plug-in has set the switch back (VST 3) or left it (LV2).
// A double click is two presses, as two clicks are. It is lit while the
// Detect State report, which it shows, says listening or analysing.
class DetectButton : public VSTGUI::CControl, public ValueDisplay {
public:
    DetectButton(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, int32_t tag,
                 uint32_t stateId, const char* unlitText, const char* litText);
    // A copy would share the parsed documents.
    DetectButton(const DetectButton&) = delete;
    DetectButton& operator=(const DetectButton&) = delete;
    ~DetectButton() noexcept override;

    VSTGUI::CBaseObject* newCopy() const override { return nullptr; }
    void draw(VSTGUI::CDrawContext* context) override;
    void onMouseDownEvent(VSTGUI::MouseDownEvent& event) override;

    // ValueDisplay: the Detect State report.
    std::span<const uint32_t> shownIds() const override { return {&stateId, 1}; }
    void showValue(uint32_t id, double value) override;

    bool isLit() const { return lit; }
    // 0: unlit, 1: lit. Null when that document did not parse.
    const NSVGimage* getState(std::size_t index) const {
        return index < states.size() ? states[index] : nullptr;
    }

private:
    uint32_t stateId;
    bool lit{false};
    std::string unlitText;
    std::string litText;
    std::array<NSVGimage*, 2> states{};
    std::array<LayerCache, 2> caches;
};

} // namespace tidewell
