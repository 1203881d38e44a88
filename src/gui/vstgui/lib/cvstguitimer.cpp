#include "cvstguitimer.h"

#include "runloop.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace VSTGUI {

IdStringPtr CVSTGUITimer::kMsgTimer = "timer fired";

namespace {

struct RunLoopState {
    uint64_t clock{0};
    uint64_t startCounter{0};
    std::vector<CVSTGUITimer*> running;
    RunLoop::ITimerScheduler* scheduler{nullptr};
    std::optional<std::chrono::steady_clock::time_point> lastPump;
};

RunLoopState& loopState() {
    static RunLoopState s;
    return s;
}

} // namespace

CVSTGUITimer::CVSTGUITimer(CBaseObject* timerObject, uint32_t fireTime, bool doStart)
    : timerObject(timerObject), fireTime(std::max<uint32_t>(fireTime, 1)) {
    if (doStart) start();
}

CVSTGUITimer::CVSTGUITimer(const CallbackFunc& callback, uint32_t fireTime, bool doStart)
    : callback(callback), fireTime(std::max<uint32_t>(fireTime, 1)) {
    if (doStart) start();
}

CVSTGUITimer::CVSTGUITimer(CallbackFunc&& callback, uint32_t fireTime, bool doStart)
    : callback(std::move(callback)), fireTime(std::max<uint32_t>(fireTime, 1)) {
    if (doStart) start();
}

CVSTGUITimer::~CVSTGUITimer() noexcept {
    stop();
}

bool CVSTGUITimer::start() {
    if (running) return false;
    running = true;
    nextFire = RunLoop::now() + fireTime;
    startOrder = loopState().startCounter++;
    RunLoop::add(this);
    return true;
}

bool CVSTGUITimer::stop() {
    if (!running) return false;
    running = false;
    RunLoop::remove(this);
    return true;
}

bool CVSTGUITimer::setFireTime(uint32_t newFireTime) {
    fireTime = std::max<uint32_t>(newFireTime, 1);
    if (!running) return true;
    nextFire = RunLoop::now() + fireTime;
    if (auto* scheduler = loopState().scheduler) {
        scheduler->unscheduleTimer(this);
        scheduler->scheduleTimer(this);
    }
    return true;
}

void CVSTGUITimer::fire() {
    CBaseObjectGuard guard(this);
    if (callback)
        callback(this);
    else if (timerObject)
        timerObject->notify(this, kMsgTimer);
}

uint64_t RunLoop::now() {
    return loopState().clock;
}

uint32_t RunLoop::advance(uint64_t milliseconds) {
    auto& s = loopState();
    const uint64_t target = s.clock + milliseconds;
    uint32_t fired = 0;
    while (!s.scheduler) {
        // The earliest due timer; ties in start order. Rescanned after every firing
        // because a callback may start, stop or release any timer.
        CVSTGUITimer* next = nullptr;
        for (CVSTGUITimer* t : s.running) {
            if (t->nextFire > target) continue;
            if (!next || t->nextFire < next->nextFire ||
                (t->nextFire == next->nextFire && t->startOrder < next->startOrder))
                next = t;
        }
        if (!next) break;
        s.clock = std::max(s.clock, next->nextFire);
        next->nextFire = s.clock + next->fireTime;
        next->fire();
        ++fired;
    }
    s.clock = target;
    return fired;
}

uint32_t RunLoop::pump() {
    auto& s = loopState();
    const auto now = std::chrono::steady_clock::now();
    if (!s.lastPump) {
        s.lastPump = now;
        return advance(0);
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - *s.lastPump);
    // Keep the sub-millisecond remainder for the next pump.
    *s.lastPump += elapsed;
    return advance(static_cast<uint64_t>(std::max<int64_t>(elapsed.count(), 0)));
}

uint32_t RunLoop::getNbRunningTimers() {
    return static_cast<uint32_t>(loopState().running.size());
}

void RunLoop::add(CVSTGUITimer* timer) {
    auto& s = loopState();
    s.running.push_back(timer);
    if (s.scheduler) s.scheduler->scheduleTimer(timer);
}

void RunLoop::remove(CVSTGUITimer* timer) {
    auto& s = loopState();
    std::erase(s.running, timer);
    if (s.scheduler) s.scheduler->unscheduleTimer(timer);
}

void RunLoop::setTimerScheduler(ITimerScheduler* scheduler) {
    auto& s = loopState();
    if (scheduler == s.scheduler) return;
    // Copies: a scheduler may not change the list, but stay safe if it fires.
    const auto running = s.running;
    if (s.scheduler) {
        for (CVSTGUITimer* t : running)
            s.scheduler->unscheduleTimer(t);
    }
    s.scheduler = scheduler;
    for (CVSTGUITimer* t : running) {
        if (scheduler)
            scheduler->scheduleTimer(t);
        else
            t->nextFire = s.clock + t->fireTime;
    }
}

RunLoop::ITimerScheduler* RunLoop::getTimerScheduler() {
    return loopState().scheduler;
}

} // namespace VSTGUI
