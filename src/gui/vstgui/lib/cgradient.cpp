#include "cgradient.h"

namespace VSTGUI {

CGradient* CGradient::create(const ColorStopMap& colorStopMap) {
    return new CGradient(colorStopMap);
}

CGradient* CGradient::create(double color1Start, double color2Start, const CColor& color1,
                             const CColor& color2) {
    ColorStopMap stops;
    stops.emplace(color1Start, color1);
    stops.emplace(color2Start, color2);
    return new CGradient(stops);
}

} // namespace VSTGUI
