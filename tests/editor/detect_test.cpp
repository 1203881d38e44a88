// The Detect button and status line driven as a host drives the editor: the
// controller creates the view, the host clicks it through the frame and hands
// the controller the processor's reports with setParamNormalized.
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "controller/plugin_controller.h"
#include "editor/editor_fixture.h"
#include "editor/editor_host.h"
#include "editor/plugin_editor.h"
#include "fx/detect.h"
#include "support/host_objects.h"
#include "ui/detect_button.h"
#include "ui/status_line.h"
#include "vstgui/lib/events.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using fxparams::detect_report;
using fxparams::detect_state;
using tidewell::DetectButton;
using tidewell::DetectStatus;
using tidewell::StatusLine;
using tidewell::testing::HostHandler;
using tidewell::testing::HostPlugFrame;
using VSTGUI::CPoint;
using VSTGUI::MouseButton;

namespace {

const fxparams::detect_ids ids = fxparams::detect_layout();

template <class View> View* find(PluginEditor* editor) {
    auto* root = editor->getFrame()->getView(1)->asViewContainer();
    for (uint32_t i = 0; i < root->getNbViews(); ++i)
        if (auto* view = dynamic_cast<View*>(root->getView(i))) return view;
    return nullptr;
}

class DetectEditorTest : public tidewell::testing::EditorFixture {
protected:
    PluginEditor* open() { return EditorFixture::open(frames.emplace_back()); }

    // A click on the button, in frame coordinates, as the window system delivers it.
    static void click(PluginEditor* editor, MouseButton button = MouseButton::Left,
                      uint32_t clicks = 1) {
        DetectButton* detect = find<DetectButton>(editor);
        ASSERT_NE(detect, nullptr);
        CPoint where = detect->getViewSize().getCenter();
        detect->localToFrame(where);
        VSTGUI::MouseDownEvent down(where, button);
        down.clickCount = clicks;
        editor->getFrame()->dispatchEvent(down);
        VSTGUI::MouseUpEvent up(where, button);
        editor->getFrame()->dispatchEvent(up);
    }

    // The processor's reports, as the host hands them to the controller.
    void report(detect_report r, double plain) {
        edit->setParamNormalized(ids.report(r), fxparams::report_normalized(r, plain));
    }
    void report(detect_state s) { report(detect_report::state, static_cast<double>(s)); }

    std::vector<std::string> detectEdits() const {
        const std::string id = std::to_string(ids.switch_id);
        return {"begin " + id, "perform " + id, "end " + id};
    }

    // They outlive the views that hold them.
    std::list<HostPlugFrame> frames;
};

// Each press is one gesture writing the opposite of the value the controller
// holds, so that it crosses 0.5 both when the processor has set the switch
// back (VST 3) and when nothing has (a host that keeps the value).
TEST_F(DetectEditorTest, EachPressIsOneGestureWritingTheOppositeValue) {
    PluginEditor* first = open();
    PluginEditor* second = open();
    ASSERT_TRUE(first && second);
    // The switch's value the controller is given before the press (none: as
    // the last press left it), the editor pressed, the value the press writes.
    const struct {
        const char* what;
        double given;
        PluginEditor* editor;
        double written;
    } presses[] = {
        {"from the default", -1.0, first, 1.0},
        {"while the switch is on", -1.0, first, 0.0},
        {"in the other editor", -1.0, second, 1.0},
        {"after the processor set it back", 0.0, first, 1.0},
        {"after the host moved it on", 0.7, second, 0.0},
    };
    for (const auto& p : presses) {
        SCOPED_TRACE(p.what);
        if (p.given >= 0.0) edit->setParamNormalized(ids.switch_id, p.given);
        handler.calls.clear();
        handler.performed.clear();
        click(p.editor);
        EXPECT_EQ(handler.edits(), detectEdits());
        ASSERT_EQ(handler.performed.size(), 1u);
        EXPECT_EQ(handler.performed[0], p.written);
        EXPECT_EQ(edit->getParamNormalized(ids.switch_id), p.written);
        // Every open editor's button holds the value the next press turns.
        for (PluginEditor* e : {first, second})
            EXPECT_EQ(find<DetectButton>(e)->getValue(), static_cast<float>(p.written));
    }
}

TEST_F(DetectEditorTest, ADoubleClickIsTwoPressesAndOtherButtonsPressNothing) {
    PluginEditor* editor = open();
    ASSERT_NE(editor, nullptr);
    handler.calls.clear();
    handler.performed.clear();
    click(editor, MouseButton::Left, 1);
    click(editor, MouseButton::Left, 2);
    EXPECT_EQ(handler.performed, (std::vector<double>{1.0, 0.0}));
    handler.calls.clear();
    click(editor, MouseButton::Middle);
    // A right click asks for the host's menu of the Detect parameter instead.
    click(editor, MouseButton::Right);
    EXPECT_EQ(handler.edits(), (std::vector<std::string>{"menu " + std::to_string(ids.switch_id)}));
    EXPECT_EQ(edit->getParamNormalized(ids.switch_id), 0.0);
}

// The light and the status line follow the reports the host delivers, in
// every open editor, and an editor opened later starts from them.
TEST_F(DetectEditorTest, TheLightAndTheStatusLineFollowTheReports) {
    PluginEditor* first = open();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(find<DetectButton>(first)->isLit());
    EXPECT_EQ(find<StatusLine>(first)->getStatus(), DetectStatus{});

    const struct {
        detect_state state;
        bool lit;
    } states[] = {
        {detect_state::listening, true},     {detect_state::analysing, true},
        {detect_state::found, false},        {detect_state::cancelled, false},
        {detect_state::no_sidechain, false}, {detect_state::beyond_range, false},
        {detect_state::silent_track, false}, {detect_state::idle, false},
    };
    for (const auto& s : states) {
        SCOPED_TRACE(fxparams::detect_state_names[static_cast<std::size_t>(s.state)]);
        report(s.state);
        EXPECT_EQ(find<DetectButton>(first)->isLit(), s.lit);
    }

    PluginEditor* second = open();
    ASSERT_NE(second, nullptr);
    report(detect_report::progress, 42.5);
    report(detect_state::listening);
    for (PluginEditor* e : {first, second}) {
        EXPECT_TRUE(find<DetectButton>(e)->isLit());
        EXPECT_EQ(find<StatusLine>(e)->getStatus().first, "LISTENING 42%");
    }

    report(detect_report::offset, 5.0104);
    report(detect_report::samples, 240);
    report(detect_report::polarity, 1);
    report(detect_report::match, 0.934);
    report(detect_state::found);
    const DetectStatus found{"+5.010 MS  +240 SMP", "INVERTED  MATCH 0.93"};
    EXPECT_EQ(find<StatusLine>(second)->getStatus(), found);

    // A fresh tree is bound again: the removed one's views are never reached.
    close(first);
    PluginEditor* third = open();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(find<StatusLine>(third)->getStatus(), found);
    EXPECT_FALSE(find<DetectButton>(third)->isLit());
    report(detect_state::cancelled);
    EXPECT_EQ(find<StatusLine>(third)->getStatus().first, "CANCELLED");
    EXPECT_EQ(find<StatusLine>(second)->getStatus().first, "CANCELLED");
}

// Only the status line's own rectangle is redrawn when its text changes, and
// nothing when a report changes without changing the text.
TEST_F(DetectEditorTest, AReportRedrawsTheStatusLineOnlyWhenItsTextChanges) {
    PluginEditor* editor = open();
    ASSERT_NE(editor, nullptr);
    StatusLine* status = find<StatusLine>(editor);
    report(detect_report::progress, 10.2);
    report(detect_state::listening);
    VSTGUI::CFrame* frame = editor->getFrame();
    frame->clearInvalidRect();
    report(detect_report::progress, 10.9);
    EXPECT_TRUE(frame->getInvalidRect().isEmpty());

    report(detect_report::progress, 11.0);
    EXPECT_EQ(status->getStatus().first, "LISTENING 11%");
    CPoint topLeft = status->getViewSize().getTopLeft();
    CPoint bottomRight = status->getViewSize().getBottomRight();
    status->localToFrame(topLeft);
    status->localToFrame(bottomRight);
    const VSTGUI::CRect own(topLeft, bottomRight - topLeft);
    const VSTGUI::CRect& invalid = frame->getInvalidRect();
    EXPECT_TRUE(invalid.rectOverlap(own));
    EXPECT_LE(invalid.getWidth() * invalid.getHeight(), own.getWidth() * own.getHeight() * 1.1);
}

} // namespace
