#pragma once
// Small probes shared by the GUI layer tests: views and listeners that write
// what happens to them into one log, and an editor that can refuse sizes.

#include "vstgui/lib/cframe.h"
#include "vstgui/lib/controls/ccontrol.h"

#include <string>
#include <vector>

namespace guitest {

using Log = std::vector<std::string>;

/// A leaf view that logs size notifications and mouse events.
class ProbeView : public VSTGUI::CView {
public:
    ProbeView(const VSTGUI::CRect& r, std::string name, Log* log, bool consume = true)
        : CView(r), name(std::move(name)), log(log), consume(consume) {}

    void parentSizeChanged() override {
        if (log) log->push_back(name + " size");
    }
    void onMouseDownEvent(VSTGUI::MouseDownEvent& e) override { record("down", e); }
    void onMouseMoveEvent(VSTGUI::MouseMoveEvent& e) override { record("move", e); }
    void onMouseUpEvent(VSTGUI::MouseUpEvent& e) override { record("up", e); }
    void onMouseWheelEvent(VSTGUI::MouseWheelEvent& e) override { record("wheel", e); }
    void onKeyboardEvent(VSTGUI::KeyboardEvent& e) override {
        if (log) log->push_back(name + " key");
        e.consumed = consume;
    }

    std::string name;
    Log* log;
    bool consume;

private:
    void record(const char* what, VSTGUI::MousePositionEvent& e) {
        if (log)
            log->push_back(name + " " + what + " " + std::to_string(int(e.mousePosition.x)) + "," +
                           std::to_string(int(e.mousePosition.y)));
        e.consumed = consume;
    }
};

/// A container that logs its own size notification before passing it on.
class ProbeContainer : public VSTGUI::CViewContainer {
public:
    ProbeContainer(const VSTGUI::CRect& r, std::string name, Log* log)
        : CViewContainer(r), name(std::move(name)), log(log) {}
    void parentSizeChanged() override {
        if (log) log->push_back(name + " size");
        CViewContainer::parentSizeChanged();
    }
    std::string name;
    Log* log;
};

/// The editor side of a frame: logs edits and answers size requests.
class ProbeEditor : public VSTGUI::VSTGUIEditorInterface {
public:
    explicit ProbeEditor(Log* log) : log(log) {}
    void beginEdit(int32_t index) override {
        log->push_back("editor begin " + std::to_string(index));
    }
    void endEdit(int32_t index) override { log->push_back("editor end " + std::to_string(index)); }
    int32_t getKnobMode() const override { return knobMode; }
    bool beforeSizeChange(const VSTGUI::CRect& newSize, const VSTGUI::CRect& oldSize) override {
        log->push_back("before " + std::to_string(int(newSize.getWidth())) + "x" +
                       std::to_string(int(newSize.getHeight())) + " from " +
                       std::to_string(int(oldSize.getWidth())) + "x" +
                       std::to_string(int(oldSize.getHeight())));
        return acceptSizes;
    }
    void setFrame(VSTGUI::CFrame* f) { frame = f; }

    Log* log;
    int32_t knobMode{VSTGUI::kLinearMode};
    bool acceptSizes{true};
};

/// A control listener that logs gestures and the value it sees at each change.
class ProbeListener : public VSTGUI::IControlListener {
public:
    explicit ProbeListener(Log* log) : log(log) {}
    void valueChanged(VSTGUI::CControl* c) override {
        char buf[64];
        std::snprintf(buf, sizeof buf, "changed %.4g", double(c->getValue()));
        log->push_back(buf);
    }
    void controlBeginEdit(VSTGUI::CControl*) override { log->push_back("listener begin"); }
    void controlEndEdit(VSTGUI::CControl*) override { log->push_back("listener end"); }
    Log* log;
};

} // namespace guitest
