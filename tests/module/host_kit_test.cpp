// The host kit's own objects, as the tools, tests and benchmarks rely on them:
// the run loops' timers and descriptors, the plug frame's answers, parameter
// changes that never reallocate, the host context and the loader's refusals.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/host_application.h"
#include "host/module.h"
#include "host/parameter_changes.h"
#include "host/plug_frame.h"
#include "host/run_loop.h"
#include "pluginterfaces/base/ustring.h"

using namespace Steinberg;
using namespace std::chrono_literals;
using namespace tidewell::host;

namespace {

// Counts its calls; optionally unregisters itself on the first.
class CountingTimer final : public Linux::ITimerHandler {
public:
    void PLUGIN_API onTimer() override {
        ++calls;
        // Unregistering from inside the call makes the loop change its timer list while it is
        // firing, which it has to survive.
        if (loop) loop->unregisterTimer(this);
    }
    // The macro supplies the FUnknown part, including the refs count that the tests read.
    TIDEWELL_HOST_FUNKNOWN(Linux::ITimerHandler)
    int calls = 0;
    // Null keeps the timer registered. The pointer is not counted, so the loop must outlive any
    // call made through it.
    Linux::IRunLoop* loop = nullptr;
};

class CountingHandler final : public Linux::IEventHandler {
public:
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor fd) override { ready.push_back(fd); }
    TIDEWELL_HOST_FUNKNOWN(Linux::IEventHandler)
    std::vector<int> ready;
};

TEST(HostRunLoop, HandTurnedLoopFiresTimersAtTheirDueTimes) {
    // Declared first: the loop still holds them when it goes.
    CountingTimer fast, slow, once;
    ManualRunLoop loop;
    once.loop = &loop;
    ASSERT_EQ(loop.registerTimer(&fast, 10), kResultTrue);
    ASSERT_EQ(loop.registerTimer(&slow, 25), kResultTrue);
    // With all three registered at time 0, once is due at 5, fast at 10, 20, 30, 40 and 50, and
    // slow at 25 and 50.
    ASSERT_EQ(loop.registerTimer(&once, 5), kResultTrue);
    EXPECT_EQ(loop.registerTimer(nullptr, 5), kInvalidArgument);
    EXPECT_EQ(loop.registerTimer(&fast, 0), kInvalidArgument);
    EXPECT_EQ(fast.refs, 2u) << "the loop holds what it calls";

    // Time now stands at 9: past the 5 of once, one short of the 10 of fast.
    loop.advance(9ms);
    EXPECT_EQ(fast.calls, 0);
    EXPECT_EQ(once.calls, 1);
    loop.advance(1ms);
    EXPECT_EQ(fast.calls, 1);
    // One step from 10 to 50 must make up each call due on the way: fast at 20, 30, 40 and 50
    // gives 5 in all, slow at 25 and 50 gives 2.
    loop.advance(40ms);
    EXPECT_EQ(fast.calls, 5);
    EXPECT_EQ(slow.calls, 2);
    EXPECT_EQ(once.calls, 1) << "unregistered in its own call";
    EXPECT_EQ(loop.timerIntervals(), (std::vector<Linux::TimerInterval>{10, 25}));

    EXPECT_EQ(loop.unregisterTimer(&fast), kResultTrue);
    // The second attempt finds nothing and must not release again, or the count below would fall
    // under the one reference the timer began with.
    EXPECT_EQ(loop.unregisterTimer(&fast), kInvalidArgument);
    EXPECT_EQ(fast.refs, 1u);
}

TEST(HostRunLoop, DescriptorsReachOnlyRegisteredHandlers) {
    CountingHandler a, b;
    ManualRunLoop loop;
    EXPECT_EQ(loop.registerEventHandler(&a, -1), kInvalidArgument);
    ASSERT_EQ(loop.registerEventHandler(&a, 5), kResultTrue);
    ASSERT_EQ(loop.registerEventHandler(&b, 6), kResultTrue);
    loop.signal(5);
    // No handler is registered for 7, so the signal is dropped without reaching a or b.
    loop.signal(7);
    EXPECT_EQ(a.ready, std::vector<int>{5});
    EXPECT_TRUE(b.ready.empty());
    EXPECT_EQ(loop.unregisterEventHandler(&a), kResultTrue);
    loop.signal(5);
    EXPECT_EQ(a.ready.size(), 1u);
    // Removing a leaves b registered.
    EXPECT_EQ(loop.handlerCount(), 1u);
    EXPECT_FALSE(loop.isRegistered(&a));
}

// Every turn of the loop with a timer and nothing else ends in the timer's
// call: the wait reaches its due time, however far below a millisecond it is.
TEST(HostRunLoop, PollLoopWakesOnlyWhenATimerIsDue) {
    CountingTimer timer;
    PollRunLoop loop;
    ASSERT_EQ(loop.registerTimer(&timer, 3), kResultTrue);
    int turns = 0;
    // The cap on turns ends the test if the loop spins without ever calling the timer.
    while (timer.calls < 20 && turns < 1000) {
        loop.runOnce(1000);
        ++turns;
    }
    // Twenty calls in twenty turns means no turn was wasted. A wait rounded down to whole
    // milliseconds would wake early, find nothing due and push the number of turns above 20.
    EXPECT_EQ(turns, 20);
    loop.unregisterTimer(&timer);
}

TEST(HostRunLoop, PollLoopCallsTheHandlerOfAReadyDescriptor) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    CountingHandler handler;
    PollRunLoop loop;
    loop.registerEventHandler(&handler, fds[0]);
    // The pipe is still empty, so the condition cannot come true and runUntil has to give up and
    // return false.
    EXPECT_FALSE(loop.runUntil([&] { return !handler.ready.empty(); }, 30));
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    EXPECT_TRUE(loop.runUntil([&] { return !handler.ready.empty(); }));
    // Only the first entry is checked: the byte is never read, so the descriptor stays ready and
    // the handler may be called more than once.
    EXPECT_EQ(handler.ready.front(), fds[0]);
    // Unregistered before the descriptors are closed, so the loop never watches a closed number
    // that the system may hand out again.
    loop.unregisterEventHandler(&handler);
    close(fds[0]);
    close(fds[1]);
}

// A view that records the sizes it is given and answers as told.
class SizedView final : public IPlugView {
public:
    tresult PLUGIN_API onSize(ViewRect* newSize) override {
        // Stores a copy, as the rectangle belongs to the caller and may change after the call.
        sizes.push_back(*newSize);
        return answer;
    }
    // The rest of the interface gives fixed answers; the tests look only at the sizes recorded by
    // onSize and at the answer it returns.
    tresult PLUGIN_API isPlatformTypeSupported(FIDString) override { return kResultFalse; }
    tresult PLUGIN_API attached(void*, FIDString) override { return kResultFalse; }
    tresult PLUGIN_API removed() override { return kResultFalse; }
    tresult PLUGIN_API onWheel(float) override { return kResultFalse; }
    tresult PLUGIN_API onKeyDown(char16, int16, int16) override { return kResultFalse; }
    tresult PLUGIN_API onKeyUp(char16, int16, int16) override { return kResultFalse; }
    tresult PLUGIN_API getSize(ViewRect*) override { return kResultFalse; }
    tresult PLUGIN_API onFocus(TBool) override { return kResultFalse; }
    tresult PLUGIN_API setFrame(IPlugFrame*) override { return kResultFalse; }
    tresult PLUGIN_API canResize() override { return kResultTrue; }
    tresult PLUGIN_API checkSizeConstraint(ViewRect*) override { return kResultTrue; }
    TIDEWELL_HOST_FUNKNOWN(IPlugView)
    std::vector<ViewRect> sizes;
    tresult answer = kResultTrue;
};

// A window that cannot be resized (gone, or fixed by the desktop).
class StuckWindow final : public PlugFrame {
protected:
    // A failed window resize must stop resizeView before it reaches the view.
    bool resizeWindow(const ViewRect&) override { return false; }
};

TEST(HostPlugFrame, AnswersResizeRequestsAsConfigured) {
    const ViewRect asked(0, 0, 300, 500);
    // Each case changes at most one setting of a fresh frame. The answer and the onSize call are
    // independent: "answered no" still resizes the view, while "acknowledged only" says yes
    // without calling it. grantedWidth is compared only when an onSize call is expected.
    const struct {
        const char* what;
        void (*configure)(PlugFrame&);
        tresult viewAnswers;
        tresult expected;
        int onSizeCalls;
        int grantedWidth;
    } cases[] = {
        {"applied", [](PlugFrame&) {}, kResultTrue, kResultTrue, 1, 300},
        {"applied, the view refuses", [](PlugFrame&) {}, kResultFalse, kResultFalse, 1, 300},
        {"another size granted", [](PlugFrame& f) { f.answerSize = ViewRect(0, 0, 200, 400); },
         kResultTrue, kResultTrue, 1, 200},
        {"applied, answered no", [](PlugFrame& f) { f.result = kResultFalse; }, kResultTrue,
         kResultFalse, 1, 300},
        {"acknowledged only", [](PlugFrame& f) { f.answerWithOnSize = false; }, kResultTrue,
         kResultTrue, 0, 0},
        {"refused", [](PlugFrame& f) { f.refusesResize = true; }, kResultTrue, kResultFalse, 0, 0},
    };
    for (const auto& c : cases) {
        // New objects for each case, because the frame's requests and the view's sizes accumulate.
        PlugFrame frame;
        SizedView view;
        view.answer = c.viewAnswers;
        c.configure(frame);
        ViewRect request = asked;
        EXPECT_EQ(frame.resizeView(&view, &request), c.expected) << c.what;
        ASSERT_EQ(frame.requests.size(), 1u) << c.what;
        // The log keeps the size asked for, 300, even where 200 was granted or the request was
        // refused.
        EXPECT_EQ(frame.requests[0].getWidth(), 300) << c.what;
        ASSERT_EQ(static_cast<int>(view.sizes.size()), c.onSizeCalls) << c.what;
        // The frame keeps one result per onSize call, so both lists stay the same length.
        EXPECT_EQ(frame.onSizeResults.size(), view.sizes.size()) << c.what;
        if (c.onSizeCalls) {
            EXPECT_EQ(view.sizes[0].getWidth(), c.grantedWidth) << c.what;
        }
    }

    PlugFrame frame;
    SizedView view;
    ViewRect request = asked;
    EXPECT_EQ(frame.resizeView(nullptr, &request), kInvalidArgument);
    EXPECT_EQ(frame.resizeView(&view, nullptr), kInvalidArgument);
    StuckWindow stuck;
    EXPECT_EQ(stuck.resizeView(&view, &request), kResultFalse);
    EXPECT_TRUE(view.sizes.empty()) << "no onSize for a window that kept its size";
}

TEST(HostPlugFrame, OffersItsRunLoopWhenAsked) {
    ManualRunLoop loop;
    PlugFrame frame(&loop);
    void* obj = nullptr;
    ASSERT_EQ(frame.queryInterface(Linux::IRunLoop::iid, &obj), kResultOk);
    // The frame hands out the loop it was given, not an interface of its own.
    EXPECT_EQ(obj, static_cast<Linux::IRunLoop*>(&loop));
    // One reference is the loop's own and one belongs to this query, given back by the release
    // below.
    EXPECT_EQ(loop.refs, 2u);
    loop.release();
    // The switch is read at each query, so a frame can stop offering its loop after construction;
    // one built without a loop refuses in the same way.
    frame.offersRunLoop = false;
    EXPECT_EQ(frame.queryInterface(Linux::IRunLoop::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    PlugFrame bare;
    EXPECT_EQ(bare.queryInterface(Linux::IRunLoop::iid, &obj), kNoInterface);
    ASSERT_EQ(bare.queryInterface(IPlugFrame::iid, &obj), kResultOk);
    EXPECT_EQ(bare.refs, 2u);
}

TEST(HostParameterChanges, KeepPointsAsGivenAndRefuseRatherThanGrow) {
    // Room for two parameter queues, which the three adds below fill, since the two points for id
    // 1 share a queue.
    ParameterChanges changes(2);
    changes.add(1, 0.5, 10).add(1, 0.25, 0).add(2, 1.0);
    int32 index = -1;
    EXPECT_EQ(changes.addParameterData(3, index), nullptr) << "full: the queues must not move";
    ASSERT_EQ(changes.getParameterCount(), 2);
    Vst::IParamValueQueue* first = changes.getParameterData(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getParameterId(), 1u);
    ASSERT_EQ(first->getPointCount(), 2);
    int32 offset = -1;
    Vst::ParamValue value = -1;
    // The point at offset 0 was added after the one at offset 10 and stays second: points are not
    // sorted by offset.
    ASSERT_EQ(first->getPoint(1, offset, value), kResultOk);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(value, 0.25);
    EXPECT_EQ(first->getPoint(2, offset, value), kResultFalse);
    EXPECT_EQ(changes.getParameterData(2), nullptr);
    EXPECT_EQ(changes.getParameterData(-1), nullptr);
    // Being full only bars new identifiers. Id 2 already has a queue, so the same pointer comes
    // back with its index, 1.
    EXPECT_EQ(changes.addParameterData(2, index), changes.getParameterData(1));
    EXPECT_EQ(index, 1);

    ParamValueQueue queue(7);
    // Fills the queue to its exact capacity; the next point must be refused, not stored by
    // growing.
    for (std::size_t i = 0; i < ParamValueQueue::pointCapacity; ++i)
        ASSERT_EQ(queue.addPoint(static_cast<int32>(i), 0.1, index), kResultOk);
    EXPECT_EQ(queue.addPoint(99, 0.1, index), kResultFalse);
    changes.clear();
    EXPECT_TRUE(changes.empty());
}

TEST(HostApplicationContext, NamesItselfAndOffersObjectsOnlyWhenAsked) {
    for (const auto objects : {HostApplication::Objects::none, HostApplication::Objects::offered}) {
        HostApplication host("Some host", objects);
        Vst::String128 name{};
        ASSERT_EQ(host.getName(name), kResultOk);
        char ascii[128]{};
        UString(name, 128).toAscii(ascii, 128);
        EXPECT_STREQ(ascii, "Some host");
        // The interface takes its identifiers as non-const arrays, so the constants are copied
        // into local ones first.
        TUID cid, iid;
        memcpy(cid, Vst::IMessage::iid, sizeof(TUID));
        memcpy(iid, Vst::IMessage::iid, sizeof(TUID));
        // Starts non-null so that the refusing host can be seen to clear it.
        void* obj = &host;
        const tresult made = host.createInstance(cid, iid, &obj);
        if (objects == HostApplication::Objects::none) {
            EXPECT_EQ(made, kResultFalse);
            EXPECT_EQ(obj, nullptr);
        } else {
            ASSERT_EQ(made, kResultOk);
            ASSERT_NE(obj, nullptr);
            // The caller owns the created message and must release it; the check below shows that
            // the host's own count is back at one.
            static_cast<Vst::IMessage*>(obj)->release();
        }
        EXPECT_EQ(host.refs, 1u);
    }
}

TEST(HostModule, RefusesWhatIsNoModuleWithAReason) {
    const auto dir = std::filesystem::temp_directory_path() / "tidewell-host-kit-test";
    std::filesystem::create_directories(dir / "Empty.vst3");
    std::ofstream(dir / "text.so") << "not a shared object";
    // Three stages of refusal: a path that does not exist, a bundle directory without a binary for
    // this machine, and a file that the dynamic loader rejects.
    const struct {
        std::filesystem::path path;
        std::string reason;
    } cases[] = {
        {dir / "missing.vst3", "no plug-in at "},
        {dir / "Empty.vst3", "is not a VST 3 bundle for this machine"},
        {dir / "text.so", "cannot load "},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(Module::load(c.path, error), nullptr) << c.path;
        // Looks for a fragment only, as the full message may also carry the path or the loader's
        // own wording.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // The same refusal has two forms: load returns null and fills in the reason, while the
        // constructor throws.
        EXPECT_THROW(Module{c.path.string()}, HostError) << c.path;
    }
    // A trailing slash leaves the path without a file name, yet the bundle's name must still be
    // found.
    EXPECT_EQ(bundleBinary("/a/Name.vst3/").filename(), "Name.so");
    EXPECT_EQ(bundleBinary("/a/Name.vst3").parent_path().parent_path(), "/a/Name.vst3/Contents");
    std::filesystem::remove_all(dir);
}

} // namespace
