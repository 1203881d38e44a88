#pragma once

#include "ccolor.h"
#include "vstguifwd.h"

#include <map>
#include <utility>

namespace VSTGUI {

/// Colour stops of a gradient: offsets in [0, 1], several stops may share one offset.
class CGradient : public CBaseObject {
public:
    using ColorStopMap = std::multimap<double, CColor>;

    /// A new gradient with one reference, owned by the caller.
    static CGradient* create(const ColorStopMap& colorStopMap);
    static CGradient* create(double color1Start, double color2Start, const CColor& color1,
                             const CColor& color2);

    void addColorStop(double start, const CColor& color) { colorStops.emplace(start, color); }
    void addColorStop(const std::pair<double, CColor>& stop) { colorStops.insert(stop); }
    const ColorStopMap& getColorStops() const { return colorStops; }

protected:
    explicit CGradient(const ColorStopMap& stops) : colorStops(stops) {}

private:
    ColorStopMap colorStops;
};

} // namespace VSTGUI
