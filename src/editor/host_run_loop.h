#pragma once

#include <vector>

#include "base/source/fobject.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"
#include "vstgui/lib/platform/linux/x11platform.h"

// The host's run loop (Steinberg::Linux::IRunLoop, offered by the IPlugFrame
// it gives the editor) as the GUI layer's X11 run loop: the X connection's
// descriptor and the GUI layer's timers are registered with the host and run
// from its event loop, never from a thread or loop of the plug-in's own.
// Whatever is still registered when the last reference goes is unregistered.
class HostRunLoop final : public VSTGUI::X11::IRunLoop, public VSTGUI::ReferenceCounted {
public:
    explicit HostRunLoop(Steinberg::Linux::IRunLoop* hostLoop);
    ~HostRunLoop() noexcept override;
    HostRunLoop(const HostRunLoop&) = delete;
    HostRunLoop& operator=(const HostRunLoop&) = delete;

    bool registerEventHandler(int fd, VSTGUI::X11::IEventHandler* handler) override;
    bool unregisterEventHandler(VSTGUI::X11::IEventHandler* handler) override;
    bool registerTimer(uint64_t interval, VSTGUI::X11::ITimerHandler* handler) override;
    bool unregisterTimer(VSTGUI::X11::ITimerHandler* handler) override;

    // Handlers registered with the host now.
    std::size_t getNbEventHandlers() const { return events.size(); }
    std::size_t getNbTimers() const { return timers.size(); }

private:
    // The host's handler interfaces in front of the GUI layer's; the host
    // holds them counted while they are registered.
    class EventHandler final : public Steinberg::Linux::IEventHandler, public Steinberg::FObject {
    public:
        explicit EventHandler(VSTGUI::X11::IEventHandler* target) : target(target) {}
        void PLUGIN_API onFDIsSet(Steinberg::Linux::FileDescriptor fd) override;
        VSTGUI::X11::IEventHandler* target;

        OBJ_METHODS(EventHandler, FObject)
        DEFINE_INTERFACES
        DEF_INTERFACE(Steinberg::Linux::IEventHandler)
        END_DEFINE_INTERFACES(FObject)
        REFCOUNT_METHODS(FObject)
    };
    class TimerHandler final : public Steinberg::Linux::ITimerHandler, public Steinberg::FObject {
    public:
        explicit TimerHandler(VSTGUI::X11::ITimerHandler* target) : target(target) {}
        void PLUGIN_API onTimer() override;
        VSTGUI::X11::ITimerHandler* target;

        OBJ_METHODS(TimerHandler, FObject)
        DEFINE_INTERFACES
        DEF_INTERFACE(Steinberg::Linux::ITimerHandler)
        END_DEFINE_INTERFACES(FObject)
        REFCOUNT_METHODS(FObject)
    };

    Steinberg::IPtr<Steinberg::Linux::IRunLoop> hostLoop;
    std::vector<Steinberg::IPtr<EventHandler>> events;
    std::vector<Steinberg::IPtr<TimerHandler>> timers;
};
