#pragma once
// Reaching the X server the tests draw on, and a run loop that a test turns by
// hand: the GUI layer's X11 frames register their connection and timers here.

#include "support/ci.h"
#include "vstgui/lib/platform/linux/x11platform.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace guitest {

using tidewell::testing::inCI;

/// Skips (outside CI) or fails (CI=true) the current test when there is no X
/// server; use as `XSERVER_OR_SKIP(display)` in SetUp.
#define XSERVER_OR_SKIP(display)                                                                   \
    do {                                                                                           \
        if (!(display)) {                                                                          \
            const char* d = std::getenv("DISPLAY");                                                \
            const std::string why = std::string("no X server at DISPLAY=") + (d ? d : "(unset)") + \
                                    "; scripts/test starts one (Xvfb)";                            \
            if (::guitest::inCI()) FAIL() << why;                                                  \
            GTEST_SKIP() << why;                                                                   \
        }                                                                                          \
    } while (0)

/// A run loop turned by the test: `runFor` polls the registered descriptors
/// and fires due timers for a while; timers can also be fired at once.
class ManualRunLoop final : public VSTGUI::X11::IRunLoop, public VSTGUI::ReferenceCounted {
public:
    struct Timer {
        VSTGUI::X11::ITimerHandler* handler;
        uint64_t interval;
        std::chrono::steady_clock::time_point due;
    };
    struct Handler {
        int fd;
        VSTGUI::X11::IEventHandler* handler;
    };

    bool registerEventHandler(int fd, VSTGUI::X11::IEventHandler* handler) override {
        if (!handler || fd < 0) return false;
        handlers.push_back({fd, handler});
        return true;
    }
    bool unregisterEventHandler(VSTGUI::X11::IEventHandler* handler) override {
        return std::erase_if(handlers, [&](const Handler& h) { return h.handler == handler; }) > 0;
    }
    bool registerTimer(uint64_t interval, VSTGUI::X11::ITimerHandler* handler) override {
        if (!handler) return false;
        timers.push_back({handler, interval,
                          std::chrono::steady_clock::now() + std::chrono::milliseconds(interval)});
        return true;
    }
    bool unregisterTimer(VSTGUI::X11::ITimerHandler* handler) override {
        return std::erase_if(timers, [&](const Timer& t) { return t.handler == handler; }) > 0;
    }

    /// Calls every timer handler once (a handler may unregister any of them).
    void fireTimers() {
        const auto snapshot = timers;
        for (const Timer& t : snapshot)
            if (isRegistered(t.handler)) t.handler->onTimer();
    }
    bool isRegistered(VSTGUI::X11::ITimerHandler* h) const {
        return std::any_of(timers.begin(), timers.end(),
                           [&](const Timer& t) { return t.handler == h; });
    }

    /// Dispatches readable descriptors and due timers for `ms` milliseconds,
    /// or until `done` is true.
    template <class Done> bool runUntil(Done&& done, int ms = 2000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= end) return false;
            runOnce(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count());
        }
        return true;
    }
    void runFor(int ms) {
        runUntil([] { return false; }, ms);
    }

    /// One poll of at most `maxWaitMs`, then the ready handlers and due timers.
    void runOnce(long maxWaitMs) {
        std::vector<pollfd> fds;
        for (const Handler& h : handlers)
            fds.push_back({h.fd, POLLIN, 0});
        const auto now = std::chrono::steady_clock::now();
        long wait = std::min<long>(maxWaitMs, 10);
        for (const Timer& t : timers)
            wait = std::min<long>(
                wait,
                std::max<long>(
                    0, std::chrono::duration_cast<std::chrono::milliseconds>(t.due - now).count()));
        ::poll(fds.data(), fds.size(), static_cast<int>(wait));
        const auto snapshot = handlers;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            auto* h = snapshot[i].handler;
            if (std::any_of(handlers.begin(), handlers.end(),
                            [&](const Handler& r) { return r.handler == h; }))
                h->onEvent();
        }
        const auto after = std::chrono::steady_clock::now();
        const auto timerSnapshot = timers;
        for (const Timer& t : timerSnapshot) {
            if (t.due > after || !isRegistered(t.handler)) continue;
            for (Timer& r : timers)
                if (r.handler == t.handler) r.due = after + std::chrono::milliseconds(r.interval);
            t.handler->onTimer();
        }
    }

    std::vector<Handler> handlers;
    std::vector<Timer> timers;
};

} // namespace guitest
