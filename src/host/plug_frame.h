#pragma once

#include "host/counted.h"

#include "pluginterfaces/gui/iplugview.h"

#include <optional>
#include <vector>

namespace tidewell::host {

// The host's side of an editor window. A resize request is recorded and, as
// configured, applied at once (the window resized, then onSize with the size
// granted), acknowledged without being applied, or refused. A host window on
// a display resizes itself in resizeWindow. Offers `runLoop` to the plug-in
// when one is set.
class PlugFrame : public Steinberg::IPlugFrame {
public:
    explicit PlugFrame(Steinberg::Linux::IRunLoop* runLoop = nullptr) : runLoop(runLoop) {}
    virtual ~PlugFrame() = default;

    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view,
                                             Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    TIDEWELL_HOST_COUNTED

    // Every size asked for, in order.
    std::vector<Steinberg::ViewRect> requests;
    // What each onSize the frame called answered.
    std::vector<Steinberg::tresult> onSizeResults;
    // Hosts that apply a request call onSize before returning.
    bool answerWithOnSize = true;
    // A host that grants another size than asked for.
    std::optional<Steinberg::ViewRect> answerSize;
    // What resizeView answers; unset, whether the size was applied (or true
    // when the frame does not apply sizes).
    std::optional<Steinberg::tresult> result;
    // A host whose window keeps the size it was built with.
    bool refusesResize = false;
    Steinberg::Linux::IRunLoop* runLoop;
    bool offersRunLoop = true;

protected:
    // Gives the host's window `size`; false when there is no window to resize.
    virtual bool resizeWindow(const Steinberg::ViewRect& size);
};

} // namespace tidewell::host
