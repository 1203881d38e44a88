// The editor's answers to hosts that do what hosts should not, or what only a
// few do: a content scale set again and again or far outside any display's,
// resize requests refused, window types this build cannot open, rectangles
// that overflow, and a controller released while its editor still runs.
// Every answer must be one the host can trust: a success means it happened.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/source/fstreamer.h"
#include "controller/plugin_controller.h"
#include "editor/editor_host.h"
#include "editor/idle_update_handler.h"
#include "editor/plugin_editor.h"
#include "public.sdk/source/common/memorystream.h"
#include "support/host_objects.h"
#include "vstgui/lib/controls/ccontrol.h"
#include "vstgui/lib/events.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using tidewell::testing::HostHandler;
using tidewell::testing::HostPlugFrame;
using VSTGUI::CPoint;
using VSTGUI::CRect;
using VSTGUI::MouseButton;

namespace {

constexpr ParamID offsetId = 1;

std::string sizeText(int32 w, int32 h) {
    return std::to_string(w) + "x" + std::to_string(h);
}

// The editor's frame size as text, "none" without a frame.
std::string frameSize(PluginEditor* editor) {
    if (!editor->getFrame()) return "none";
    return sizeText(static_cast<int32>(editor->getFrame()->getWidth()),
                    static_cast<int32>(editor->getFrame()->getHeight()));
}

std::string viewSize(IPlugView* view) {
    ViewRect r;
    view->getSize(&r);
    return sizeText(r.getWidth(), r.getHeight());
}

// The centre of the Offset knob, in frame coordinates.
CPoint offsetKnob(PluginEditor* editor) {
    auto* root = editor->getFrame()->getView(1)->asViewContainer();
    CRect r = root->getView(2)->getViewSize();
    r.offset(root->getViewSize().left, root->getViewSize().top);
    return r.getCenter();
}

// A left-button drag upwards over the Offset knob, in `steps` moves of 10 pixels.
void dragOffset(PluginEditor* editor, int steps) {
    const CPoint p = offsetKnob(editor);
    VSTGUI::MouseDownEvent down(p, MouseButton::Left);
    editor->getFrame()->dispatchEvent(down);
    for (int i = 1; i <= steps; ++i) {
        VSTGUI::MouseMoveEvent move(CPoint(p.x, p.y - 10. * i), MouseButton::Left);
        editor->getFrame()->dispatchEvent(move);
    }
    VSTGUI::MouseUpEvent up(CPoint(p.x, p.y - 10. * steps), MouseButton::Left);
    editor->getFrame()->dispatchEvent(up);
}

class HostileHost : public ::testing::Test {
protected:
    void SetUp() override {
        edit = static_cast<IEditController*>(PluginController::createInstance(nullptr));
        ASSERT_NE(edit, nullptr);
        ASSERT_EQ(edit->initialize(&hostApp), kResultOk);
        edit->setComponentHandler(&handler);
    }
    void TearDown() override {
        if (view) {
            view->removed();
            view->release();
        }
        if (edit) {
            edit->setComponentHandler(nullptr);
            edit->terminate();
            edit->release();
        }
        EXPECT_EQ(IdleUpdateHandler::getUserCount(), 0);
    }

    // createView and setFrame, as a host opens an editor window; the size the
    // controller restores first when given.
    PluginEditor* create(int32 storedWidth = 0, int32 storedHeight = 0) {
        if (storedWidth > 0) storeSize(storedWidth, storedHeight);
        view = edit->createView(ViewType::kEditor);
        if (view) view->setFrame(&plugFrame);
        return static_cast<PluginEditor*>(view);
    }
    PluginEditor* open(int32 storedWidth = 0, int32 storedHeight = 0) {
        PluginEditor* editor = create(storedWidth, storedHeight);
        if (!editor || editor->attached(nullptr, kPlatformTypeOffscreen) != kResultOk)
            return nullptr;
        return editor;
    }
    // The host terminates and releases the controller; the view stays.
    void releaseController() {
        edit->setComponentHandler(nullptr);
        edit->terminate();
        edit->release();
        edit = nullptr;
    }

    // The size the controller saves with the project, as text ("none" when empty).
    std::string savedSize() {
        tresult answer = kResultFalse;
        const auto size = tidewell::testing::savedEditorSize(edit, answer);
        EXPECT_EQ(answer, kResultOk);
        return size ? sizeText(size->first, size->second) : "none";
    }
    void storeSize(int32 w, int32 h) {
        ASSERT_EQ(tidewell::testing::restoreEditorSize(edit, w, h), kResultOk);
    }

    tidewell::testing::HostApplication hostApp;
    HostHandler handler;
    HostPlugFrame plugFrame;
    IEditController* edit = nullptr;
    IPlugView* view = nullptr;
};

// --- content scale -----------------------------------------------------------------------------

// Every factor from 0.5 to 8 in steps of 0.01 (the range accepted), set again
// and again by a host that applies each request: the window follows the factor
// from the stored size, never from its last scaled size, so repeats change
// nothing and the size saved with the project stays what the user made it.
TEST_F(HostileHost, RepeatingAContentScaleChangesNothing) {
    for (const auto& [w, h] : {std::pair{164, 286}, std::pair{300, 504}, std::pair{83, 151}}) {
        SCOPED_TRACE(sizeText(w, h));
        plugFrame.answerWithOnSize = false;
        PluginEditor* editor = open(w, h);
        ASSERT_NE(editor, nullptr);
        plugFrame.answerWithOnSize = true;
        std::vector<std::string> faults;
        for (int percent = 50; percent <= 800; ++percent) {
            const float factor = static_cast<float>(percent / 100.);
            std::string first;
            for (int repeat = 0; repeat < 4; ++repeat) {
                plugFrame.requests.clear();
                if (editor->setContentScaleFactor(factor) != kResultTrue ||
                    plugFrame.requests.size() != 1u) {
                    faults.push_back(std::to_string(factor) + ": refused or no request");
                    break;
                }
                const ViewRect& asked = plugFrame.requests[0];
                const std::string now = sizeText(asked.getWidth(), asked.getHeight()) + " " +
                                        frameSize(editor) + " " + viewSize(editor) + " " +
                                        savedSize();
                if (repeat == 0) {
                    first = now;
                    // Never less than the scaled size, and less than a pixel more.
                    const double sw = w * static_cast<double>(factor);
                    const double sh = h * static_cast<double>(factor);
                    if (asked.getWidth() < std::floor(sw) || asked.getWidth() >= sw + 1. ||
                        asked.getHeight() < std::floor(sh) || asked.getHeight() >= sh + 1.)
                        faults.push_back(std::to_string(factor) + ": asked for " + now);
                }
                if (now != first || savedSize() != sizeText(w, h))
                    faults.push_back(std::to_string(factor) + " repeat " + std::to_string(repeat) +
                                     ": " + now + " after " + first);
            }
        }
        EXPECT_TRUE(faults.empty()) << faults.size() << " faults, first: " << faults.front();
        ASSERT_EQ(editor->setContentScaleFactor(1.f), kResultTrue);
        EXPECT_EQ(frameSize(editor), sizeText(w, h));
        EXPECT_EQ(savedSize(), sizeText(w, h));
        view->removed();
        view->release();
        view = nullptr;
    }
}

// Factors no display uses are refused and leave everything as it was: the
// factor, the window, the size saved with the project. The accepted range is
// 0.5 to 8, both ends included.
TEST_F(HostileHost, ContentScaleOutsideWhatDisplaysUseIsRefused) {
    plugFrame.answerWithOnSize = true;
    PluginEditor* editor = open(164, 286);
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->setContentScaleFactor(2.f), kResultTrue);
    ASSERT_EQ(frameSize(editor), "328x572");
    const float absurd[] = {0.f,
                            -1.f,
                            -0.f,
                            1e-30f,
                            0.49f,
                            8.01f,
                            100.f,
                            3e38f,
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    plugFrame.requests.clear();
    for (float factor : absurd) {
        SCOPED_TRACE(factor);
        EXPECT_EQ(editor->setContentScaleFactor(factor), kInvalidArgument);
        EXPECT_EQ(editor->getScaleFactor(), 2.0);
        EXPECT_EQ(frameSize(editor), "328x572");
        EXPECT_EQ(viewSize(editor), "328x572");
        EXPECT_EQ(savedSize(), "164x286");
    }
    EXPECT_TRUE(plugFrame.requests.empty());

    // The ends of the range.
    const struct {
        float factor;
        const char* size;
    } ends[] = {{0.5f, "82x143"}, {8.f, "1312x2288"}, {1.f, "164x286"}};
    for (const auto& e : ends) {
        SCOPED_TRACE(e.factor);
        EXPECT_EQ(editor->setContentScaleFactor(e.factor), kResultTrue);
        EXPECT_EQ(frameSize(editor), e.size);
        EXPECT_EQ(savedSize(), "164x286");
    }
}

// A host that sets the factor before it attaches: one request at attach, for
// the scaled stored size; detached and attached again, the window keeps it.
TEST_F(HostileHost, ScaleBeforeAttachAndReattachScaleTheStoredSizeOnce) {
    plugFrame.answerWithOnSize = true;
    PluginEditor* editor = create(164, 286);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->setContentScaleFactor(1e-30f), kInvalidArgument);
    ASSERT_EQ(editor->setContentScaleFactor(2.f), kResultTrue);
    ASSERT_EQ(editor->attached(nullptr, kPlatformTypeOffscreen), kResultOk);
    EXPECT_EQ(frameSize(editor), "328x572");
    for (int cycle = 0; cycle < 3; ++cycle) {
        ASSERT_EQ(editor->removed(), kResultOk);
        ASSERT_EQ(editor->attached(nullptr, kPlatformTypeOffscreen), kResultOk);
        EXPECT_EQ(frameSize(editor), "328x572") << cycle;
        EXPECT_EQ(viewSize(editor), "328x572") << cycle;
        EXPECT_EQ(savedSize(), "164x286") << cycle;
    }
}

// --- hosts that refuse to resize -------------------------------------------------------------

// The host built its window from getSize and refuses every request (with
// either answer): the editor draws at the size the host has, whatever it
// asks for, and nothing is saved that was never applied.
TEST_F(HostileHost, HostRefusingResizeKeepsTheEditorAtTheHostsSize) {
    for (tresult refusal : {kResultFalse, kNotImplemented}) {
        SCOPED_TRACE(refusal);
        PluginEditor* editor = create();
        ASSERT_NE(editor, nullptr);
        plugFrame.result = refusal;
        plugFrame.answerWithOnSize = false;
        const std::string hostSize = viewSize(editor);
        ASSERT_EQ(hostSize, "164x286");
        ASSERT_EQ(editor->attached(nullptr, kPlatformTypeOffscreen), kResultOk);
        EXPECT_EQ(frameSize(editor), hostSize);
        EXPECT_EQ(viewSize(editor), hostSize);
        for (float factor : {2.f, 0.5f, 2.f}) {
            EXPECT_EQ(editor->setContentScaleFactor(factor), kResultTrue);
            EXPECT_EQ(frameSize(editor), hostSize) << factor;
            EXPECT_EQ(viewSize(editor), hostSize) << factor;
        }
        // Pixels for the size the host has.
        std::vector<uint32_t> pixels(164 * 286);
        EXPECT_EQ(editor->drawSnapshot(pixels.data(), 164, 286, 164 * 4), kResultTrue);
        EXPECT_EQ(savedSize(), "none");
        view->removed();
        view->release();
        view = nullptr;
        plugFrame = HostPlugFrame();
    }
}

// --- window types ----------------------------------------------------------------------------

// Only the window types this build can open are accepted, exactly as spelt:
// an X11 window to embed in, and the off-screen type of the project's tools.
// Anything else is refused by both calls, and no frame is made.
TEST_F(HostileHost, OnlyWindowTypesThisBuildOpensAreAccepted) {
    PluginEditor* editor = create();
    ASSERT_NE(editor, nullptr);
    int parentWindow = 0; // never dereferenced: refused before any use
    const char* refused[] = {"",
                             "garbage",
                             kPlatformTypeHWND,
                             kPlatformTypeNSView,
                             kPlatformTypeHIView,
                             kPlatformTypeUIView,
                             "WaylandSurfaceID",
                             "x11embedwindowid",
                             "X11EmbedWindowID ",
                             " X11EmbedWindowID",
                             "tidewelloffscreen",
                             "TidewellOffscreen "};
    for (const char* type : refused) {
        SCOPED_TRACE(std::string("\"") + type + "\"");
        EXPECT_EQ(editor->isPlatformTypeSupported(type), kResultFalse);
        EXPECT_EQ(editor->attached(&parentWindow, type), kResultFalse);
        EXPECT_EQ(editor->attached(nullptr, type), kResultFalse);
        EXPECT_EQ(editor->getFrame(), nullptr);
    }
    EXPECT_EQ(editor->isPlatformTypeSupported(nullptr), kInvalidArgument);
    EXPECT_EQ(editor->attached(&parentWindow, nullptr), kResultFalse);
    EXPECT_EQ(editor->getFrame(), nullptr);

    EXPECT_EQ(editor->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    // An X11 window needs a window to embed in (and the host's run loop).
    EXPECT_EQ(editor->attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_EQ(editor->getFrame(), nullptr);
    EXPECT_EQ(IdleUpdateHandler::getUserCount(), 0);

    EXPECT_EQ(editor->isPlatformTypeSupported(kPlatformTypeOffscreen), kResultTrue);
    EXPECT_EQ(editor->attached(nullptr, kPlatformTypeOffscreen), kResultOk);
    EXPECT_NE(editor->getFrame(), nullptr);
}

// --- hostile rectangles ----------------------------------------------------------------------

// Rectangles whose width or height is empty, inverted or beyond 32 bits are
// refused, attached or not, and change nothing; sizes are computed without
// overflow (UndefinedBehaviorSanitizer checks that in the sanitizer build).
TEST_F(HostileHost, EmptyInvertedAndOverflowingRectanglesAreRefused) {
    const ViewRect hostile[] = {
        ViewRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX),
        ViewRect(0, 0, 0, 0),
        ViewRect(10, 10, 10, 300),
        ViewRect(0, 0, 300, -1),
        ViewRect(10, 10, 5, 20),
        ViewRect(INT_MAX, INT_MAX, INT_MIN, INT_MIN),
        ViewRect(-1, 0, INT_MAX, 100),
        ViewRect(0, INT_MIN, 100, 1),
    };
    PluginEditor* editor = create();
    ASSERT_NE(editor, nullptr);
    for (bool attachedNow : {false, true}) {
        if (attachedNow) {
            ASSERT_EQ(editor->attached(nullptr, kPlatformTypeOffscreen), kResultOk);
        }
        const std::string before = viewSize(editor), frameBefore = frameSize(editor);
        const std::string saved = savedSize();
        for (const ViewRect& r : hostile) {
            SCOPED_TRACE(std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                         std::to_string(r.right) + "," + std::to_string(r.bottom));
            ViewRect copy = r;
            EXPECT_EQ(editor->onSize(&copy), kInvalidArgument);
            EXPECT_EQ(viewSize(editor), before);
            EXPECT_EQ(frameSize(editor), frameBefore);
            EXPECT_EQ(savedSize(), saved);
        }
    }
    // The size constraint turns any of them into a window between the limits.
    for (const ViewRect& r : hostile) {
        ViewRect copy = r;
        ASSERT_EQ(editor->checkSizeConstraint(&copy), kResultTrue);
        const int64 w = int64(copy.right) - copy.left, h = int64(copy.bottom) - copy.top;
        EXPECT_GE(w, 82);
        EXPECT_LE(w, 7680);
        EXPECT_GE(h, 143);
        EXPECT_LE(h, 4320);
    }
    // The largest rectangle there is, at the smallest scale: accepted, and
    // the unscaled size saved with the project saturates.
    ASSERT_EQ(editor->setContentScaleFactor(0.5f), kResultTrue);
    ViewRect largest(0, 0, INT_MAX, INT_MAX);
    EXPECT_EQ(editor->onSize(&largest), kResultTrue);
    EXPECT_EQ(savedSize(), sizeText(INT_MAX, INT_MAX));
}

// --- the controller goes away ----------------------------------------------------------------

// A host that terminates and releases the controller while it handles an
// edit: the drag goes on without reaching anybody.
TEST_F(HostileHost, ControllerReleasedInsidePerformEditIsSafe) {
    struct ReleasingHandler final : IComponentHandler {
        tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
            QUERY_INTERFACE(iid, obj, FUnknown::iid, IComponentHandler)
            QUERY_INTERFACE(iid, obj, IComponentHandler::iid, IComponentHandler)
            *obj = nullptr;
            return kNoInterface;
        }
        uint32 PLUGIN_API addRef() override { return 2; }
        uint32 PLUGIN_API release() override { return 1; }
        tresult PLUGIN_API beginEdit(ParamID) override { return kResultOk; }
        tresult PLUGIN_API performEdit(ParamID, ParamValue) override {
            ++performs;
            if (auto release = std::exchange(releaseHost, nullptr)) release();
            return kResultOk;
        }
        tresult PLUGIN_API endEdit(ParamID) override { return kResultOk; }
        tresult PLUGIN_API restartComponent(int32) override { return kResultOk; }
        std::function<void()> releaseHost;
        int performs = 0;
    } releasing;
    releasing.releaseHost = [this] { releaseController(); };
    PluginEditor* editor = open();
    ASSERT_NE(editor, nullptr);
    edit->setComponentHandler(&releasing);
    dragOffset(editor, 4);
    EXPECT_EQ(edit, nullptr);
    EXPECT_EQ(releasing.performs, 1);
    ViewRect larger(0, 0, 300, 504);
    EXPECT_EQ(view->onSize(&larger), kResultTrue);
}

// A view attached after its controller is gone opens, shows its panel and
// reports nothing.
TEST_F(HostileHost, ViewAttachedAfterItsControllerIsGoneReportsNothing) {
    PluginEditor* editor = create();
    ASSERT_NE(editor, nullptr);
    releaseController();
    for (int cycle = 0; cycle < 2; ++cycle) {
        ASSERT_EQ(editor->attached(nullptr, kPlatformTypeOffscreen), kResultOk);
        EXPECT_EQ(editor->getControl(offsetId), nullptr);
        dragOffset(editor, 3);
        std::vector<uint32_t> pixels(164 * 286);
        EXPECT_EQ(editor->drawSnapshot(pixels.data(), 164, 286, 164 * 4), kResultTrue);
        ASSERT_EQ(editor->removed(), kResultOk);
    }
    EXPECT_TRUE(handler.calls.empty());
}

} // namespace
