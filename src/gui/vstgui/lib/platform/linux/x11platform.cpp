#include "x11platform.h"

#include "../../cvstguitimer.h"
#include "../../runloop.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace VSTGUI::X11 {

namespace {

/// Fires one GUI-layer timer from the host's loop.
struct TimerHandler final : ITimerHandler {
    explicit TimerHandler(CVSTGUITimer* timer) : timer(timer) {}
    void onTimer() override {
        // The callback may stop or release the timer, which deletes this handler.
        SharedPointer<CVSTGUITimer> guard(timer);
        guard->fire();
    }
    CVSTGUITimer* timer;
};

/// The open frames' run loops and the timers registered with the first.
class TimerBridge final : public VSTGUI::RunLoop::ITimerScheduler {
public:
    void init(const SharedPointer<IRunLoop>& loop) {
        if (!loop) return;
        auto it =
            std::find_if(users.begin(), users.end(), [&](const User& u) { return u.loop == loop; });
        if (it != users.end()) {
            ++it->count;
            return;
        }
        users.push_back({loop, 1});
        if (users.size() == 1) VSTGUI::RunLoop::setTimerScheduler(this);
    }

    void exit(const SharedPointer<IRunLoop>& loop) {
        auto it =
            std::find_if(users.begin(), users.end(), [&](const User& u) { return u.loop == loop; });
        if (it == users.end() || --it->count > 0) return;
        const bool wasActive = it == users.begin();
        // Take the timers off this loop while it is still known, then hand
        // them to the next loop or back to the pumpable run loop.
        if (wasActive) VSTGUI::RunLoop::setTimerScheduler(nullptr);
        users.erase(it);
        if (wasActive && !users.empty()) VSTGUI::RunLoop::setTimerScheduler(this);
    }

    SharedPointer<IRunLoop> active() const {
        return users.empty() ? SharedPointer<IRunLoop>() : users.front().loop;
    }

    void scheduleTimer(CVSTGUITimer* timer) override {
        if (users.empty() || !timer) return;
        auto handler = std::make_unique<TimerHandler>(timer);
        if (users.front().loop->registerTimer(timer->getFireTime(), handler.get()))
            handlers.push_back(std::move(handler));
    }

    void unscheduleTimer(CVSTGUITimer* timer) override {
        auto it = std::find_if(handlers.begin(), handlers.end(),
                               [&](const auto& h) { return h->timer == timer; });
        if (it == handlers.end()) return;
        std::unique_ptr<TimerHandler> handler = std::move(*it);
        handlers.erase(it);
        if (!users.empty()) users.front().loop->unregisterTimer(handler.get());
    }

private:
    struct User {
        SharedPointer<IRunLoop> loop;
        int count;
    };
    std::vector<User> users;
    std::vector<std::unique_ptr<TimerHandler>> handlers;
};

TimerBridge& bridge() {
    static TimerBridge b;
    return b;
}

} // namespace

void RunLoop::init(const SharedPointer<IRunLoop>& runLoop) {
    bridge().init(runLoop);
}

void RunLoop::exit(const SharedPointer<IRunLoop>& runLoop) {
    bridge().exit(runLoop);
}

SharedPointer<IRunLoop> RunLoop::get() {
    return bridge().active();
}

namespace {

/// The value of `name` in an X resource database text ("name:\tvalue" lines).
std::string_view findResource(std::string_view db, std::string_view name) {
    while (!db.empty()) {
        const size_t end = db.find('\n');
        std::string_view line = db.substr(0, end);
        db = end == std::string_view::npos ? std::string_view() : db.substr(end + 1);
        if (line.substr(0, name.size()) != name) continue;
        line.remove_prefix(name.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.empty() || line.front() != ':') continue;
        line.remove_prefix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        return line;
    }
    return {};
}

} // namespace

double getDesktopScaleFactor() {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    double scale = 1.;
    if (!xcb_connection_has_error(c)) {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        if (it.rem) {
            auto cookie = xcb_get_property(c, 0, it.data->root, XCB_ATOM_RESOURCE_MANAGER,
                                           XCB_ATOM_STRING, 0, 1 << 16);
            if (auto* reply = xcb_get_property_reply(c, cookie, nullptr)) {
                const std::string_view db(
                    static_cast<const char*>(xcb_get_property_value(reply)),
                    static_cast<size_t>(xcb_get_property_value_length(reply)));
                const std::string_view value = findResource(db, "Xft.dpi");
                // from_chars: the desktop writes a decimal point whatever the locale.
                double dpi = 0.;
                const auto [ptr, ec] =
                    std::from_chars(value.data(), value.data() + value.size(), dpi);
                if (ec == std::errc() && ptr != value.data() && dpi > 0. && dpi < 10000.)
                    scale = dpi / 96.;
                std::free(reply);
            }
        }
    }
    xcb_disconnect(c);
    return scale;
}

} // namespace VSTGUI::X11
