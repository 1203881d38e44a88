/*
 * Counts users of one shared repeating timer that flushes the SDK's deferred updates: the first
 * start creates it and the last stop releases it.
 */
#include "editor/idle_update_handler.h"

#include "base/source/updatehandler.h"
#include "vstgui/lib/cvstguitimer.h"

std::atomic<int> IdleUpdateHandler::users{0};
VSTGUI::CVSTGUITimer* IdleUpdateHandler::timer{nullptr};

namespace {
constexpr uint32_t deferredUpdatePeriodMs = 33;
}

void IdleUpdateHandler::start() {
    if (users.fetch_add(1) != 0) return;
    auto* fresh = new VSTGUI::CVSTGUITimer(
        [](VSTGUI::CVSTGUITimer*) {
            if (auto* handler = Steinberg::UpdateHandler::instance())
                handler->triggerDeferedUpdates();
        },
        deferredUpdatePeriodMs, true);
    if (timer) timer->forget();
    timer = fresh;
}

void IdleUpdateHandler::stop() {
    // Never below zero: an unpaired stop must not keep the next start from the timer.
    int current = users.load();
    // A failed exchange reloads current. Afterwards it holds the count before this stop: 2 leaves
    // the timer running, 1 releases it, 0 changes nothing.
    while (current > 0 && !users.compare_exchange_weak(current, current - 1)) {
    }
    if (current != 1 || !timer) return;
    VSTGUI::CVSTGUITimer* old = timer;
    timer = nullptr;
    old->forget();
}
