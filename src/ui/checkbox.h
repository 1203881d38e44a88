#pragma once

#include "ui/layer_cache.h"
#include "vstgui/lib/controls/cbuttons.h"

#include <array>
#include <string>

struct NSVGimage;

namespace tidewell {

// A two-state switch drawn from two documents: the on picture exactly at the
// maximum, the off picture at any other value.
class Checkbox : public VSTGUI::COnOffButton {
public:
    Checkbox(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, int32_t tag,
             const char* offText, const char* onText);
    // A copy would share the parsed documents.
    Checkbox(const Checkbox&) = delete;
    Checkbox& operator=(const Checkbox&) = delete;
    ~Checkbox() noexcept override;

    void draw(VSTGUI::CDrawContext* context) override;

    // 0: off, 1: on. Null when that document did not parse.
    const NSVGimage* getState(std::size_t index) const {
        return index < states.size() ? states[index] : nullptr;
    }

private:
    std::string onText;
    std::string offText;
    std::array<NSVGimage*, 2> states{};
    std::array<LayerCache, 2> caches;
};

} // namespace tidewell
