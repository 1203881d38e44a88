#include "ui/panel.h"

#include "fx/detect.h"
#include "ui/artwork/artwork.h"

namespace tidewell {

namespace {

// Coefficients as stored (single precision): leftW, leftH, topW, topH, rightW,
// rightH, bottomW, bottomH of the root's width W and height H = 1.68·W.
constexpr ResizeView fill{0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 1.f};
constexpr ResizeView largeCaption{0.f, 0.f, 0.f, 0.06f, 1.f, 0.f, 0.f, 0.09f};
constexpr ResizeView largeKnob{0.5f, -0.19600001f, 0.f, 0.104f, 0.5f, 0.19600001f, 0.f, 0.496f};
constexpr ResizeView smallCaption1{0.f, 0.f, 0.f, 0.82f, 1.f, 0.f, 0.f, 0.84f};
constexpr ResizeView smallKnob1{0.5f, -0.125f, 0.f, 0.55f, 0.5f, 0.125f, 0.f, 0.8f};
constexpr ResizeView smallCaption2{0.7f, -0.031999998f, 0.f, 0.9284f,
                                   1.f,  -0.08f,        0.f, 0.94519997f};
// Top = bottom − width, so the square follows its width.
constexpr ResizeView smallKnob2{0.7f, -0.031999998f, -0.3f, 0.96800005f, 1.f, -0.08f, 0.f, 0.92f};
constexpr ResizeView bypassSwitch{0.6f, -0.22500001f, 0.f, 0.84999996f, 0.6f, 0.f, 0.f, 0.95f};
constexpr ResizeView emblem{0.1f, 0.f, 0.f, 0.74f, 0.3f, 0.f, 0.14992504f, 0.74f};
// Detect: the status line in the window across the top, between the screws;
// the button beside the first small knob, square, its caption below it with
// letters as tall as the second small knob's.
constexpr ResizeView statusLine{0.11f, 0.f, 0.f, 0.009f, 0.89f, 0.f, 0.f, 0.055f};
constexpr ResizeView detectButton{0.755f, 0.f, 0.f, 0.57f, 0.935f, 0.f, 0.18f, 0.57f};
constexpr ResizeView detectCaption{0.7f, 0.f, 0.f, 0.684f, 0.99f, 0.f, 0.f, 0.69954f};

constexpr float panelAspect = 1.68f;
constexpr float knobStartDegrees = -150.f;
constexpr float knobEndDegrees = 150.f;

} // namespace

Panel addPanelViews(VSTGUI::CViewContainer& window, VSTGUI::IControlListener* listener,
                    const ValueText& valueText) {
    namespace art = artwork;
    Panel panel;
    panel.backdrop = new ResizeableImage(fill, art::backdropSvg, true);
    window.addView(panel.backdrop);
    panel.root = new RootContainer(ResizeViewA{fill, panelAspect});
    // The margins the aspect-locked root leaves belong to the window backdrop.
    panel.root->setTransparency(true);
    window.addView(panel.root);

    VSTGUI::CViewContainer& root = *panel.root;
    root.addView(new ResizeableImage(fill, art::panelSvg, false));
    panel.offsetCaption = new ResizeableCaption(largeCaption, art::captionLargeKnobSvg);
    root.addView(panel.offsetCaption);
    panel.offset = new ResizeableSpecialKnob(
        largeKnob, listener, offsetTag, art::largeKnobBodySvg, art::largeKnobCounterSvg,
        art::largeKnobCoverSvg, art::largeKnobPointerSvg, knobStartDegrees, knobEndDegrees, 0u);
    root.addView(panel.offset);
    panel.fineOffsetCaption = new ResizeableCaption(smallCaption1, art::captionSmallKnob1Svg);
    root.addView(panel.fineOffsetCaption);
    panel.fineOffsetBackdrop = new ResizeableImage(smallKnob1, art::smallKnob1BackdropSvg, false);
    root.addView(panel.fineOffsetBackdrop);
    panel.fineOffset =
        new ResizeableSpinKnob(smallKnob1, listener, fineOffsetTag, art::smallKnob1Svg,
                               knobStartDegrees, knobEndDegrees, 0u);
    root.addView(panel.fineOffset);
    panel.gainCaption = new ResizeableCaption(smallCaption2, art::captionSmallKnob2Svg);
    root.addView(panel.gainCaption);
    panel.gainBackdrop = new ResizeableImage(smallKnob2, art::smallKnob2BackdropSvg, false);
    root.addView(panel.gainBackdrop);
    panel.gain = new ResizeableSpinKnob(smallKnob2, listener, gainTag, art::smallKnob2Svg,
                                        knobStartDegrees, knobEndDegrees, 0u);
    root.addView(panel.gain);
    panel.bypass = new ResizeableCheckbox(bypassSwitch, listener, bypassTag, art::switchOffSvg,
                                          art::switchOnSvg);
    root.addView(panel.bypass);
    panel.emblem = new ResizeableImage(emblem, art::emblemSvg, false);
    root.addView(panel.emblem);
    const fxparams::detect_ids detect = fxparams::detect_layout();
    panel.status = new ResizeableStatusLine(statusLine, detect);
    root.addView(panel.status);
    panel.detectCaption = new ResizeableCaption(detectCaption, art::captionDetectSvg);
    root.addView(panel.detectCaption);
    panel.detect =
        new ResizeableDetectButton(detectButton, listener, static_cast<int32_t>(detect.switch_id),
                                   detect.report(fxparams::detect_report::state),
                                   art::detectButtonSvg, art::detectButtonLitSvg);
    root.addView(panel.detect);
    if (valueText) {
        panel.offset->setReadout(panel.offsetCaption, valueText);
        panel.fineOffset->setReadout(panel.fineOffsetCaption, valueText);
        panel.gain->setReadout(panel.gainCaption, valueText);
    }
    return panel;
}

} // namespace tidewell
