#pragma once

#include "ui/layer_cache.h"
#include "vstgui/lib/controls/cknob.h"

#include <array>
#include <cstdint>
#include <string>

struct NSVGimage;

namespace tidewell {

// The angle (radians, clockwise on screen) at which a knob draws normalised
// value `v`: with `steps` n > 0 the picture snaps to 0, 1/n, ..., 1; the value
// itself is left alone.
double knobAngle(float v, uint32_t steps, float startAngle, float rangeAngle);

// Turns by `angle` radians, clockwise on screen (y down).
VSTGUI::CGraphicsTransform rotation(double angle);

// The large knob: four stacked layers, bottom first. Layers 0 and 2 stay put,
// layer 3 turns with the value and layer 1 turns half as far the other way.
class SpecialKnob : public VSTGUI::CKnobBase {
public:
    static constexpr std::size_t layerCount = 4;

    SpecialKnob(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, int32_t tag,
                const char* layer0, const char* layer1, const char* layer2, const char* layer3,
                float startDegrees, float endDegrees, uint32_t steps);
    // Parses its own copies of the documents: no parsed document is ever shared.
    SpecialKnob(const SpecialKnob& other);
    SpecialKnob& operator=(const SpecialKnob&) = delete;
    ~SpecialKnob() noexcept override;

    VSTGUI::CBaseObject* newCopy() const override;
    void draw(VSTGUI::CDrawContext* context) override;

    uint32_t getSteps() const { return steps; }
    // Null when that layer did not parse.
    const NSVGimage* getLayer(std::size_t index) const {
        return index < layerCount ? layers[index] : nullptr;
    }

private:
    void parseLayers();

    uint32_t steps;
    std::array<std::string, layerCount> layerTexts;
    std::array<NSVGimage*, layerCount> layers{};
    std::array<LayerCache, layerCount> caches;
};

// A small knob: one document that turns with the value.
class SpinKnob : public VSTGUI::CKnobBase {
public:
    SpinKnob(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, int32_t tag,
             const char* text, float startDegrees, float endDegrees, uint32_t steps);
    SpinKnob(const SpinKnob& other);
    SpinKnob& operator=(const SpinKnob&) = delete;
    ~SpinKnob() noexcept override;

    VSTGUI::CBaseObject* newCopy() const override;
    void draw(VSTGUI::CDrawContext* context) override;

    uint32_t getSteps() const { return steps; }
    const NSVGimage* getDocument() const { return svg; }

private:
    uint32_t steps;
    std::string svgText;
    NSVGimage* svg{nullptr};
    LayerCache cache;
};

} // namespace tidewell
