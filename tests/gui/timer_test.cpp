// Timers driven by the run loop, and the counted start and stop of the layer.

#include "vstgui/lib/cvstguitimer.h"
#include "vstgui/lib/runloop.h"
#include "vstgui/lib/vstguiinit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VSTGUI;

namespace {

TEST(Timer, FiresOncePerPeriodOfRunLoopTime) {
    std::vector<uint64_t> firedAt;
    auto timer =
        owned(new CVSTGUITimer([&](CVSTGUITimer*) { firedAt.push_back(RunLoop::now()); }, 100));
    const uint64_t t0 = RunLoop::now();
    EXPECT_EQ(RunLoop::advance(99), 0u);
    // The loop has now moved 350 in total, so the timer fires at 100, 200 and 300. Each callback
    // sees its own due time as now(), not the end of the step.
    EXPECT_EQ(RunLoop::advance(251), 3u);
    EXPECT_EQ(firedAt, (std::vector<uint64_t>{t0 + 100, t0 + 200, t0 + 300}));

    EXPECT_TRUE(timer->stop());
    EXPECT_FALSE(timer->stop());
    EXPECT_EQ(RunLoop::advance(1000), 0u);
    EXPECT_TRUE(timer->start());
    EXPECT_FALSE(timer->start());
    // The time that passed while stopped does not count: the full 100 must go by again.
    EXPECT_EQ(RunLoop::advance(100), 1u) << "a restart counts its period from now";
}

TEST(Timer, DueTimersFireInTimeThenStartOrder) {
    std::vector<std::string> order;
    auto slow = owned(new CVSTGUITimer([&](CVSTGUITimer*) { order.push_back("slow"); }, 30));
    auto fast = owned(new CVSTGUITimer([&](CVSTGUITimer*) { order.push_back("fast"); }, 10));
    RunLoop::advance(30);
    // Both timers are due at 30. The slow one was started first and so goes first, although fast
    // had fired in the meantime.
    EXPECT_EQ(order, (std::vector<std::string>{"fast", "fast", "slow", "fast"}));
}

TEST(Timer, TargetFormSendsTheTimerMessageAndStartsStopped) {
    struct Target : CBaseObject {
        CMessageResult notify(CBaseObject* sender, IdStringPtr message) override {
            if (message == CVSTGUITimer::kMsgTimer) lastSender = sender;
            ++count;
            return kMessageNotified;
        }
        CBaseObject* lastSender{nullptr};
        int count{0};
    } target;
    auto timer = owned(new CVSTGUITimer(&target, 50));
    RunLoop::advance(200);
    EXPECT_EQ(target.count, 0) << "not started";
    timer->start();
    // With a period of 50, an advance of 120 reaches the due times 50 and 100, hence two messages.
    RunLoop::advance(120);
    EXPECT_EQ(target.count, 2);
    EXPECT_EQ(target.lastSender, timer.get());
}

TEST(Timer, ACallbackMayReleaseItsOwnTimerAndOthers) {
    CVSTGUITimer* other =
        new CVSTGUITimer([](CVSTGUITimer*) { FAIL() << "released before due"; }, 20);
    int fired = 0;
    CVSTGUITimer* self = nullptr;
    self = new CVSTGUITimer(
        [&](CVSTGUITimer* t) {
            ++fired;
            EXPECT_EQ(t, self);
            // The other timer is due at 20 but is released at 10, while the loop is still
            // advancing. Its callback fails the test if it is ever called.
            other->forget();
            // This drops the timer's own reference from inside its callback, so t is not touched
            // afterwards.
            t->forget();
        },
        10);
    EXPECT_EQ(RunLoop::getNbRunningTimers(), 2u);
    RunLoop::advance(100);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(RunLoop::getNbRunningTimers(), 0u);
}

TEST(Timer, FireTimeChangesRestartTheCount) {
    int fired = 0;
    auto timer = owned(new CVSTGUITimer([&](CVSTGUITimer*) { ++fired; }, 100));
    RunLoop::advance(60);
    timer->setFireTime(0);
    // A period of 0 is raised to 1, so a timer cannot be due again at the same moment without end.
    EXPECT_EQ(timer->getFireTime(), 1u);
    // The count starts again at 60, making the timer due at 110. Its first due time, 100, passes
    // during the next step without firing.
    timer->setFireTime(50);
    RunLoop::advance(49);
    EXPECT_EQ(fired, 0);
    RunLoop::advance(1);
    EXPECT_EQ(fired, 1);
}

TEST(Init, NestedCallsCount) {
    ASSERT_FALSE(isInitialized());
    int module = 0;
    init(&module);
    init(nullptr);
    EXPECT_EQ(getInitCount(), 2u);
    EXPECT_EQ(getPlatformInstanceHandle(), &module) << "only the first init does the work";
    // Called without an argument this is the layer's exit; the C library's function of that name
    // takes a status.
    exit();
    EXPECT_TRUE(isInitialized());
    exit();
    EXPECT_FALSE(isInitialized());
    EXPECT_EQ(getPlatformInstanceHandle(), nullptr);
    exit();
    EXPECT_EQ(getInitCount(), 0u) << "an unmatched exit does nothing";
}

} // namespace
