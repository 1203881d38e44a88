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

private:
    // One of the host's handler interfaces in front of one of the GUI layer's;
    // the host holds it counted while it is registered, and it calls nobody
    // once it is unregistered.
    template <class HostFace, class Target>
    class Forwarder : public HostFace, public Steinberg::FObject {
    public:
        explicit Forwarder(Target* target) : target(target) {}
        Target* target;

        OBJ_METHODS(Forwarder, FObject)
        DEFINE_INTERFACES
        DEF_INTERFACE(HostFace)
        END_DEFINE_INTERFACES(FObject)
        REFCOUNT_METHODS(FObject)
    };
    class EventHandler final
        : public Forwarder<Steinberg::Linux::IEventHandler, VSTGUI::X11::IEventHandler> {
    public:
        using Forwarder::Forwarder;
        void PLUGIN_API onFDIsSet(Steinberg::Linux::FileDescriptor) override {
            if (target) target->onEvent();
        }
    };
    class TimerHandler final
        : public Forwarder<Steinberg::Linux::ITimerHandler, VSTGUI::X11::ITimerHandler> {
    public:
        using Forwarder::Forwarder;
        void PLUGIN_API onTimer() override {
            if (target) target->onTimer();
        }
    };

    // Removes the forwarder of `target` from `list`, silenced; null if none.
    template <class Handler, class Target>
    static Steinberg::IPtr<Handler> take(std::vector<Steinberg::IPtr<Handler>>& list,
                                         Target* target);

    Steinberg::IPtr<Steinberg::Linux::IRunLoop> hostLoop;
    std::vector<Steinberg::IPtr<EventHandler>> events;
    std::vector<Steinberg::IPtr<TimerHandler>> timers;
};
