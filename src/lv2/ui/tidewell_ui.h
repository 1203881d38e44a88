#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/editor_updater.h"
#include "editor/idle_run_loop.h"
#include "editor/parameter_edits.h"
#include "fx/param_meta.h"
#include "lv2/port_table.h"
#include "vstgui/lib/cframe.h"
#include "vstgui/lib/cvstguitimer.h"

#include <lv2/ui/ui.h>

namespace tidewell::lv2 {

// What instantiate found among the host's features.
struct UiHost {
    LV2UI_Write_Function write{nullptr};
    LV2UI_Controller controller{nullptr};
    void* parent{nullptr};
    const LV2UI_Resize* resize{nullptr};
    const LV2UI_Touch* touch{nullptr};
    // The host's ui:scaleFactor; 0 when it gave none.
    float scaleFactor{0.f};
};

// The editor's panel as an LV2 UI: an X11 frame embedded in the host's
// window, run from the host's idle calls. Edits go out as plain port values
// through the write function, gestures through ui:touch; port events move
// the controls. It opens at the editor's default size at the content scale
// and then fills whatever window the host gives it, up to an 8K screen.
class TidewellUi final : public ParameterEdits, public VSTGUI::VSTGUIEditorInterface {
public:
    explicit TidewellUi(const UiHost& host);
    ~TidewellUi() noexcept override;
    TidewellUi(const TidewellUi&) = delete;
    TidewellUi& operator=(const TidewellUi&) = delete;

    // Opens the frame in the host's window; false when it cannot.
    bool open();
    // The X11 window the host embeds.
    void* widget() const;

    // LV2UI_Descriptor::port_event, float protocol only.
    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer);
    // LV2UI_Idle_Interface::idle: 0 while the UI lives.
    int idle();
    // LV2UI_Resize::ui_resize from the host: the frame takes the size.
    int hostResize(int width, int height);

    // ParameterEdits
    void gestureBegan(uint32_t id) override;
    void valueEdited(uint32_t id, double value) override;
    void gestureEnded(uint32_t id) override;
    double currentValue(uint32_t id) const override;
    std::string valueText(uint32_t id, double value) override;

    // VSTGUIEditorInterface
    int32_t getKnobMode() const override;
    double getContentScaleFactor() const override { return scale; }
    bool beforeSizeChange(const VSTGUI::CRect& newSize, const VSTGUI::CRect& oldSize) override;
    // Hosts resize the embedded window themselves (Ardour to its toolbar's
    // width, suil's wrappers whenever the user drags): the frame fills it.
    void onWindowResized(VSTGUI::CFrame& windowFrame, VSTGUI::CCoord width,
                         VSTGUI::CCoord height) override;

private:
    void writePort(uint32_t id);
    // The host's plain value on parameter id's port, or what the UI stands for.
    float portValue(uint32_t id) const;
    // A detection's state as the DSP reports it: a found result of a
    // detection this UI saw start is applied at the next idle.
    void followDetectState(float state);
    // Offset, Fine Offset and Gain from the reports, each in a touch gesture.
    void applyDetected();
    void setPort(uint32_t id, float plain);
    bool isOutput(uint32_t id) const { return id < ports.size() && ports[id].output(); }
    // Applies a size the host chose, within the limits, without asking it back.
    bool takeHostSize(double width, double height, double minWidth, double minHeight);

    UiHost host;
    double scale{1.0};
    // How each parameter maps to its port, as the DSP reads it.
    std::vector<ControlPort> ports{controlPorts()};
    fxparams::param_data paramData;
    fxparams::param_str paramStr;
    std::vector<double> values;
    // The value last written to or heard from each parameter's port: the
    // host's echo of our own write is not applied again.
    std::vector<float> portValues;
    EditorUpdater head{&values, &paramData};
    // This UI's controls, linked after the head.
    EditorUpdater controls{&head};
    VSTGUI::SharedPointer<IdleRunLoop> runLoop;
    VSTGUI::SharedPointer<VSTGUI::CVSTGUITimer> frameIdle;
    // While the frame answers a size change we made, the host is not asked again.
    bool inHostResize{false};
    // Parameter ids learnt from define_effect.
    fxparams::detect_ids detectIds{fxparams::detect_layout()};
    // The stored parameters a found detection sets.
    fxparams::detect_targets targets{fxparams::detect_targets_of_effect()};
    // A detection seen listening or analysing, not yet ended.
    bool watchingDetection{false};
    bool applyPending{false};
    // The current press of Detect has written its value.
    bool pressWritten{false};
};

} // namespace tidewell::lv2
