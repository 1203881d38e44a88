// The frame: opening and closing with the view observer, size changes through
// the editor, event dispatch and deferred work.

#include "gui_test_support.h"

#include <gtest/gtest.h>

using namespace VSTGUI;
using guitest::Log;
using guitest::ProbeContainer;
using guitest::ProbeEditor;
using guitest::ProbeView;

namespace {

class ObserverLog : public IViewAddedRemovedObserver {
public:
    explicit ObserverLog(Log* log) : log(log) {}
    void onViewAdded(CFrame*, CView* v) override { log->push_back("added " + nameOf(v)); }
    void onViewRemoved(CFrame*, CView* v) override { log->push_back("removed " + nameOf(v)); }
    // The observer is handed a plain CView, and the two probe classes each keep their own name
    // member, so both casts are tried. Any other view logs as "?".
    static std::string nameOf(CView* v) {
        if (auto* p = dynamic_cast<ProbeView*>(v)) return p->name;
        if (auto* c = dynamic_cast<ProbeContainer*>(v)) return c->name;
        return "?";
    }
    Log* log;
};

/// A frame of 100 × 100 with back(0,0,100,100), box(50,50,90,90) holding
/// knob(10,10,30,30): knob spans (60,60)-(80,80) in the frame.
struct FrameFixture : ::testing::Test {
    // The log is declared first because the members below keep its address; it is also destroyed
    // after them.
    Log log;
    ProbeEditor editor{&log};
    ObserverLog observer{&log};
    CFrame* frame = new CFrame(CRect(0, 0, 100, 100), &editor);
    ProbeView* back = new ProbeView(CRect(0, 0, 100, 100), "back", &log);
    ProbeContainer* box = new ProbeContainer(CRect(50, 50, 90, 90), "box", &log);
    ProbeView* knob = new ProbeView(CRect(10, 10, 30, 30), "knob", &log);

    void SetUp() override {
        editor.setFrame(frame);
        // The observer is set before any view is added, so a report made too early would show up
        // in the log.
        frame->setViewAddedRemovedObserver(&observer);
        frame->addView(back);
        frame->addView(box);
        box->addView(knob);
    }
    void TearDown() override {
        // A test that closes the frame itself sets the pointer to null, which keeps this from
        // closing it twice.
        if (frame) {
            // Without the observer, the removals made during teardown are not logged.
            frame->setViewAddedRemovedObserver(nullptr);
            frame->close();
        }
    }
    void open() {
        ASSERT_TRUE(frame->open(nullptr));
        // Clearing drops the "added" entries, so each test compares only what it caused itself.
        log.clear();
    }
};

TEST_F(FrameFixture, OpeningReportsEveryViewDepthFirst) {
    EXPECT_TRUE(log.empty()) << "nothing is reported before the frame opens";
    ASSERT_TRUE(frame->open(reinterpret_cast<void*>(0x1234), PlatformType::kNSView));
    // A container is reported before its children, and siblings in the order they were added. The
    // frame itself is not reported.
    EXPECT_EQ(log, (Log{"added back", "added box", "added knob"}));
    EXPECT_EQ(knob->getFrame(), frame);
    EXPECT_TRUE(knob->isAttached());
    EXPECT_FALSE(frame->open(nullptr)) << "a frame opens once";
}

TEST_F(FrameFixture, ViewsJoiningAndLeavingAnOpenFrameAreReported) {
    open();
    auto* late = new ProbeView(CRect(0, 0, 5, 5), "late", &log);
    box->addView(late);
    EXPECT_EQ(log, (Log{"added late"}));
    log.clear();
    frame->removeView(box);
    // Leaving runs the other way round from joining: the children go first, in the order they were
    // added, then their container.
    EXPECT_EQ(log, (Log{"removed knob", "removed late", "removed box"}));
}

TEST_F(FrameFixture, CloseRemovesEveryViewAndReleasesTheFrame) {
    // This view only records its destruction. It is neither kind of probe, so the observer logs it
    // as "?".
    struct Gone : CView {
        Gone(bool* flag) : CView(CRect()), flag(flag) {}
        ~Gone() noexcept override { *flag = true; }
        bool* flag;
    };
    bool viewGone = false;
    frame->addView(new Gone(&viewGone));
    open();
    frame->close();
    // The frame's reference was given up by close(), so the pointer must not be used again; null
    // tells TearDown to skip it.
    frame = nullptr;
    EXPECT_EQ(log, (Log{"removed back", "removed knob", "removed box", "removed ?"}));
    EXPECT_TRUE(viewGone);
}

TEST_F(FrameFixture, SetSizeAsksTheEditorFirst) {
    open();
    // The editor still logs the request, then answers false, and the frame has to keep its old
    // size.
    editor.acceptSizes = false;
    EXPECT_FALSE(frame->setSize(200, 150));
    EXPECT_EQ(frame->getViewSize(), CRect(0, 0, 100, 100));
    EXPECT_EQ(log, (Log{"before 200x150 from 100x100"})) << "a refused size notifies no view";

    log.clear();
    editor.acceptSizes = true;
    EXPECT_TRUE(frame->setSize(200, 150));
    EXPECT_EQ(frame->getViewSize(), CRect(0, 0, 200, 150));
    // The editor is asked before anything is notified. Afterwards the views hear of it with each
    // container ahead of its children, though their own rectangles have not changed.
    EXPECT_EQ(log, (Log{"before 200x150 from 100x100", "back size", "box size", "knob size"}));

    log.clear();
    // An unchanged or negative size is turned down before the editor is asked, which is why the
    // log stays empty.
    EXPECT_FALSE(frame->setSize(200, 150)) << "the same size again";
    EXPECT_FALSE(frame->setSize(-1, 10));
    EXPECT_TRUE(log.empty());
}

TEST_F(FrameFixture, MouseGoesToTheTopmostViewInItsParentsCoordinates) {
    open();
    // The knob receives the point in the box's coordinates: (65,70) less the origin (50,50) is
    // (15,20). Relative to the knob itself it would be (5,10).
    MouseDownEvent down(CPoint(65, 70), MouseButton::Left);
    frame->dispatchEvent(down);
    EXPECT_TRUE(down.consumed);
    // Moves and the up follow the view that took the down, even outside it.
    MouseMoveEvent move(CPoint(5, 5), MouseButton::Left);
    frame->dispatchEvent(move);
    MouseUpEvent up(CPoint(6, 6), MouseButton::Left);
    frame->dispatchEvent(up);
    // The up ended the capture, so this down is searched for afresh and lands on back, outside the
    // box.
    MouseDownEvent elsewhere(CPoint(20, 20), MouseButton::Left);
    frame->dispatchEvent(elsewhere);
    EXPECT_EQ(log,
              (Log{"knob down 15,20", "knob move -45,-45", "knob up -44,-44", "back down 20,20"}));
}

TEST_F(FrameFixture, AViewThatIgnoresADownPassesItOnOnlyIfTransparent) {
    open();
    knob->consume = false;
    MouseDownEvent down(CPoint(65, 70), MouseButton::Left);
    frame->dispatchEvent(down);
    EXPECT_FALSE(down.consumed) << "the opaque box stops the search";

    // With the box transparent the search goes on below it. The point reaches back unshifted, as
    // that view sits directly in the frame.
    box->setTransparency(true);
    log.clear();
    MouseDownEvent again(CPoint(65, 70), MouseButton::Left);
    frame->dispatchEvent(again);
    EXPECT_EQ(log, (Log{"knob down 15,20", "back down 65,70"}));
}

TEST_F(FrameFixture, WheelAndKeysGoToTheViewUnderTheMouse) {
    open();
    MouseWheelEvent wheel;
    wheel.mousePosition = CPoint(70, 70);
    wheel.deltaY = 1;
    frame->dispatchEvent(wheel);
    EXPECT_TRUE(wheel.consumed);
    CPoint where;
    // The wheel event also moves the frame's idea of where the mouse is. The key events below
    // carry no position and are sent to the view at that place.
    frame->getCurrentMouseLocation(where);
    EXPECT_EQ(where, CPoint(70, 70));

    KeyboardEvent key;
    key.virt = VirtualKey::Up;
    frame->dispatchEvent(key);
    EXPECT_TRUE(key.consumed);

    knob->consume = false;
    KeyboardEvent passed;
    frame->dispatchEvent(passed);
    EXPECT_FALSE(passed.consumed);
    // The last key was ignored by the knob, yet back has no entry: an unconsumed key is not
    // offered to it.
    EXPECT_EQ(log, (Log{"knob wheel 20,20", "knob key", "knob key"}));
}

class ObserverProbe : public IMouseObserver {
public:
    explicit ObserverProbe(Log* log) : log(log) {}
    void onMouseEntered(CView* v, CFrame*) override { log->push_back("enter " + nameOf(v)); }
    void onMouseExited(CView* v, CFrame*) override { log->push_back("exit " + nameOf(v)); }
    void onMouseEvent(MouseEvent& e, CFrame*) override {
        log->push_back("observer");
        // Only downs are consumed, so a move still reaches the views while consume is set; the
        // move away from the knob relies on that.
        if (consume && e.type == EventType::MouseDown) e.consumed = true;
    }
    static std::string nameOf(CView* v) { return ObserverLog::nameOf(v); }
    Log* log;
    bool consume{false};
};

TEST_F(FrameFixture, MouseObserversSeeEventsFirstAndMayConsumeThem) {
    ObserverProbe probe(&log);
    frame->registerMouseObserver(&probe);
    open();
    MouseMoveEvent move(CPoint(65, 70));
    frame->dispatchEvent(move);
    // The enter report comes before the event itself, and the observer sees the event before the
    // view does.
    EXPECT_EQ(log, (Log{"enter knob", "observer", "knob move 15,20"}));

    log.clear();
    probe.consume = true;
    MouseDownEvent down(CPoint(65, 70), MouseButton::Right);
    frame->dispatchEvent(down);
    EXPECT_TRUE(down.consumed);
    EXPECT_EQ(log, (Log{"observer"})) << "a consumed event does not reach the views";

    log.clear();
    MouseMoveEvent away(CPoint(10, 10));
    frame->dispatchEvent(away);
    EXPECT_EQ(log, (Log{"exit knob", "enter back", "observer", "back move 10,10"}));

    // The probe is a local object and the frame outlives it, so it must be unregistered before the
    // test returns.
    frame->unregisterMouseObserver(&probe);
    log.clear();
    MouseMoveEvent more(CPoint(11, 10));
    frame->dispatchEvent(more);
    EXPECT_EQ(log, (Log{"back move 11,10"}));
}

TEST_F(FrameFixture, WorkQueuedDuringAnEventRunsAfterItInOrder) {
    struct Deferring : IMouseObserver {
        Log* log;
        CFrame* frame;
        void onMouseEntered(CView*, CFrame*) override {}
        void onMouseExited(CView*, CFrame*) override {}
        void onMouseEvent(MouseEvent&, CFrame*) override {
            EXPECT_TRUE(frame->inEventProcessing());
            // Both tasks are queued before the knob has seen the event, yet they must run after
            // it.
            frame->doAfterEventProcessing([this] { log->push_back("first"); });
            frame->doAfterEventProcessing([this] {
                log->push_back("second");
                // Deferred work runs after the event: it cannot defer more.
                EXPECT_FALSE(frame->doAfterEventProcessing([this] { log->push_back("late"); }));
            });
        }
    } deferring;
    deferring.log = &log;
    deferring.frame = frame;
    frame->registerMouseObserver(&deferring);
    open();
    MouseDownEvent down(CPoint(65, 70), MouseButton::Left);
    frame->dispatchEvent(down);
    // The missing "late" entry shows that the refused task was dropped, not kept for another
    // event.
    EXPECT_EQ(log, (Log{"knob down 15,20", "first", "second"}));
    EXPECT_FALSE(frame->inEventProcessing());
    EXPECT_FALSE(frame->doAfterEventProcessing([] {})) << "outside an event nothing is queued";
    frame->unregisterMouseObserver(&deferring);
}

TEST_F(FrameFixture, ZoomScalesSizeAndMousePositions) {
    open();
    ASSERT_TRUE(frame->setZoom(2.));
    EXPECT_EQ(frame->getViewSize(), CRect(0, 0, 200, 200));
    EXPECT_EQ(frame->getZoom(), 2.);
    log.clear();
    MouseDownEvent down(CPoint(130, 140), MouseButton::Left);
    frame->dispatchEvent(down);
    // The position is divided by the zoom first, (130,140) to (65,70), and then taken into the
    // box's coordinates.
    EXPECT_EQ(log, (Log{"knob down 15,20"}));
    EXPECT_FALSE(frame->setZoom(0.));
}

TEST_F(FrameFixture, DirtyViewsInvalidateAtOnceOrAtIdle) {
    open();
    // This flag is static and shared by all views, so the test sets the mode it needs and puts it
    // back to false at the end.
    CView::kDirtyCallAlwaysOnMainThread = false;
    frame->clearInvalidRect();
    knob->setDirty(true);
    EXPECT_TRUE(frame->getInvalidRect().isEmpty());
    frame->idle();
    // In this mode a dirty view is only picked up by idle(). Its rectangle (10,10)-(30,30) is
    // reported in frame coordinates, shifted by the box's 50.
    EXPECT_EQ(frame->getInvalidRect(), CRect(60, 60, 80, 80));

    CView::kDirtyCallAlwaysOnMainThread = true;
    frame->clearInvalidRect();
    back->setDirty(true);
    // In the immediate mode the flag is already clear when setDirty returns, because the area was
    // invalidated within the call.
    EXPECT_FALSE(back->isDirty());
    EXPECT_EQ(frame->getInvalidRect(), CRect(0, 0, 100, 100));
    CView::kDirtyCallAlwaysOnMainThread = false;
}

} // namespace
