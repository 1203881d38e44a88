#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "vstgui/lib/platform/linux/x11platform.h"

// The GUI layer's X11 run loop for hosts that have none to offer and call an
// idle function instead (LV2's idle interface, about 30 times a second): each
// idle() handles whatever is waiting on the registered descriptors, checked
// without blocking, and fires the timers that have fallen due. Everything
// runs on the thread that calls idle(); no thread or loop of its own.
class IdleRunLoop final : public VSTGUI::X11::IRunLoop, public VSTGUI::ReferenceCounted {
public:
    using Clock = std::chrono::steady_clock;

    IdleRunLoop() = default;
    IdleRunLoop(const IdleRunLoop&) = delete;
    IdleRunLoop& operator=(const IdleRunLoop&) = delete;

    bool registerEventHandler(int fd, VSTGUI::X11::IEventHandler* handler) override;
    bool unregisterEventHandler(VSTGUI::X11::IEventHandler* handler) override;
    bool registerTimer(uint64_t interval, VSTGUI::X11::ITimerHandler* handler) override;
    bool unregisterTimer(VSTGUI::X11::ITimerHandler* handler) override;

    // Runs the handlers of readable descriptors, then every timer due at
    // `now`, each at most once (a timer that fell behind skips the periods it
    // missed). Handlers may register and unregister others while it runs.
    // Returns the number of handlers called.
    uint32_t idle(Clock::time_point now = Clock::now());

    std::size_t getEventHandlerCount() const { return events.size(); }
    std::size_t getTimerCount() const { return timers.size(); }

private:
    struct Event {
        int fd;
        VSTGUI::X11::IEventHandler* handler;
    };
    struct Timer {
        Clock::duration interval;
        Clock::time_point due;
        VSTGUI::X11::ITimerHandler* handler;
    };
    std::vector<Event> events;
    std::vector<Timer> timers;
};
