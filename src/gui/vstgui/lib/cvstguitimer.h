#pragma once

#include "vstguifwd.h"

#include <functional>

namespace VSTGUI {

/// A repeating timer on the user-interface thread. It fires from RunLoop (see
/// runloop.h): every `fireTime` milliseconds of run-loop time while started.
/// Either it calls its callback, or it sends kMsgTimer to its target's notify.
/// The target is not counted; it must outlive the timer or stop it.
class CVSTGUITimer : public CBaseObject {
public:
    using CallbackFunc = std::function<void(CVSTGUITimer*)>;

    CVSTGUITimer(CBaseObject* timerObject, uint32_t fireTime = 100, bool doStart = false);
    CVSTGUITimer(const CallbackFunc& callback, uint32_t fireTime = 100, bool doStart = true);
    CVSTGUITimer(CallbackFunc&& callback, uint32_t fireTime = 100, bool doStart = true);
    CVSTGUITimer(const CVSTGUITimer&) = delete;
    CVSTGUITimer& operator=(const CVSTGUITimer&) = delete;

    /// Starts the timer; the first firing is one period from now. False when already running.
    virtual bool start();
    /// False when not running.
    virtual bool stop();
    /// Changes the period (0 is taken as 1 ms); a running timer restarts from now.
    bool setFireTime(uint32_t newFireTime);
    uint32_t getFireTime() const { return fireTime; }
    bool isRunning() const { return running; }

    /// The message sent to the target; compare by identity.
    static IdStringPtr kMsgTimer;

    /// Runs the callback or notifies the target; called by the run loop that
    /// holds the timer when it is due.
    void fire();

protected:
    ~CVSTGUITimer() noexcept override;

private:
    friend class RunLoop;

    CBaseObject* timerObject{nullptr};
    CallbackFunc callback;
    uint32_t fireTime;
    uint64_t nextFire{0};
    uint64_t startOrder{0};
    bool running{false};
};

} // namespace VSTGUI
