// Controls: edit gestures toward listener and editor, the default-value reset,
// knob drag, wheel and keys, and the on/off button.

#include "gui_test_support.h"
#include "vstgui/lib/controls/cbuttons.h"
#include "vstgui/lib/controls/cknob.h"
#include "vstgui/lib/runloop.h"

#include <gtest/gtest.h>

using namespace VSTGUI;
using guitest::Log;
using guitest::ProbeEditor;
using guitest::ProbeListener;

namespace {

// Sends synthetic mouse, wheel and key events to a knob and a switch in an open frame, then checks
// their values and the gestures they report. Listener and editor write to one shared log, so a
// comparison covers the order between them as well as the calls. A gesture is a begin and end pair
// around the changes; the tests check when it opens, what it encloses and what closes it. Knob
// adds only a constructor and a copy to the library's base class.
struct Knob : CKnobBase {
    Knob(const CRect& r, IControlListener* l, int32_t tag) : CKnobBase(r, l, tag, nullptr) {}
    CBaseObject* newCopy() const override { return new Knob(*this); }
};

/// A 200 × 200 open frame whose editor asks for linear knobs, holding a knob
/// at (50,50)-(100,100) with tag 7 and a switch at (0,0)-(20,20) with tag 3.
struct Controls : ::testing::Test {
    // Declared before editor and listener, which hold its address, so it is built first and
    // destroyed last.
    Log log;
    ProbeEditor editor{&log};
    ProbeListener listener{&log};
    CFrame* frame = new CFrame(CRect(0, 0, 200, 200), &editor);
    Knob* knob = new Knob(CRect(50, 50, 100, 100), &listener, 7);
    COnOffButton* button = new COnOffButton(CRect(0, 0, 20, 20), &listener, 3);

    void SetUp() override {
        editor.setFrame(frame);
        // The frame takes over the reference to each added view and releases it when closed, which
        // is why the fixture deletes neither control.
        frame->addView(knob);
        frame->addView(button);
        frame->open(nullptr);
    }
    void TearDown() override {
        frame->close();
        // The hook is static and shared by all controls, so a lambda set in one test would
        // otherwise still decide about resets in the next.
        CControl::setCheckDefaultValueEventFunc({});
    }
    // The forwarding reference accepts temporaries as well as named events; the consumed flag is
    // read back from the same object after dispatch.
    template <class E> bool send(E&& e) {
        frame->dispatchEvent(e);
        return e.consumed;
    }
    static MouseDownEvent down(CPoint p, MouseButton b = MouseButton::Left, uint32_t clicks = 1) {
        MouseDownEvent e(p, b);
        e.clickCount = clicks;
        return e;
    }
};

TEST_F(Controls, GestureBeginsListenerFirstAndEndsEditorFirst) {
    knob->beginEdit();
    EXPECT_TRUE(knob->isEditing());
    knob->endEdit();
    EXPECT_FALSE(knob->isEditing());
    EXPECT_EQ(log, (Log{"listener begin", "editor begin 7", "editor end 7", "listener end"}));

    log.clear();
    knob->endEdit();
    EXPECT_TRUE(log.empty()) << "an end without a begin is ignored";
}

TEST_F(Controls, ValuesStayInRangeAndMapToNormalised) {
    knob->setMin(-10.f);
    knob->setMax(30.f);
    struct Case {
        float set;
        float value;
        float normalised;
    } cases[] = {{10.f, 10.f, 0.5f}, {-50.f, -10.f, 0.f}, {99.f, 30.f, 1.f}};
    // With a range of -10 to 30, 10 maps to (10 + 10) / 40 = 0.5, and values outside stop at the
    // nearer bound.
    for (const auto& c : cases) {
        knob->setValue(c.set);
        EXPECT_EQ(knob->getValue(), c.value) << c.set;
        EXPECT_EQ(knob->getValueNormalized(), c.normalised) << c.set;
    }
    // The 30 expected next is what the last row left behind, so this check depends on the order of
    // the steps.
    knob->setValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(knob->getValue(), 30.f) << "NaN is ignored";
    knob->setValueNormalized(0.25f);
    EXPECT_EQ(knob->getValue(), 0.f);
}

// --- default value reset --------------------------------------------------------

struct ResetCase {
    const char* name;
    bool onButton;
    MouseButton button;
    uint32_t clicks;
    float start;
    Log expected;
};

// Google Test finds this by argument-dependent lookup and prints the case name in failures instead
// of raw bytes.
void PrintTo(const ResetCase& c, std::ostream* os) {
    *os << c.name;
}

class DefaultReset : public Controls, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(DefaultReset, LeftDoubleClickResetsAsOneGesture) {
    // The editor's test: the left button alone, clicked twice.
    CControl::setCheckDefaultValueEventFunc(
        [](CControl*, MouseDownEvent& e) { return e.buttonState.isLeft() && e.clickCount == 2; });
    const auto& c = GetParam();
    CControl* control = c.onButton ? static_cast<CControl*>(button) : knob;
    control->setDefaultValue(c.onButton ? 1.f : 0.5f);
    // Setting the start value leaves no entry in the log, so the expected entries come from the
    // click alone.
    control->setValue(c.start);
    const CPoint where = c.onButton ? CPoint(5, 5) : CPoint(60, 60);
    const bool consumed = send(down(where, c.button, c.clicks));
    EXPECT_EQ(log, c.expected) << c.name;
    // A left click is consumed even when the value is already at its default and no gesture is
    // logged; the right click is left to others.
    EXPECT_EQ(consumed, c.button == MouseButton::Left) << c.name;
    EXPECT_FALSE(control->isEditing() && c.clicks == 2) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Controls, DefaultReset,
    ::testing::Values(ResetCase{"knob reset",
                                false,
                                MouseButton::Left,
                                2,
                                0.8f,
                                {"listener begin", "editor begin 7", "changed 0.5", "editor end 7",
                                 "listener end"}},
                      ResetCase{"knob already at default", false, MouseButton::Left, 2, 0.5f, {}},
                      ResetCase{"knob right double click", false, MouseButton::Right, 2, 0.8f, {}},
                      ResetCase{"knob single click starts a drag",
                                false,
                                MouseButton::Left,
                                1,
                                0.8f,
                                {"listener begin", "editor begin 7"}},
                      ResetCase{"switch reset",
                                true,
                                MouseButton::Left,
                                2,
                                0.f,
                                {"listener begin", "editor begin 3", "changed 1", "editor end 3",
                                 "listener end"}},
                      ResetCase{"switch already at default", true, MouseButton::Left, 2, 1.f, {}}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so spaces are replaced: "knob
        // reset" becomes "knob_reset".
        std::string n = info.param.name;
        for (auto& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST_F(Controls, TheOriginalResetTestIsControlClick) {
    // No default is set here, so the 0.5 expected below is the one the knob starts with.
    knob->setValue(0.9f);
    auto e = down(CPoint(60, 60));
    e.modifiers.add(ModifierKey::Control);
    EXPECT_TRUE(send(std::move(e)));
    EXPECT_EQ(knob->getValue(), 0.5f);
    EXPECT_FALSE(knob->isEditing());
}

// --- knob ---------------------------------------------------------------------

TEST_F(Controls, LinearDragFollowsUpAndRightMovementWithinRange) {
    knob->setValue(0.f);
    ASSERT_TRUE(send(down(CPoint(60, 60))));
    // The steps build on each other, starting from value 0 at (60,60). The full range takes 200
    // px, so 40 px up adds 0.2 and 20 px right adds 0.1. Under Shift it takes 300 px, so the next
    // 30 px add 0.1 and give 0.4. Pressing Shift without moving must not make the value jump.
    struct Step {
        CPoint to;
        bool shift;
        float value;
    } steps[] = {
        {{60, 20}, false, 0.2f},   // 40 px up of 200
        {{80, 20}, false, 0.3f},   // and 20 px right
        {{80, 20}, true, 0.3f},    // Shift keeps the value where it is...
        {{110, 20}, true, 0.4f},   // ...and then needs 1.5 × the pixels
        {{110, -500}, false, 1.f}, // limited to the maximum
        {{60, 300}, false, 0.f},   // and the minimum
    };
    for (const auto& s : steps) {
        // Some targets lie outside the knob's rectangle; the drag goes on because the frame keeps
        // sending moves to the view that took the button press.
        MouseMoveEvent move(s.to, MouseButton::Left);
        if (s.shift) move.modifiers.add(ModifierKey::Shift);
        send(std::move(move));
        EXPECT_NEAR(knob->getValue(), s.value, 1e-5f) << s.to.x << "," << s.to.y;
    }
    send(MouseUpEvent(CPoint(60, 300), MouseButton::Left));
    EXPECT_FALSE(knob->isEditing());
    EXPECT_EQ(log.front(), "listener begin");
    EXPECT_EQ(std::count(log.begin(), log.end(), "listener begin"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "listener end"), 1);
    EXPECT_EQ(log.back(), "listener end");
}

TEST_F(Controls, EscapeCancelsADrag) {
    knob->setValue(0.5f);
    send(down(CPoint(60, 60)));
    // Moves 20 px up, to about 0.6, so that returning to 0.5 shows Escape undoing a real change.
    send(MouseMoveEvent(CPoint(60, 40), MouseButton::Left));
    KeyboardEvent esc;
    esc.virt = VirtualKey::Escape;
    frame->dispatchEvent(esc);
    EXPECT_EQ(knob->getValue(), 0.5f);
    EXPECT_FALSE(knob->isEditing());
}

TEST_F(Controls, WheelStepsShareOneGestureThatEndsAfterAPause) {
    knob->setValue(0.75f);
    // Turns add 0.1 each: 0.75, 0.85, 0.95, then 1.05 limited to 1. The fourth changes nothing, so
    // it is consumed without a log entry. Advancing by 100 between turns is too short to end the
    // gesture; the 500 after the loop does.
    for (int i = 0; i < 4; ++i) {
        MouseWheelEvent wheel;
        wheel.mousePosition = CPoint(70, 70);
        wheel.deltaY = 1;
        EXPECT_TRUE(send(std::move(wheel)));
        RunLoop::advance(100);
    }
    EXPECT_EQ(knob->getValue(), 1.f);
    EXPECT_TRUE(knob->isEditing());
    EXPECT_EQ(log, (Log{"listener begin", "editor begin 7", "changed 0.85", "changed 0.95",
                        "changed 1"}));
    RunLoop::advance(500);
    EXPECT_FALSE(knob->isEditing());
    EXPECT_EQ(log.back(), "listener end");
}

TEST_F(Controls, ArrowKeysStepByWheelIncrementAsOneGestureEach) {
    knob->setValue(0.f);
    // Puts the pointer over the knob before the keys arrive; with no button held, this starts no
    // drag.
    send(MouseMoveEvent(CPoint(70, 70)));
    // Five entries make one whole gesture: two begins, one change and two ends. The last key finds
    // the value at 0, so it is consumed but logs nothing.
    struct Case {
        VirtualKey key;
        float value;
        size_t logged;
    } cases[] = {
        {VirtualKey::Up, 0.1f, 5},  {VirtualKey::Right, 0.2f, 5}, {VirtualKey::Down, 0.1f, 5},
        {VirtualKey::Left, 0.f, 5}, {VirtualKey::Left, 0.f, 0}, // already at the minimum: no edit
    };
    for (const auto& c : cases) {
        log.clear();
        KeyboardEvent key;
        key.virt = c.key;
        EXPECT_TRUE(send(std::move(key)));
        EXPECT_NEAR(knob->getValue(), c.value, 1e-6f);
        EXPECT_EQ(log.size(), c.logged);
    }
}

TEST_F(Controls, AKnobLeavingTheFrameMidGestureClosesIt) {
    send(down(CPoint(60, 60)));
    // Passing false leaves the knob's reference with the test, so the knob can still be queried
    // here and has to be released with forget at the end. The editor's end entry shows that the
    // gesture closes while the editor can still be reached.
    frame->removeView(knob, false);
    EXPECT_FALSE(knob->isEditing());
    EXPECT_EQ(log, (Log{"listener begin", "editor begin 7", "editor end 7", "listener end"}));
    knob->forget();
}

TEST_F(Controls, AnglesAndCopies) {
    knob->setStartAngle(-2.5f);
    knob->setRangeAngle(5.f);
    knob->setValue(0.25f);
    // owned takes over the reference that newCopy returns without adding one, hence the count of
    // 1. The copy keeps value, tag and angles but not its place in the frame.
    SharedPointer<Knob> copy = owned(static_cast<Knob*>(knob->newCopy()));
    EXPECT_EQ(copy->getStartAngle(), -2.5f);
    EXPECT_EQ(copy->getRangeAngle(), 5.f);
    EXPECT_EQ(copy->getValue(), 0.25f);
    EXPECT_EQ(copy->getTag(), 7);
    EXPECT_EQ(copy->getParentView(), nullptr);
    EXPECT_EQ(copy->getNbReference(), 1);

    knob->setDirty(false);
    knob->setViewSize(CRect(50, 50, 120, 120));
    EXPECT_TRUE(knob->isDirty()) << "a resized knob redraws";
}

// --- on/off button ----------------------------------------------------------------

TEST_F(Controls, ClickTogglesTheSwitchAsOneGesture) {
    // The press alone completes the gesture; no mouse up is sent between the clicks, and the
    // second press toggles again.
    EXPECT_TRUE(send(down(CPoint(5, 5))));
    EXPECT_EQ(button->getValue(), 1.f);
    EXPECT_TRUE(send(down(CPoint(5, 5))));
    EXPECT_EQ(button->getValue(), 0.f);
    EXPECT_FALSE(send(down(CPoint(5, 5), MouseButton::Right)));
    EXPECT_EQ(log, (Log{"listener begin", "editor begin 3", "changed 1", "editor end 3",
                        "listener end", "listener begin", "editor begin 3", "changed 0",
                        "editor end 3", "listener end"}));
}

TEST_F(Controls, ModifierClicksAskTheListenerFirst) {
    struct Taker : ProbeListener {
        using ProbeListener::ProbeListener;
        // Returning 1 claims the click: it counts as consumed and the switch keeps its value.
        int32_t controlModifierClicked(CControl*, CButtonState b) override {
            log->push_back("modifier " + std::to_string(b.getButtonState()));
            return 1;
        }
    } taker(&log);
    button->setListener(&taker);
    EXPECT_TRUE(send(down(CPoint(5, 5), MouseButton::Right)));
    EXPECT_EQ(log, (Log{"modifier " + std::to_string(kRButton)}));
    EXPECT_EQ(button->getValue(), 0.f);
    // taker is local and dies before TearDown closes the frame, so the button must go back to a
    // listener that outlives it.
    button->setListener(&listener);
}

} // namespace
