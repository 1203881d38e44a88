#pragma once

#include "host/counted.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace tidewell::host {

// What a plug-in registers with the host's user-interface loop: descriptors
// to watch and timers. Handlers are held counted, as hosts hold them, and may
// (un)register anything while they are called.
class RunLoop : public Steinberg::Linux::IRunLoop {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~RunLoop() = default;

    Steinberg::tresult PLUGIN_API registerEventHandler(
        Steinberg::Linux::IEventHandler* handler, Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API
    unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval ms) override;
    Steinberg::tresult PLUGIN_API
    unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;
    TIDEWELL_HOST_FUNKNOWN(Steinberg::Linux::IRunLoop)

    bool isRegistered(Steinberg::Linux::IEventHandler* handler) const;
    std::size_t handlerCount() const { return handlers.size(); }
    std::size_t timerCount() const { return timers.size(); }
    // The registered timers' intervals, shortest first.
    std::vector<Steinberg::Linux::TimerInterval> timerIntervals() const;

protected:
    struct Handler {
        int fd;
        Steinberg::IPtr<Steinberg::Linux::IEventHandler> handler;
    };
    struct Timer {
        Steinberg::IPtr<Steinberg::Linux::ITimerHandler> handler;
        Steinberg::Linux::TimerInterval interval;
        Clock::time_point due;
    };

    // The time registerTimer counts from.
    virtual Clock::time_point now() const { return Clock::now(); }
    // Calls the handler registered for fd, if it still is.
    void dispatch(const Steinberg::IPtr<Steinberg::Linux::IEventHandler>& handler, int fd);
    // Calls every timer due at `time` and schedules it one interval after it.
    void fireTimers(Clock::time_point time);
    // The earliest due time; Clock::time_point::max() without timers.
    Clock::time_point nextDue() const;

    std::vector<Handler> handlers;
    std::vector<Timer> timers;
};

// The loop of a host on a display: poll() on the registered descriptors,
// waking at the next timer's due time, never before it.
class PollRunLoop final : public RunLoop {
public:
    // One turn: waits for a descriptor or the next timer (at most maxWaitMs),
    // then calls what is ready.
    void runOnce(long maxWaitMs);
    // Turns until done() or ms milliseconds have passed; false on timeout.
    // done() is checked at least every 20 ms, also when nothing happens.
    template <class Done> bool runUntil(Done&& done, int ms = 3000) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            const auto now = Clock::now();
            if (now >= end) return false;
            runOnce(std::min<long>(
                20, std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count()));
        }
        return true;
    }
    void runFor(int ms) {
        runUntil([] { return false; }, ms);
    }
};

// A loop the test turns by hand: time passes only in advance(), and a
// descriptor is ready only when the test says so.
class ManualRunLoop final : public RunLoop {
public:
    // Moves the loop's time on by `by`, calling each timer as its due time
    // comes, in order.
    void advance(std::chrono::milliseconds by);
    // Calls the handlers registered for fd, as when it becomes readable.
    void signal(int fd);

protected:
    Clock::time_point now() const override { return time; }

private:
    Clock::time_point time{};
};

} // namespace tidewell::host
