#pragma once

#include "vstguibase.h"

namespace VSTGUI {

/// The clock and dispatcher behind CVSTGUITimer. Nothing runs by itself: the
/// host side (or a test) moves the run loop's clock forward, and every timer
/// that falls due on the way fires, in time order (timers due at the same
/// moment in the order they were started). User-interface thread only.
class RunLoop {
public:
    /// A window system's loop that runs the started timers while it is set:
    /// told of every timer that starts (or changes its period while running)
    /// and of every one that stops; it calls CVSTGUITimer::fire when one is due.
    class ITimerScheduler {
    public:
        virtual ~ITimerScheduler() noexcept = default;
        virtual void scheduleTimer(CVSTGUITimer* timer) = 0;
        virtual void unscheduleTimer(CVSTGUITimer* timer) = 0;
    };
    /// Hands every running timer to `scheduler` (taking them from the previous
    /// one); null gives them back to this run loop, each due one period from now.
    /// While a scheduler is set, advance and pump move the clock but fire nothing.
    static void setTimerScheduler(ITimerScheduler* scheduler);
    static ITimerScheduler* getTimerScheduler();

    /// The run loop's clock, in milliseconds since the process started using it.
    static uint64_t now();
    /// Moves the clock forward by `milliseconds` and fires what falls due.
    /// Returns the number of firings.
    static uint32_t advance(uint64_t milliseconds);
    /// Moves the clock by the real time elapsed since the previous pump (the
    /// first call only starts measuring) and fires what falls due.
    static uint32_t pump();
    /// Number of started timers.
    static uint32_t getNbRunningTimers();

private:
    friend class CVSTGUITimer;
    static void add(CVSTGUITimer* timer);
    static void remove(CVSTGUITimer* timer);
};

} // namespace VSTGUI
