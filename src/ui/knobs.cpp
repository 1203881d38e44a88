/*
 * Draws knobs whose pictures turn with their value. Both classes keep the document texts and parse
 * them at construction; draw() converts the normalised value to an angle with knobAngle() and
 * passes a rotation to the layer's cache. The base class holds the value and the angles, which the
 * constructors set in radians.
 */
#include "ui/knobs.h"

#include "svg/nanosvg.h"
#include "ui/draw_svg.h"

#include <algorithm>
#include <cmath>

namespace tidewell {

namespace {

constexpr double radiansPerDegree = 0.017453292519943295;

float toRadians(float degrees) {
    return static_cast<float>(static_cast<double>(degrees) * radiansPerDegree);
}

// Shift-drags are this many times finer, as Shift+wheel steps are.
constexpr float fineDragFactor = 10.f;

// The base class wants a start and a signed sweep, not two ends: -135 to 135 degrees becomes a
// start of -135 and a range of 270, both in radians.
void setUp(VSTGUI::CKnobBase& knob, float startDegrees, float endDegrees) {
    knob.setStartAngle(toRadians(startDegrees));
    knob.setRangeAngle(toRadians(endDegrees - startDegrees));
    knob.setZoomFactor(fineDragFactor);
}

const char* orEmpty(const char* text) {
    return text ? text : "";
}

} // namespace

// Splits 0 to 1 into n + 1 equal bands, one for each position. With 4 steps, 0.5 gives floor(2.5)
// / 4 = 0.5 and 0.19 gives 0. At 1 the product is 5, and the minimum holds it to 4 so that the
// picture stops at the end angle.
double knobAngle(float v, uint32_t steps, float startAngle, float rangeAngle) {
    if (steps > 0) {
        const auto n = static_cast<float>(steps);
        v = std::floor(std::min((n + 1.f) * v, n)) / n;
    }
    const float theta = rangeAngle * v + startAngle;
    return theta;
}

// With y pointing down, a quarter turn takes (1, 0) to (0, 1), from right to bottom, which is
// clockwise.
VSTGUI::CGraphicsTransform rotation(double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return VSTGUI::CGraphicsTransform(c, -s, s, c, 0., 0.);
}

SpecialKnob::SpecialKnob(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, int32_t tag,
                         const char* layer0, const char* layer1, const char* layer2,
                         const char* layer3, float startDegrees, float endDegrees, uint32_t steps)
    : CKnobBase(size, listener, tag, nullptr),
      steps(steps), layerTexts{orEmpty(layer0), orEmpty(layer1), orEmpty(layer2), orEmpty(layer3)} {
    setUp(*this, startDegrees, endDegrees);
    parseLayers();
}

// `layers` and `caches` are left out of the initialisers on purpose: they start empty and
// parseLayers() fills the former, so each knob's destructor deletes only its own documents.
SpecialKnob::SpecialKnob(const SpecialKnob& other)
    : CKnobBase(other), steps(other.steps), layerTexts(other.layerTexts) {
    parseLayers();
}

SpecialKnob::~SpecialKnob() noexcept {
    for (NSVGimage*& layer : layers)
        nsvgDelete(layer);
}

void SpecialKnob::parseLayers() {
    for (std::size_t i = 0; i < layerCount; ++i)
        layers[i] = parseSvg(layerTexts[i]);
}

// The caller owns the returned knob.
VSTGUI::CBaseObject* SpecialKnob::newCopy() const {
    return new SpecialKnob(*this);
}

void SpecialKnob::draw(VSTGUI::CDrawContext* context) {
    const double theta = knobAngle(getValueNormalized(), steps, startAngle, rangeAngle);
    const VSTGUI::CRect& rect = getViewSize();
    const VSTGUI::CGraphicsTransform fixed;
    caches[0].draw(context, layers[0], rect, false, fixed);
    // The rotations are absolute, not added to the previous draw's: at an angle of 2 radians this
    // layer stands at -1 and the top one at 2.
    caches[1].draw(context, layers[1], rect, false, rotation(-theta / 2.));
    caches[2].draw(context, layers[2], rect, false, fixed);
    caches[3].draw(context, layers[3], rect, false, rotation(theta));
    setDirty(false);
}

SpinKnob::SpinKnob(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, int32_t tag,
                   const char* text, float startDegrees, float endDegrees, uint32_t steps)
    : CKnobBase(size, listener, tag, nullptr), steps(steps), svgText(orEmpty(text)) {
    setUp(*this, startDegrees, endDegrees);
    svg = parseSvg(svgText);
}

SpinKnob::SpinKnob(const SpinKnob& other)
    : CKnobBase(other), steps(other.steps), svgText(other.svgText) {
    // Parsing again from the copied text gives this knob a document of its own to delete.
    svg = parseSvg(svgText);
}

SpinKnob::~SpinKnob() noexcept {
    nsvgDelete(svg);
}

VSTGUI::CBaseObject* SpinKnob::newCopy() const {
    return new SpinKnob(*this);
}

void SpinKnob::draw(VSTGUI::CDrawContext* context) {
    const double theta = knobAngle(getValueNormalized(), steps, startAngle, rangeAngle);
    // The angle goes in as a transform, not into the document, so the parsed picture is unchanged
    // by turning.
    cache.draw(context, svg, getViewSize(), false, rotation(theta));
    setDirty(false);
}

} // namespace tidewell
