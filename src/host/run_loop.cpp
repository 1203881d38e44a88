#include "host/run_loop.h"

#include <poll.h>

#include <algorithm>
#include <ctime>

namespace tidewell::host {

using namespace Steinberg;

tresult PLUGIN_API RunLoop::registerEventHandler(Linux::IEventHandler* handler,
                                                 Linux::FileDescriptor fd) {
    if (!handler || fd < 0) return kInvalidArgument;
    handlers.push_back({fd, shared(handler)});
    return kResultTrue;
}

tresult PLUGIN_API RunLoop::unregisterEventHandler(Linux::IEventHandler* handler) {
    const auto n = std::erase_if(handlers, [&](const Handler& h) { return h.handler == handler; });
    return n ? kResultTrue : kInvalidArgument;
}

tresult PLUGIN_API RunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval ms) {
    if (!handler || ms == 0) return kInvalidArgument;
    timers.push_back({shared(handler), ms, now() + std::chrono::milliseconds(ms)});
    return kResultTrue;
}

tresult PLUGIN_API RunLoop::unregisterTimer(Linux::ITimerHandler* handler) {
    const auto n = std::erase_if(timers, [&](const Timer& t) { return t.handler == handler; });
    return n ? kResultTrue : kInvalidArgument;
}

bool RunLoop::isRegistered(Linux::IEventHandler* handler) const {
    return std::any_of(handlers.begin(), handlers.end(),
                       [&](const Handler& r) { return r.handler == handler; });
}

std::vector<Linux::TimerInterval> RunLoop::timerIntervals() const {
    std::vector<Linux::TimerInterval> out;
    for (const Timer& t : timers)
        out.push_back(t.interval);
    std::sort(out.begin(), out.end());
    return out;
}

void RunLoop::dispatch(const IPtr<Linux::IEventHandler>& handler, int fd) {
    if (isRegistered(handler.get())) handler->onFDIsSet(fd);
}

void RunLoop::fireTimers(Clock::time_point time) {
    // A copy: a timer may (un)register timers, itself included.
    const auto due = timers;
    for (const Timer& t : due) {
        if (t.due > time) continue;
        auto it = std::find_if(timers.begin(), timers.end(),
                               [&](const Timer& r) { return r.handler == t.handler; });
        if (it == timers.end()) continue;
        it->due = time + std::chrono::milliseconds(it->interval);
        t.handler->onTimer();
    }
}

RunLoop::Clock::time_point RunLoop::nextDue() const {
    auto next = Clock::time_point::max();
    for (const Timer& t : timers)
        next = std::min(next, t.due);
    return next;
}

void PollRunLoop::runOnce(long maxWaitMs) {
    std::vector<pollfd> fds;
    std::vector<IPtr<Linux::IEventHandler>> fdOwners;
    for (const Handler& h : handlers) {
        fds.push_back({h.fd, POLLIN, 0});
        fdOwners.push_back(h.handler);
    }
    // To the nanosecond: a wait rounded down to whole milliseconds would wake
    // before the timer is due and spin until it is.
    const auto start = Clock::now();
    auto wait = std::chrono::nanoseconds(std::chrono::milliseconds(std::max<long>(maxWaitMs, 0)));
    const auto next = nextDue();
    if (next != Clock::time_point::max())
        wait =
            std::clamp<std::chrono::nanoseconds>(next - start, std::chrono::nanoseconds(0), wait);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
    const timespec timeout{static_cast<time_t>(seconds.count()),
                           static_cast<long>((wait - seconds).count())};
    ::ppoll(fds.data(), fds.size(), &timeout, nullptr);
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) dispatch(fdOwners[i], fds[i].fd);
    }
    fireTimers(Clock::now());
}

void ManualRunLoop::advance(std::chrono::milliseconds by) {
    const auto end = time + by;
    for (auto next = nextDue(); next <= end; next = nextDue()) {
        time = std::max(time, next);
        fireTimers(time);
    }
    time = end;
}

void ManualRunLoop::signal(int fd) {
    std::vector<IPtr<Linux::IEventHandler>> ready;
    for (const Handler& h : handlers)
        if (h.fd == fd) ready.push_back(h.handler);
    for (const auto& handler : ready)
        dispatch(handler, fd);
}

} // namespace tidewell::host
