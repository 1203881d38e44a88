#include "editor/idle_run_loop.h"

#include <poll.h>

#include <algorithm>

namespace {

// The GUI layer asks for 0 ms timers too: at most once per idle call then.
constexpr std::chrono::milliseconds minimumInterval{1};

} // namespace

bool IdleRunLoop::registerEventHandler(int fd, VSTGUI::X11::IEventHandler* handler) {
    if (!handler || fd < 0) return false;
    events.push_back({fd, handler});
    return true;
}

bool IdleRunLoop::unregisterEventHandler(VSTGUI::X11::IEventHandler* handler) {
    auto it = std::find_if(events.begin(), events.end(),
                           [handler](const Event& e) { return e.handler == handler; });
    if (it == events.end()) return false;
    events.erase(it);
    return true;
}

bool IdleRunLoop::registerTimer(uint64_t interval, VSTGUI::X11::ITimerHandler* handler) {
    if (!handler) return false;
    const Clock::duration period =
        std::max<Clock::duration>(std::chrono::milliseconds(interval), minimumInterval);
    timers.push_back({period, Clock::now() + period, handler});
    return true;
}

bool IdleRunLoop::unregisterTimer(VSTGUI::X11::ITimerHandler* handler) {
    auto it = std::find_if(timers.begin(), timers.end(),
                           [handler](const Timer& t) { return t.handler == handler; });
    if (it == timers.end()) return false;
    timers.erase(it);
    return true;
}

uint32_t IdleRunLoop::idle(Clock::time_point now) {
    // Handlers may add, remove or delete handlers (and this loop's last
    // owner may let go): work from copies and check each entry is still
    // registered before calling it.
    VSTGUI::SharedPointer<IdleRunLoop> self(this);
    uint32_t calls = 0;
    std::vector<pollfd> fds;
    fds.reserve(events.size());
    for (const Event& e : events)
        fds.push_back({e.fd, POLLIN, 0});
    const std::vector<Event> polled = events;
    if (!fds.empty() && poll(fds.data(), fds.size(), 0) > 0) {
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const auto still = std::find_if(events.begin(), events.end(), [&](const Event& e) {
                return e.handler == polled[i].handler && e.fd == polled[i].fd;
            });
            if (still == events.end()) continue;
            ++calls;
            still->handler->onEvent();
        }
    }
    std::vector<VSTGUI::X11::ITimerHandler*> due;
    for (Timer& t : timers) {
        if (t.due > now) continue;
        due.push_back(t.handler);
        // A host that idles late gets one firing, not a burst.
        t.due += t.interval;
        if (t.due <= now) t.due = now + t.interval;
    }
    for (VSTGUI::X11::ITimerHandler* handler : due) {
        const bool still = std::any_of(timers.begin(), timers.end(),
                                       [handler](const Timer& t) { return t.handler == handler; });
        if (!still) continue;
        ++calls;
        handler->onTimer();
    }
    return calls;
}
