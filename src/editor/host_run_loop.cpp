#include "editor/host_run_loop.h"

#include <algorithm>

using namespace Steinberg;

HostRunLoop::HostRunLoop(Linux::IRunLoop* hostLoop) : hostLoop(hostLoop) {}

HostRunLoop::~HostRunLoop() noexcept {
    for (auto& e : events) {
        e->target = nullptr;
        hostLoop->unregisterEventHandler(e);
    }
    for (auto& t : timers) {
        t->target = nullptr;
        hostLoop->unregisterTimer(t);
    }
}

void PLUGIN_API HostRunLoop::EventHandler::onFDIsSet(Linux::FileDescriptor /*fd*/) {
    if (target) target->onEvent();
}

void PLUGIN_API HostRunLoop::TimerHandler::onTimer() {
    if (target) target->onTimer();
}

bool HostRunLoop::registerEventHandler(int fd, VSTGUI::X11::IEventHandler* handler) {
    if (!handler || fd < 0) return false;
    auto e = owned(new EventHandler(handler));
    if (hostLoop->registerEventHandler(e, fd) != kResultTrue) return false;
    events.push_back(e);
    return true;
}

bool HostRunLoop::unregisterEventHandler(VSTGUI::X11::IEventHandler* handler) {
    auto it = std::find_if(events.begin(), events.end(),
                           [handler](const auto& e) { return e->target == handler; });
    if (it == events.end()) return false;
    IPtr<EventHandler> e = *it;
    events.erase(it);
    // The host may still hold it for a moment: it must call nobody.
    e->target = nullptr;
    hostLoop->unregisterEventHandler(e);
    return true;
}

bool HostRunLoop::registerTimer(uint64_t interval, VSTGUI::X11::ITimerHandler* handler) {
    if (!handler) return false;
    auto t = owned(new TimerHandler(handler));
    if (hostLoop->registerTimer(t, static_cast<Linux::TimerInterval>(interval)) != kResultTrue)
        return false;
    timers.push_back(t);
    return true;
}

bool HostRunLoop::unregisterTimer(VSTGUI::X11::ITimerHandler* handler) {
    auto it = std::find_if(timers.begin(), timers.end(),
                           [handler](const auto& t) { return t->target == handler; });
    if (it == timers.end()) return false;
    IPtr<TimerHandler> t = *it;
    timers.erase(it);
    t->target = nullptr;
    hostLoop->unregisterTimer(t);
    return true;
}
