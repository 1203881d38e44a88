/*
 * Gives the host a counted forwarder for each GUI handler and lists it so that it can be found
 * again by its target. A forwarder is listed only once the host has accepted it, and is silenced
 * and unlisted before the host is told to drop it.
 */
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

template <class Handler, class Target>
IPtr<Handler> HostRunLoop::take(std::vector<IPtr<Handler>>& list, Target* target) {
    // Takes the first match only, so a handler registered twice needs two unregister calls.
    auto it = std::find_if(list.begin(), list.end(),
                           [target](const auto& h) { return h->target == target; });
    if (it == list.end()) return nullptr;
    // This reference keeps the forwarder alive once its list entry is erased; the caller still has
    // to pass it to the host.
    IPtr<Handler> handler = *it;
    list.erase(it);
    // The host may still hold it for a moment: it must call nobody.
    handler->target = nullptr;
    return handler;
}

bool HostRunLoop::registerEventHandler(int fd, VSTGUI::X11::IEventHandler* handler) {
    if (!handler || fd < 0) return false;
    // The smart pointer adopts the reference from new, so a refusal by the host releases the
    // forwarder on return.
    auto e = owned(new EventHandler(handler));
    if (hostLoop->registerEventHandler(e, fd) != kResultTrue) return false;
    events.push_back(e);
    return true;
}

bool HostRunLoop::unregisterEventHandler(VSTGUI::X11::IEventHandler* handler) {
    IPtr<EventHandler> e = take(events, handler);
    if (!e) return false;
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
    IPtr<TimerHandler> t = take(timers, handler);
    if (!t) return false;
    hostLoop->unregisterTimer(t);
    return true;
}
