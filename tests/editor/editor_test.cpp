// The editor driven as a host drives it: created by the controller's
// createView, given a plug frame and a component handler, attached, resized,
// clicked and dragged (mouse events enter through the frame, as a window
// system delivers them), removed and released.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "base/source/fstreamer.h"
#include "base/source/updatehandler.h"
#include "controller/plugin_controller.h"
#include "editor/editor_fixture.h"
#include "editor/editor_host.h"
#include "editor/idle_update_handler.h"
#include "editor/plugin_editor.h"
#include "fx/detect.h"
#include "public.sdk/source/common/memorystream.h"
#include "support/host_objects.h"
#include "vstgui/lib/controls/ccontrol.h"
#include "vstgui/lib/events.h"
#include "vstgui/lib/runloop.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using tidewell::testing::HostHandler;
using tidewell::testing::HostPlugFrame;
using VSTGUI::CPoint;
using VSTGUI::CRect;
using VSTGUI::MouseButton;

namespace {

constexpr ParamID bypassId = 0, offsetId = 1, fineId = 2, gainId = 3;
// The frame's children: backdrop, root; the root's: panel, caption, Offset
// knob, caption, Fine backdrop, Fine knob, caption, Gain backdrop, Gain knob,
// Bypass switch, emblem.
constexpr uint32_t rootIndex = 1;
constexpr uint32_t offsetIndex = 2, fineIndex = 5, gainIndex = 8, bypassIndex = 9, emblemIndex = 10;

class EditorTest : public tidewell::testing::EditorFixture {
protected:
    void TearDown() override {
        EditorFixture::TearDown();
        EXPECT_EQ(IdleUpdateHandler::getUserCount(), 0);
        EXPECT_EQ(VSTGUI::RunLoop::getNbRunningTimers(), 0u);
    }

    static VSTGUI::CViewContainer* root(PluginEditor* editor) {
        return editor->getFrame()->getView(rootIndex)->asViewContainer();
    }
    static VSTGUI::CControl* control(PluginEditor* editor, uint32_t index) {
        return dynamic_cast<VSTGUI::CControl*>(root(editor)->getView(index));
    }
    // A control's centre in frame coordinates.
    static CPoint centre(PluginEditor* editor, uint32_t index) {
        CRect r = root(editor)->getView(index)->getViewSize();
        r.offset(root(editor)->getViewSize().left, root(editor)->getViewSize().top);
        return r.getCenter();
    }

    static void down(PluginEditor* e, CPoint p, MouseButton b, uint32_t clicks = 1,
                     bool shift = false) {
        VSTGUI::MouseDownEvent event(p, b);
        event.clickCount = clicks;
        if (shift) event.modifiers.add(VSTGUI::ModifierKey::Shift);
        e->getFrame()->dispatchEvent(event);
    }
    static void move(PluginEditor* e, CPoint p, MouseButton b, bool shift = false) {
        VSTGUI::MouseMoveEvent event(p, b);
        if (shift) event.modifiers.add(VSTGUI::ModifierKey::Shift);
        e->getFrame()->dispatchEvent(event);
    }
    static void up(PluginEditor* e, CPoint p, MouseButton b) {
        VSTGUI::MouseUpEvent event(p, b);
        e->getFrame()->dispatchEvent(event);
    }
    // A left-button drag upwards by `pixels` in `steps` moves.
    static void dragUp(PluginEditor* e, uint32_t index, double pixels, int steps = 4) {
        CPoint p = centre(e, index);
        down(e, p, MouseButton::Left);
        for (int i = 1; i <= steps; ++i)
            move(e, CPoint(p.x, p.y - pixels * i / steps), MouseButton::Left);
        up(e, CPoint(p.x, p.y - pixels), MouseButton::Left);
    }

    // The size the controller saves with the project, or 0 × 0.
    std::pair<int32, int32> savedSize() {
        tresult answer = kResultFalse;
        const auto size = tidewell::testing::savedEditorSize(edit, answer);
        EXPECT_EQ(answer, kResultOk);
        return size.value_or(std::make_pair(0, 0));
    }
    void storeSize(int32 w, int32 h) {
        ASSERT_EQ(tidewell::testing::restoreEditorSize(edit, w, h), kResultOk);
    }

    HostPlugFrame plugFrame;
    // Frames of further editors; they outlive the views that hold them.
    std::list<HostPlugFrame> moreFrames;
    HostPlugFrame& newFrame() { return moreFrames.emplace_back(); }
};

void expectRect(const CRect& actual, const CRect& expected, double tolerance = 0.01) {
    EXPECT_NEAR(actual.left, expected.left, tolerance);
    EXPECT_NEAR(actual.top, expected.top, tolerance);
    EXPECT_NEAR(actual.right, expected.right, tolerance);
    EXPECT_NEAR(actual.bottom, expected.bottom, tolerance);
}

// --- createView and the initial size -----------------------------------------------------

TEST_F(EditorTest, CreateViewOnlyForTheEditorName) {
    EXPECT_EQ(edit->createView(nullptr), nullptr);
    EXPECT_EQ(edit->createView("Editor"), nullptr);
    EXPECT_EQ(edit->createView(""), nullptr);
    PluginEditor* editor = open(plugFrame, false);
    ASSERT_NE(editor, nullptr);
    ViewRect size;
    EXPECT_EQ(editor->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), 164);
    EXPECT_EQ(size.getHeight(), 286);
    EXPECT_EQ(editor->getSize(nullptr), kInvalidArgument);
}

struct StoredSizeCase {
    const char* name;
    int32 width, height;
    int32 openWidth, openHeight;
};

class StoredSize : public EditorTest, public ::testing::WithParamInterface<StoredSizeCase> {};

// A stored size comes from a project file: it opens as stored within the limits.
TEST_P(StoredSize, OpensWithinTheLimits) {
    const auto& c = GetParam();
    storeSize(c.width, c.height);
    PluginEditor* editor = open(plugFrame);
    ASSERT_NE(editor, nullptr);
    const CRect& frameSize = editor->getFrame()->getViewSize();
    EXPECT_EQ(frameSize.getWidth(), c.openWidth);
    EXPECT_EQ(frameSize.getHeight(), c.openHeight);
    ASSERT_FALSE(plugFrame.requests.empty());
    EXPECT_EQ(plugFrame.requests.back().getWidth(), c.openWidth);
    EXPECT_EQ(plugFrame.requests.back().getHeight(), c.openHeight);
}

INSTANTIATE_TEST_SUITE_P(Editor, StoredSize,
                         ::testing::Values(StoredSizeCase{"Stored", 300, 504, 300, 504},
                                           StoredSizeCase{"Huge", INT_MAX, INT_MAX, 7680, 4320},
                                           StoredSizeCase{"Tiny", 10, 10, 82, 143},
                                           StoredSizeCase{"ZeroWidthMeansDefault", 0, 500, 164,
                                                          286},
                                           StoredSizeCase{"Negative", -5, -5, 164, 286}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- layout --------------------------------------------------------------------------------

struct LayoutCase {
    const char* name;
    int32 width, height;
    CRect root;
    CRect offsetKnob; // relative to the root
};

class Layout : public EditorTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Layout, RootKeepsThePanelProportionsAndControlsFollow) {
    const auto& c = GetParam();
    PluginEditor* editor = open(plugFrame);
    ASSERT_NE(editor, nullptr);
    ViewRect size(0, 0, c.width, c.height);
    EXPECT_EQ(editor->onSize(&size), kResultTrue);
    expectRect(root(editor)->getViewSize(), c.root);
    expectRect(root(editor)->getView(offsetIndex)->getViewSize(), c.offsetKnob);
    EXPECT_EQ(savedSize(), std::make_pair(c.width, c.height));
}

INSTANTIATE_TEST_SUITE_P(Editor, Layout,
                         ::testing::Values(LayoutCase{"Default", 164, 286,
                                                      CRect(0, 5.24, 164, 280.76),
                                                      CRect(28.0, 28.65, 136.0, 136.66)},
                                           LayoutCase{"ExactRatio", 300, 504, CRect(0, 0, 300, 504),
                                                      CRect(51.216, 52.416, 248.784, 249.984)},
                                           LayoutCase{"Wide", 600, 504, CRect(150, 0, 450, 504),
                                                      CRect(51.216, 52.416, 248.784, 249.984)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorTest, DefaultLayoutPlacesEveryControl) {
    PluginEditor* editor = open(plugFrame);
    ASSERT_NE(editor, nullptr);
    const struct {
        uint32_t index;
        CRect rect;
    } expected[] = {
        {fineIndex, CRect(47.56, 151.54, 116.44, 220.42)},
        {gainIndex, CRect(105.98, 217.50, 141.96, 253.48)},
        {bypassIndex, CRect(36.41, 234.19, 98.40, 261.74)},
        {emblemIndex, CRect(16.4, 203.89, 49.2, 228.47)},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.index);
        expectRect(root(editor)->getView(e.index)->getViewSize(), e.rect);
    }
}

// --- edits ---------------------------------------------------------------------------------

TEST_F(EditorTest, DragGivesTheHostOneGestureAndMovesEveryEditor) {
    PluginEditor* first = open(plugFrame);
    PluginEditor* second = open(newFrame());
    ASSERT_TRUE(first && second);
    handler.calls.clear();
    const double start = edit->getParamNormalized(offsetId);

    dragUp(first, offsetIndex, 40);

    EXPECT_EQ(handler.edits(), (std::vector<std::string>{"begin 1", "perform 1", "perform 1",
                                                         "perform 1", "perform 1", "end 1"}));

    const double stored = edit->getParamNormalized(offsetId);
    // Linear dragging: 200 pixels span the whole range.
    EXPECT_NEAR(stored, start + 40. / 200., 1e-6);
    EXPECT_EQ(handler.performed.back(), stored);
    EXPECT_EQ(control(first, offsetIndex)->getValue(), static_cast<float>(stored));
    EXPECT_EQ(control(second, offsetIndex)->getValue(), static_cast<float>(stored));
    EXPECT_EQ(control(second, fineIndex)->getValue(),
              static_cast<float>(edit->getParamNormalized(fineId)));
}

// Linear drags: 200 unscaled pixels span the whole range, 2000 with Shift.
struct DragCase {
    const char* name;
    float scale;
    bool shift;
    double pixels; // upwards
    double change;
};

class Drag : public EditorTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(Drag, PixelsMovedGiveTheValue) {
    const DragCase& c = GetParam();
    plugFrame.answerWithOnSize = true;
    PluginEditor* editor = open(plugFrame);
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->setContentScaleFactor(c.scale), kResultTrue);
    ASSERT_EQ(editor->getFrame()->getWidth(), std::floor(164 * c.scale));
    edit->setParamNormalized(offsetId, 0.5);
    const CPoint p = centre(editor, offsetIndex);
    down(editor, p, MouseButton::Left, 1, c.shift);
    move(editor, CPoint(p.x, p.y - c.pixels), MouseButton::Left, c.shift);
    up(editor, CPoint(p.x, p.y - c.pixels), MouseButton::Left);
    EXPECT_NEAR(edit->getParamNormalized(offsetId), 0.5 + c.change, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Editor, Drag,
                         ::testing::Values(DragCase{"Up40", 1.f, false, 40, 0.2},
                                           DragCase{"ShiftUp40", 1.f, true, 40, 0.02},
                                           DragCase{"ShiftUp200", 1.f, true, 200, 0.1},
                                           DragCase{"Down80", 1.f, false, -80, -0.4},
                                           DragCase{"ShiftDown80", 1.f, true, -80, -0.04},
                                           DragCase{"Scale2Up40", 2.f, false, 40, 0.1},
                                           DragCase{"Scale2ShiftUp40", 2.f, true, 40, 0.01},
                                           DragCase{"Scale2Up200", 2.f, false, 200, 0.5},
                                           DragCase{"Scale2ShiftUp400", 2.f, true, 400, 0.1},
                                           DragCase{"Scale2ShiftDown80", 2.f, true, -80, -0.02}),
                         [](const auto& info) { return std::string(info.param.name); });

// A knob holds single precision: 0.7f for "+4.0 ms" is 3.99999976 ms, whose
// delay floors a sample short at 48 kHz. What a drag stores must be exactly
// what typing the same number stores: every 0.1 ms step of Offset, and every
// 0.001 ms step of Fine reached with Shift.
TEST_F(EditorTest, DraggedToANumberStoresWhatTypingItStores) {
    PluginEditor* editor = open(plugFrame);
    ASSERT_NE(editor, nullptr);
    const auto typed = [&](ParamID id, double ms) {
        char digits[32];
        std::snprintf(digits, sizeof digits, "%.3f", ms);
        std::u16string text(digits, digits + std::strlen(digits) + 1);
        ParamValue value = -1.0;
        EXPECT_EQ(edit->getParamValueByString(id, text.data(), value), kResultOk) << digits;
        return value;
    };
    const struct {
        ParamID id;
        uint32_t index;
        bool shift;
        int from, to, stride; // pixels upwards from the centre value
        double msPerPixel;
    } knobs[] = {{offsetId, offsetIndex, false, -100, 100, 1, 0.1},
                 {fineId, fineIndex, true, -1000, 1000, 7, 0.001}};
    for (const auto& k : knobs) {
        for (int pixels = k.from; pixels <= k.to; pixels += k.stride) {
            edit->setParamNormalized(k.id, 0.5);
            const CPoint p = centre(editor, k.index);
            down(editor, p, MouseButton::Left, 1, k.shift);
            move(editor, CPoint(p.x, p.y - pixels), MouseButton::Left, k.shift);
            up(editor, CPoint(p.x, p.y - pixels), MouseButton::Left);
            EXPECT_EQ(edit->getParamNormalized(k.id), typed(k.id, pixels * k.msPerPixel))
                << "id " << k.id << ", " << pixels << " px";
        }
    }
}

TEST_F(EditorTest, ShiftPressedOrReleasedMidDragGoesOnFromWhereTheKnobIs) {
    PluginEditor* editor = open(plugFrame);
    ASSERT_NE(editor, nullptr);
    edit->setParamNormalized(offsetId, 0.5);
    const CPoint p = centre(editor, offsetIndex);
    down(editor, p, MouseButton::Left);
    const struct {
        double up;
        bool shift;
        double value;
    } steps[] = {
        {40, false, 0.7},                      // 40 px of 200
        {40, true, 0.7},                       // Shift pressed: no jump
        {140, true, 0.75},                     // 100 px of 2000
        {140, false, 0.75},                    // released: no jump
        {160, false, 0.85}, {300, false, 1.0}, // dragged past the top
        {300, true, 1.0},   {280, true, 0.99}, // finer at once, from the top
        {280, false, 0.99}, {260, false, 0.89},
    };
    for (const auto& step : steps) {
        move(editor, CPoint(p.x, p.y - step.up), MouseButton::Left, step.shift);
        EXPECT_NEAR(edit->getParamNormalized(offsetId), step.value, 1e-6)
            << step.up << " px up, Shift " << step.shift;
    }
    up(editor, CPoint(p.x, p.y - 260), MouseButton::Left);
}

TEST_F(EditorTest, OverlappingGesturesInTwoEditorsGiveOneBeginAndOneEnd) {
    PluginEditor* first = open(plugFrame);
    PluginEditor* second = open(newFrame());
    ASSERT_TRUE(first && second);
    handler.calls.clear();
    EditHelper& helper = *controller;
    VSTGUI::CControl* a = control(first, gainIndex);
    VSTGUI::CControl* b = control(second, gainIndex);

    helper.controlBeginEdit(a);
    helper.controlBeginEdit(b);
    helper.controlEndEdit(a);
    helper.controlEndEdit(b);
    helper.controlEndEdit(b); // unmatched: nothing
    EXPECT_EQ(handler.edits(), (std::vector<std::string>{"begin 3", "end 3"}));
    EXPECT_EQ(helper.editCounts[gainId], 0);
}

// The gestures the host sees in `edits`, or -1 (and a failure) when they
// break its rules: per parameter one begin, then its performs, then one end,
// never two gestures open at once and none left open.
int gesturesIn(const std::vector<std::string>& edits) {
    const auto broken = [](const std::string& why) {
        ADD_FAILURE() << why;
        return -1;
    };
    std::map<std::string, bool> open;
    int gestures = 0;
    for (const std::string& call : edits) {
        const std::size_t space = call.find(' ');
        const std::string what = call.substr(0, space);
        const std::string id = call.substr(space + 1);
        if (what == "begin") {
            if (open[id]) return broken("a second begin on " + id);
            open[id] = true;
            ++gestures;
        } else if (what == "perform") {
            if (!open[id]) return broken("a perform outside a gesture on " + id);
        } else if (what == "end") {
            if (!open[id]) return broken("an end without a begin on " + id);
            open[id] = false;
        }
    }
    for (const auto& [id, isOpen] : open)
        if (isOpen) return broken("a gesture left open on " + id);
    return gestures;
}

TEST_F(EditorTest, TheHostSeesOneGesturePerDragOrWheelBurstAcrossEditors) {
    PluginEditor* a = open(plugFrame);
    PluginEditor* b = open(newFrame());
    ASSERT_TRUE(a && b);
    const auto wheel = [](PluginEditor* e, float notch, int notches) {
        for (int i = 0; i < notches; ++i) {
            e->onWheel(notch);
            VSTGUI::RunLoop::advance(100);
        }
    };
    const struct {
        const char* what;
        std::function<void()> act;
        int gestures;
        std::size_t performs;
    } cases[] = {
        {"a drag", [&] { dragUp(a, offsetIndex, 40); }, 1, 4},
        {"a drag in the other editor", [&] { dragUp(b, fineIndex, -30, 3); }, 1, 3},
        {"overlapping drags of one knob in both editors",
         [&] {
             const CPoint pa = centre(a, offsetIndex), pb = centre(b, offsetIndex);
             down(a, pa, MouseButton::Left);
             down(b, pb, MouseButton::Left);
             move(a, CPoint(pa.x, pa.y - 10), MouseButton::Left);
             move(b, CPoint(pb.x, pb.y - 30), MouseButton::Left);
             up(a, CPoint(pa.x, pa.y - 10), MouseButton::Left);
             move(b, CPoint(pb.x, pb.y - 35), MouseButton::Left);
             up(b, CPoint(pb.x, pb.y - 35), MouseButton::Left);
         },
         1, 3},
        {"a burst of wheel notches",
         [&] {
             move(a, centre(a, gainIndex), MouseButton::None);
             wheel(a, -1.f, 5);
             VSTGUI::RunLoop::advance(600);
         },
         1, 5},
        {"wheel bursts on one knob in both editors at once",
         [&] {
             move(a, centre(a, gainIndex), MouseButton::None);
             move(b, centre(b, gainIndex), MouseButton::None);
             for (int i = 0; i < 2; ++i) {
                 wheel(a, -0.5f, 1);
                 wheel(b, -0.5f, 1);
             }
             VSTGUI::RunLoop::advance(600);
         },
         1, 4},
        {"two drags of different knobs at once",
         [&] {
             const CPoint pa = centre(a, offsetIndex), pb = centre(b, gainIndex);
             down(a, pa, MouseButton::Left);
             down(b, pb, MouseButton::Left);
             move(a, CPoint(pa.x, pa.y - 10), MouseButton::Left);
             move(b, CPoint(pb.x, pb.y + 10), MouseButton::Left);
             up(b, CPoint(pb.x, pb.y + 10), MouseButton::Left);
             up(a, CPoint(pa.x, pa.y - 10), MouseButton::Left);
         },
         2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        handler.calls.clear();
        handler.performed.clear();
        c.act();
        EXPECT_EQ(gesturesIn(handler.edits()), c.gestures);
        EXPECT_EQ(handler.performed.size(), c.performs);
        for (ParamID id : {offsetId, fineId, gainId})
            EXPECT_EQ(controller->editCounts[id], 0);
    }
}

TEST_F(EditorTest, HelperIgnoresTagsThatNameNoParameterAndLimitsStoredValues) {
    PluginEditor* editor = open(plugFrame);
    ASSERT_NE(editor, nullptr);
    handler.calls.clear();
    EditHelper& helper = *controller;
    VSTGUI::CControl* knob = control(editor, fineIndex);

    // Outside a gesture a change is neither stored nor reported.
    edit->setParamNormalized(fineId, 0.5);
    knob->setValue(0.9f);
    helper.valueChanged(knob);
    EXPECT_EQ(edit->getParamNormalized(fineId), 0.5);

    // Past every id the description declares, Detect's and its reports' included.
    for (int32_t tag : {-1, static_cast<int32_t>(fxparams::detect_layout().total())}) {
        knob->setTag(tag);
        helper.controlBeginEdit(knob);
        helper.valueChanged(knob);
        helper.controlEndEdit(knob);
    }
    helper.controlBeginEdit(nullptr);
    helper.valueChanged(nullptr);
    helper.controlEndEdit(nullptr);
    EXPECT_TRUE(handler.edits().empty());

    // A value beyond the range is reported as the control holds it and stored limited.
    knob->setTag(static_cast<int32_t>(fineId));
    knob->setMax(2.f);
    knob->setValue(1.25f);
    helper.controlBeginEdit(knob);
    helper.valueChanged(knob);
    helper.controlEndEdit(knob);
    ASSERT_EQ(handler.performed.size(), 1u);
    EXPECT_EQ(handler.performed[0], 1.25);
    EXPECT_EQ(edit->getParamNormalized(fineId), 1.0);
    EXPECT_EQ(knob->getValue(), 1.0f);
}

struct ClickCase {
    const char* name;
    MouseButton button;
    double start; // the Offset value before the click
    std::vector<std::string> edits;
    double after;
};

class DoubleClick : public EditorTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(DoubleClick, OnlyTheLeftButtonResetsAndOnlyWhenNotAtDefault) {
    const auto& c = GetParam();
    handler.offersMenus = false;
    PluginEditor* editor = open(plugFrame);
    ASSERT_NE(editor, nullptr);
    edit->setParamNormalized(offsetId, c.start);
    handler.calls.clear();
    const CPoint p = centre(editor, offsetIndex);
    down(editor, p, c.button, 1);
    up(editor, p, c.button);
    handler.calls.clear();
    handler.performed.clear();
    down(editor, p, c.button, 2);
    up(editor, p, c.button);
    EXPECT_EQ(handler.edits(), c.edits);
    EXPECT_EQ(edit->getParamNormalized(offsetId), c.after);
    EXPECT_EQ(control(editor, offsetIndex)->getValue(), static_cast<float>(c.after));
}

INSTANTIATE_TEST_SUITE_P(
    Editor, DoubleClick,
    ::testing::Values(
        ClickCase{"LeftResets", MouseButton::Left, 0.75, {"begin 1", "perform 1", "end 1"}, 0.5},
        ClickCase{"RightDoesNot", MouseButton::Right, 0.75, {}, 0.75},
        ClickCase{"AtDefaultEditsNothing", MouseButton::Left, 0.5, {}, 0.5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorTest, BypassSwitchDoubleClickResetsToOff) {
    PluginEditor* editor = open(plugFrame);
    ASSERT_NE(editor, nullptr);
    edit->setParamNormalized(bypassId, 1.0);
    handler.calls.clear();
    const CPoint p = centre(editor, bypassIndex);
    down(editor, p, MouseButton::Left, 2);
    up(editor, p, MouseButton::Left);
    EXPECT_EQ(edit->getParamNormalized(bypassId), 0.0);
    EXPECT_EQ(handler.edits(), (std::vector<std::string>{"begin 0", "perform 0", "end 0"}));
}

TEST_F(EditorTest, WithoutAHandlerDragsStillMoveEveryEditor) {
    PluginEditor* first = open(plugFrame);
    PluginEditor* second = open(newFrame());
    ASSERT_TRUE(first && second);
    edit->setComponentHandler(nullptr);
    edit->setParamNormalized(gainId, 1.0);
    handler.calls.clear();
    dragUp(first, gainIndex, -60);
    EXPECT_TRUE(handler.calls.empty());
    EXPECT_NEAR(edit->getParamNormalized(gainId), 0.7, 1e-6);
    EXPECT_EQ(control(second, gainIndex)->getValue(),
              static_cast<float>(edit->getParamNormalized(gainId)));
}

// --- values from the host ------------------------------------------------------------------

TEST_F(EditorTest, HostValuesReachEveryOpenEditorAndOnlyTheChangedControlIsRedrawn) {
    PluginEditor* first = open(plugFrame);
    PluginEditor* second = open(newFrame());
    ASSERT_TRUE(first && second);
    first->getFrame()->clearInvalidRect();

    EXPECT_EQ(edit->setParamNormalized(fineId, 0.25), kResultOk);
    for (PluginEditor* e : {first, second})
        EXPECT_EQ(control(e, fineIndex)->getValue(), 0.25f);

    CRect knob = root(first)->getView(fineIndex)->getViewSize();
    knob.offset(root(first)->getViewSize().left, root(first)->getViewSize().top);
    const CRect& invalid = first->getFrame()->getInvalidRect();
    EXPECT_FALSE(invalid.isEmpty());
    EXPECT_LE(invalid.getWidth() * invalid.getHeight(), knob.getWidth() * knob.getHeight() * 1.1);
    EXPECT_TRUE(invalid.rectOverlap(knob));
}

TEST_F(EditorTest, ComponentStateMovesEveryControlOfEveryEditor) {
    PluginEditor* first = open(plugFrame);
    PluginEditor* second = open(newFrame());
    ASSERT_TRUE(first && second);
    // Version 2, then (id, value × 2^32 − 1) pairs.
    MemoryStream stream;
    IBStreamer writer(&stream, kLittleEndian);
    writer.writeInt32u(2);
    const uint32 values[] = {0xFFFFFFFFu, 0x40000000u, 0xC0000000u, 0u};
    for (uint32 id = 0; id < 4; ++id) {
        writer.writeInt32u(id);
        writer.writeInt32u(values[id]);
    }
    int64 pos = 0;
    stream.seek(0, IBStream::kIBSeekSet, &pos);
    ASSERT_EQ(edit->setComponentState(&stream), kResultOk);
    for (PluginEditor* e : {first, second}) {
        EXPECT_EQ(control(e, bypassIndex)->getValue(), 1.f);
        EXPECT_NEAR(control(e, offsetIndex)->getValue(), 0.25f, 1e-6);
        EXPECT_NEAR(control(e, fineIndex)->getValue(), 0.75f, 1e-6);
        EXPECT_EQ(control(e, gainIndex)->getValue(), 0.f);
    }
}

// --- the updater chain -----------------------------------------------------------------------

TEST_F(EditorTest, NewestEditorComesFirstAndDestroyingTheMiddleJoinsTheOthers) {
    PluginEditor* editors[3];
    for (auto& editor : editors)
        ASSERT_NE(editor = open(newFrame()), nullptr);
    EditorUpdater& head = controller->headUpdater;
    EXPECT_EQ(head.getNext(), static_cast<EditorUpdater*>(editors[2]));
    EXPECT_EQ(editors[2]->getNext(), static_cast<EditorUpdater*>(editors[1]));

    close(editors[1]);
    EXPECT_EQ(editors[2]->getNext(), static_cast<EditorUpdater*>(editors[0]));
    EXPECT_EQ(editors[0]->getPrev(), static_cast<EditorUpdater*>(editors[2]));
    edit->setParamNormalized(gainId, 0.125);
    EXPECT_EQ(control(editors[0], gainIndex)->getValue(), 0.125f);
    EXPECT_EQ(control(editors[2], gainIndex)->getValue(), 0.125f);
}

TEST_F(EditorTest, ReattachingBuildsAFreshTreeBoundToCurrentValues) {
    PluginEditor* editor = open(plugFrame);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(IdleUpdateHandler::getUserCount(), 1);

    EXPECT_EQ(editor->removed(), kResultOk);
    EXPECT_EQ(editor->getFrame(), nullptr);
    EXPECT_EQ(editor->getControl(offsetId), nullptr);
    EXPECT_EQ(IdleUpdateHandler::getUserCount(), 0);
    EXPECT_EQ(VSTGUI::RunLoop::getNbRunningTimers(), 0u);
    // Between the attachments refreshes skip this editor.
    EXPECT_EQ(edit->setParamNormalized(offsetId, 0.875), kResultOk);

    ASSERT_EQ(editor->attached(nullptr, kPlatformTypeOffscreen), kResultOk);
    ASSERT_NE(editor->getFrame(), nullptr);
    EXPECT_EQ(control(editor, offsetIndex)->getValue(), 0.875f);
    EXPECT_EQ(control(editor, offsetIndex)->getDefaultValue(), 0.5f);
    EXPECT_EQ(editor->getControl(offsetId), control(editor, offsetIndex));
    EXPECT_EQ(IdleUpdateHandler::getUserCount(), 1);
    // Attaching an attached view is refused; it would lose the open frame.
    EXPECT_EQ(editor->attached(nullptr, kPlatformTypeOffscreen), kResultFalse);
}

TEST_F(EditorTest, RemovedWithoutAttachedLeavesThePumpAlone) {
    PluginEditor* attachedEditor = open(plugFrame);
    PluginEditor* detached = open(newFrame(), false);
    ASSERT_TRUE(attachedEditor && detached);
    EXPECT_EQ(detached->removed(), kResultOk);
    EXPECT_EQ(IdleUpdateHandler::getUserCount(), 1);
}

TEST_F(EditorTest, DeferredUpdatesRunWhileAnEditorIsOpen) {
    // An FObject change deferred to the update handler reaches its dependent
    // only when the pump runs.
    struct Dependent : FObject {
        void PLUGIN_API update(FUnknown*, int32 message) override {
            if (message == kChanged) ++updates;
        }
        int updates = 0;
    };
    FObject source;
    Dependent dependent;
    UpdateHandler::instance()->addDependent(source.unknownCast(), &dependent);
    UpdateHandler::instance()->deferUpdates(source.unknownCast(), FObject::kChanged);
    VSTGUI::RunLoop::advance(100);
    EXPECT_EQ(dependent.updates, 0);

    ASSERT_NE(open(plugFrame), nullptr);
    VSTGUI::RunLoop::advance(34);
    EXPECT_EQ(dependent.updates, 1);
    UpdateHandler::instance()->removeDependent(source.unknownCast(), &dependent);
}

// --- sizes -----------------------------------------------------------------------------------

struct ConstraintCase {
    const char* name;
    float scale;
    ViewRect in, out;
};

class Constraint : public EditorTest, public ::testing::WithParamInterface<ConstraintCase> {};

TEST_P(Constraint, KeepsTheWindowBetweenTheLimits) {
    const auto& c = GetParam();
    PluginEditor* editor = open(plugFrame, false);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->setContentScaleFactor(c.scale), kResultTrue);
    ViewRect r = c.in;
    EXPECT_EQ(editor->checkSizeConstraint(&r), kResultTrue);
    EXPECT_EQ(r.left, c.out.left);
    EXPECT_EQ(r.top, c.out.top);
    EXPECT_EQ(r.right, c.out.right);
    EXPECT_EQ(r.bottom, c.out.bottom);
}

INSTANTIATE_TEST_SUITE_P(
    Editor, Constraint,
    ::testing::Values(
        ConstraintCase{"TooSmall", 1.f, ViewRect(0, 0, 50, 50), ViewRect(0, 0, 82, 143)},
        ConstraintCase{"TooLarge", 1.f, ViewRect(10, 20, 9000, 6000), ViewRect(10, 20, 7690, 4340)},
        ConstraintCase{"AnyShapeBetween", 1.f, ViewRect(0, 0, 300, 200), ViewRect(0, 0, 300, 200)},
        ConstraintCase{"Scale1_5Minimum", 1.5f, ViewRect(0, 0, 10, 10), ViewRect(0, 0, 123, 214)},
        // The largest window is an 8K screen in device pixels, at any scale.
        ConstraintCase{"Scale1_5Maximum", 1.5f, ViewRect(0, 0, 20000, 20000),
                       ViewRect(0, 0, 7680, 4320)},
        ConstraintCase{"Scale4Maximum", 4.f, ViewRect(0, 0, INT_MAX, INT_MAX),
                       ViewRect(0, 0, 7680, 4320)},
        ConstraintCase{"Scale0_5Maximum", 0.5f, ViewRect(0, 0, 20000, 20000),
                       ViewRect(0, 0, 3840, 2160)},
        ConstraintCase{"Scale2", 2.f, ViewRect(0, 0, 100, 100), ViewRect(0, 0, 164, 286)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorTest, ContentScaleAsksTheHostForAScaledWindowAndReportsUnscaled) {
    plugFrame.answerWithOnSize = true;
    PluginEditor* editor = open(plugFrame);
    ASSERT_NE(editor, nullptr);
    plugFrame.requests.clear();

    EXPECT_EQ(editor->setContentScaleFactor(2.f), kResultTrue);
    ASSERT_EQ(plugFrame.requests.size(), 1u);
    EXPECT_EQ(plugFrame.requests[0].getWidth(), 328);
    EXPECT_EQ(plugFrame.requests[0].getHeight(), 572);
    EXPECT_EQ(editor->getFrame()->getWidth(), 328);
    EXPECT_EQ(savedSize(), std::make_pair(164, 286));

    // The same factor again asks again, for the same size.
    EXPECT_EQ(editor->setContentScaleFactor(2.f), kResultTrue);
    ASSERT_EQ(plugFrame.requests.size(), 2u);
    EXPECT_EQ(plugFrame.requests[1].getWidth(), 328);
    EXPECT_EQ(plugFrame.requests[1].getHeight(), 572);

    ViewRect odd(0, 0, 329, 573);
    EXPECT_EQ(editor->onSize(&odd), kResultTrue);
    EXPECT_EQ(savedSize(), std::make_pair(164, 286));

    for (float bad : {0.f, -1.f, std::nanf("")})
        EXPECT_EQ(editor->setContentScaleFactor(bad), kInvalidArgument);
    EXPECT_EQ(editor->getScaleFactor(), 2.0);
}

// Whatever the host's window or the content scale, the frame (and the pixels
// a window system keeps for it) stays within an 8K screen: a window of the
// largest unscaled size at scale 4 once meant 30720 × 17280 pixels.
TEST_F(EditorTest, FrameStaysWithinAnEightKScreenAtAnyScale) {
    plugFrame.answerWithOnSize = true;
    storeSize(7680, 4320);
    PluginEditor* editor = open(plugFrame);
    ASSERT_NE(editor, nullptr);
    for (float scale : {2.f, 4.f}) {
        SCOPED_TRACE(scale);
        plugFrame.requests.clear();
        EXPECT_EQ(editor->setContentScaleFactor(scale), kResultTrue);
        ASSERT_EQ(plugFrame.requests.size(), 1u);
        EXPECT_EQ(plugFrame.requests[0].getWidth(), 7680);
        EXPECT_EQ(plugFrame.requests[0].getHeight(), 4320);
        ViewRect huge(0, 0, 7680 * int32(scale), 4320 * int32(scale));
        EXPECT_EQ(editor->onSize(&huge), kResultTrue);
        EXPECT_EQ(editor->getFrame()->getWidth(), 7680);
        EXPECT_EQ(editor->getFrame()->getHeight(), 4320);
    }
}

TEST_F(EditorTest, OnSizeAppliesAndReportsInEachCase) {
    PluginEditor* editor = open(plugFrame, false);
    ASSERT_NE(editor, nullptr);
    handler.calls.clear();

    // Before attached: stored in rect and reported; the frame opens at it.
    ViewRect early(0, 0, 250, 400);
    EXPECT_EQ(editor->onSize(&early), kResultTrue);
    EXPECT_EQ(savedSize(), std::make_pair(250, 400));
    EXPECT_EQ(handler.calls, std::vector<std::string>{"dirty 1"});
    ASSERT_EQ(editor->attached(nullptr, kPlatformTypeOffscreen), kResultOk);
    EXPECT_EQ(editor->getFrame()->getWidth(), 250);
    EXPECT_EQ(editor->getFrame()->getHeight(), 400);

    // The size the frame has already is reported again.
    storeSize(1, 1);
    ViewRect same(0, 0, 250, 400);
    EXPECT_EQ(editor->onSize(&same), kResultTrue);
    EXPECT_EQ(savedSize(), std::make_pair(250, 400));

    // Host resize.
    ViewRect larger(0, 0, 400, 700);
    EXPECT_EQ(editor->onSize(&larger), kResultTrue);
    EXPECT_EQ(editor->getFrame()->getWidth(), 400);
    EXPECT_EQ(savedSize(), std::make_pair(400, 700));
    EXPECT_EQ(editor->onSize(nullptr), kInvalidArgument);
}

struct CleanCase {
    const char* name;
    std::pair<int32, int32> stored; // 0 x 0: none
    float scale;
};

class CleanProject : public EditorTest, public ::testing::WithParamInterface<CleanCase> {};

// Hosts apply the editor's requests at once and set the content scale before
// and after attaching; only the user's resize changes the project.
TEST_P(CleanProject, OpeningAndReopeningAtTheStoredSizeLeaveTheProjectUnmodified) {
    const CleanCase& c = GetParam();
    if (c.stored.first > 0) storeSize(c.stored.first, c.stored.second);
    plugFrame.answerWithOnSize = true;
    for (int round = 0; round < 3; ++round) {
        PluginEditor* editor = open(plugFrame, false);
        ASSERT_NE(editor, nullptr);
        editor->setContentScaleFactor(c.scale);
        ASSERT_EQ(editor->attached(nullptr, kPlatformTypeOffscreen), kResultOk);
        editor->setContentScaleFactor(c.scale);
        ViewRect size;
        editor->getSize(&size);
        editor->onSize(&size);
        close(editor);
    }
    EXPECT_EQ(std::count(handler.calls.begin(), handler.calls.end(), "dirty 1"), 0);

    PluginEditor* editor = open(plugFrame, false);
    ASSERT_NE(editor, nullptr);
    editor->setContentScaleFactor(c.scale);
    ASSERT_EQ(editor->attached(nullptr, kPlatformTypeOffscreen), kResultOk);
    ViewRect larger;
    editor->getSize(&larger);
    larger.right += 40;
    larger.bottom += 20;
    ASSERT_EQ(editor->checkSizeConstraint(&larger), kResultTrue);
    EXPECT_EQ(editor->onSize(&larger), kResultTrue);
    EXPECT_EQ(handler.calls, std::vector<std::string>{"dirty 1"}) << "one user resize";
    close(editor);
    handler.calls.clear();
    editor = open(plugFrame, false);
    ASSERT_NE(editor, nullptr);
    editor->setContentScaleFactor(c.scale);
    ASSERT_EQ(editor->attached(nullptr, kPlatformTypeOffscreen), kResultOk);
    EXPECT_TRUE(handler.calls.empty()) << "reopened at the new size";
    // Within a pixel: the size is kept unscaled.
    ViewRect reopened;
    editor->getSize(&reopened);
    EXPECT_NEAR(reopened.getWidth(), larger.getWidth(), 1);
    EXPECT_NEAR(reopened.getHeight(), larger.getHeight(), 1);
}

INSTANTIATE_TEST_SUITE_P(Editor, CleanProject,
                         ::testing::Values(CleanCase{"NothingStored", {0, 0}, 1.f},
                                           CleanCase{"Stored", {300, 504}, 1.f},
                                           CleanCase{"StoredBelowTheMinimum", {50, 50}, 1.f},
                                           CleanCase{"StoredScale2", {300, 504}, 2.f},
                                           CleanCase{"StoredScale1_5", {300, 504}, 1.5f},
                                           CleanCase{"NothingStoredScale1_25", {0, 0}, 1.25f},
                                           CleanCase{"StoredScale1_75", {301, 503}, 1.75f},
                                           CleanCase{"NothingStoredScale2", {0, 0}, 2.f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorTest, HostAnsweringAnotherSizeIsRefused) {
    PluginEditor* editor = open(plugFrame);
    ASSERT_NE(editor, nullptr);
    plugFrame.answerWithOnSize = true;
    plugFrame.answerSize = ViewRect(0, 0, 300, 501);
    plugFrame.result = kResultFalse;
    const auto before = savedSize();

    EXPECT_FALSE(editor->getFrame()->setSize(300, 500));
    ASSERT_EQ(plugFrame.onSizeResults.size(), 1u);
    EXPECT_EQ(plugFrame.onSizeResults[0], kResultFalse);
    ViewRect rect;
    editor->getSize(&rect);
    EXPECT_EQ(rect.getWidth(), 164);
    EXPECT_EQ(rect.getHeight(), 286);
    EXPECT_EQ(editor->getFrame()->getWidth(), 164);
    EXPECT_EQ(savedSize(), before);
}

TEST_F(EditorTest, WithoutAHostFrameTheEditorKeepsItsSize) {
    PluginEditor* editor = open(plugFrame);
    ASSERT_NE(editor, nullptr);
    editor->setFrame(nullptr);
    EXPECT_FALSE(editor->getFrame()->setSize(200, 300));
    EXPECT_EQ(editor->getFrame()->getWidth(), 164);
}

// --- parameter finder and context menu -------------------------------------------------------

TEST_F(EditorTest, FindParameterNamesTheControlUnderThePoint) {
    PluginEditor* editor = open(plugFrame, false);
    ASSERT_NE(editor, nullptr);
    ParamID id = 99;
    EXPECT_EQ(editor->findParameter(80, 80, id), kResultFalse); // no frame yet
    ASSERT_EQ(editor->attached(nullptr, kPlatformTypeOffscreen), kResultOk);

    const struct {
        uint32_t index;
        ParamID id;
    } controls[] = {
        {offsetIndex, offsetId}, {fineIndex, fineId}, {gainIndex, gainId}, {bypassIndex, bypassId}};
    for (const auto& c : controls) {
        const CPoint p = centre(editor, c.index);
        id = 99;
        EXPECT_EQ(editor->findParameter(static_cast<int32>(p.x), static_cast<int32>(p.y), id),
                  kResultTrue);
        EXPECT_EQ(id, c.id);
    }
    const CPoint emblem = centre(editor, emblemIndex);
    EXPECT_EQ(editor->findParameter(static_cast<int32>(emblem.x), static_cast<int32>(emblem.y), id),
              kResultFalse);
    EXPECT_EQ(editor->findParameter(-5, 1000, id), kResultFalse);

    IPtr<IParameterFinder> finder;
    EXPECT_EQ(editor->queryInterface(IParameterFinder::iid, reinterpret_cast<void**>(&finder)),
              kResultOk);
    EXPECT_NE(finder, nullptr);
    finder = owned(finder.take()); // the reference queryInterface added
}

TEST_F(EditorTest, RightClickAsksForTheHostMenuWithTheParameterUnderTheMouse) {
    PluginEditor* editor = open(plugFrame);
    ASSERT_NE(editor, nullptr);
    handler.calls.clear();
    const CPoint knob = centre(editor, fineIndex);
    down(editor, knob, MouseButton::Right);
    const CPoint emblem = centre(editor, emblemIndex);
    down(editor, emblem, MouseButton::Right);
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"menu 2", "menu none"}));
    ASSERT_EQ(handler.menu.popups.size(), 2u);
    EXPECT_EQ(handler.menu.popups[0].x, static_cast<UCoord>(knob.x));
    EXPECT_EQ(handler.menu.popups[0].y, static_cast<UCoord>(knob.y));
    EXPECT_EQ(handler.menuViews[0], static_cast<IPlugView*>(editor));
    EXPECT_EQ(handler.menu.refs, 1u); // every menu handed out was released

    // Right with another button held is no context click.
    VSTGUI::MouseEventButtonState both(MouseButton::Right);
    both.add(MouseButton::Left);
    VSTGUI::MouseDownEvent chord(knob, both);
    editor->getFrame()->dispatchEvent(chord);
    EXPECT_EQ(handler.calls.size(), 2u);
}

TEST_F(EditorTest, WithoutAMenuTheRightClickFallsThroughToTheViews) {
    handler.returnsMenu = false;
    PluginEditor* editor = open(plugFrame);
    ASSERT_NE(editor, nullptr);
    VSTGUI::MouseDownEvent event(centre(editor, offsetIndex), MouseButton::Right);
    editor->getFrame()->dispatchEvent(event);
    EXPECT_EQ(handler.calls.back(), "menu 1");
    EXPECT_TRUE(handler.menu.popups.empty());

    handler.offersMenus = false;
    handler.calls.clear();
    VSTGUI::MouseDownEvent again(centre(editor, offsetIndex), MouseButton::Right);
    editor->getFrame()->dispatchEvent(again);
    EXPECT_TRUE(handler.calls.empty());
}

struct MenuHostCase {
    const char* name;
    uint32 handedOver; // references the menu comes with
};

class MenuHost : public EditorTest, public ::testing::WithParamInterface<MenuHostCase> {};

// Correct hosts hand the menu over with one reference; hosts built on JUCE
// up to 7.0.9 with none, and delete it in popup unless someone holds it.
// Either way each menu is shown, then deleted once, and none is left over.
TEST_P(MenuHost, EveryMenuIsShownAndThenDeletedOnce) {
    tidewell::testing::MenuRecord record;
    handler.makeMenu = [&] {
        return new tidewell::testing::HeapMenu(record, GetParam().handedOver);
    };
    PluginEditor* editor = open(plugFrame);
    ASSERT_NE(editor, nullptr);
    for (uint32_t index : {offsetIndex, bypassIndex, emblemIndex})
        down(editor, centre(editor, index), MouseButton::Right);
    EXPECT_EQ(record.popups, 3);
    EXPECT_EQ(record.deletedInPopup, 0);
    EXPECT_EQ(record.alive, 0);

    // Outside event handling the menu cannot wait for the click to end: it
    // is dropped unshown, not kept.
    VSTGUI::MouseDownEvent click(centre(editor, fineIndex), MouseButton::Right);
    editor->onMouseEvent(click, editor->getFrame());
    EXPECT_EQ(handler.calls.back(), "menu 2");
    EXPECT_EQ(record.popups, 3);
    EXPECT_EQ(record.alive, 0);
}

INSTANTIATE_TEST_SUITE_P(Editor, MenuHost,
                         ::testing::Values(MenuHostCase{"Correct", 1}, MenuHostCase{"Juce709", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- host calls ------------------------------------------------------------------------------

TEST_F(EditorTest, PlatformTypesAndKnobMode) {
    PluginEditor* editor = open(plugFrame, false);
    ASSERT_NE(editor, nullptr);
    // Types of other systems: no window could be opened for them.
    EXPECT_EQ(editor->isPlatformTypeSupported(kPlatformTypeNSView), kResultFalse);
    EXPECT_EQ(editor->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);
    EXPECT_EQ(editor->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ(editor->isPlatformTypeSupported("WaylandSurfaceID"), kResultFalse);
    // An X11 window needs the host's run loop, which this host does not offer.
    EXPECT_EQ(editor->attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_EQ(editor->getFrame(), nullptr);
    EXPECT_EQ(editor->attached(nullptr, "WaylandSurfaceID"), kResultFalse);
    EXPECT_EQ(editor->getFrame(), nullptr);

    static_cast<IEditController2*>(controller)->setKnobMode(kCircularMode);
    EXPECT_EQ(editor->getKnobMode(), VSTGUI::kLinearMode);
    EXPECT_EQ(editor->canResize(), kResultTrue);
}

TEST_F(EditorTest, WheelAndKeysReachTheViewsOnlyWithAFrame) {
    PluginEditor* editor = open(plugFrame, false);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->onWheel(1.f), kResultFalse);
    EXPECT_EQ(editor->onKeyDown('a', 0, 0), kResultFalse);
    ASSERT_EQ(editor->attached(nullptr, kPlatformTypeOffscreen), kResultOk);

    // The wheel acts where the mouse last was: over the Gain knob.
    edit->setParamNormalized(gainId, 1.0);
    move(editor, centre(editor, gainIndex), MouseButton::None);
    handler.calls.clear();
    EXPECT_EQ(editor->onWheel(-1.f), kResultTrue);
    EXPECT_LT(edit->getParamNormalized(gainId), 1.0);
    EXPECT_EQ(handler.edits().front(), "begin 3");
    // Over no control nothing takes it.
    move(editor, CPoint(1, 1), MouseButton::None);
    EXPECT_EQ(editor->onWheel(1.f), kResultFalse);
}

TEST_F(EditorTest, EditorOutlivingTheHandlerAndTheControllerHandlerIsSafe) {
    PluginEditor* editor = open(plugFrame);
    ASSERT_NE(editor, nullptr);
    edit->setComponentHandler(nullptr);
    dragUp(editor, offsetIndex, 10);
    close(editor);
    EXPECT_EQ(controller->headUpdater.getNext(), nullptr);
}

// Some hosts release the controller before the last view: the editor lives
// on without reaching back into it.
TEST(EditorLifetime, ViewReleasedAfterItsControllerIsSafe) {
    auto* edit = static_cast<IEditController*>(PluginController::createInstance(nullptr));
    HostHandler handler;
    HostPlugFrame plugFrame;
    edit->setComponentHandler(&handler);
    IPlugView* view = edit->createView(ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    view->setFrame(&plugFrame);
    ASSERT_EQ(view->attached(nullptr, kPlatformTypeOffscreen), kResultOk);
    auto* editor = static_cast<PluginEditor*>(view);
    edit->setComponentHandler(nullptr);
    edit->release();

    // A drag and a resize now reach nobody, and nothing breaks.
    CRect knob = editor->getFrame()
                     ->getView(rootIndex)
                     ->asViewContainer()
                     ->getView(offsetIndex)
                     ->getViewSize();
    knob.offset(0, editor->getFrame()->getView(rootIndex)->getViewSize().top);
    const CPoint p = knob.getCenter();
    VSTGUI::MouseDownEvent down(p, MouseButton::Left);
    editor->getFrame()->dispatchEvent(down);
    VSTGUI::MouseMoveEvent move(CPoint(p.x, p.y - 20), MouseButton::Left);
    editor->getFrame()->dispatchEvent(move);
    VSTGUI::MouseUpEvent up(CPoint(p.x, p.y - 20), MouseButton::Left);
    editor->getFrame()->dispatchEvent(up);
    ViewRect larger(0, 0, 300, 504);
    EXPECT_EQ(view->onSize(&larger), kResultTrue);
    EXPECT_TRUE(handler.calls.empty());
    view->removed();
    view->release();
    EXPECT_EQ(IdleUpdateHandler::getUserCount(), 0);
}

} // namespace
