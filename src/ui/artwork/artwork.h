#pragma once

#include <cstddef>

// The editor's embedded SVG documents. Each is zero-terminated UTF-8 text: a line
// break, then the document. Sizes are declared in millimetres with a view box of the
// same numbers. Views copy the text before parsing, so the constants stay read-only.
namespace tidewell::artwork {

extern const char backdropSvg[];
extern const char panelSvg[];
extern const char captionLargeKnobSvg[];
// The large knob's four layers share one size so that they stack exactly.
extern const char largeKnobBodySvg[];
extern const char largeKnobCounterSvg[];
extern const char largeKnobCoverSvg[];
extern const char largeKnobPointerSvg[];
extern const char captionSmallKnob1Svg[];
extern const char smallKnob1BackdropSvg[];
extern const char smallKnob1Svg[];
extern const char captionSmallKnob2Svg[];
extern const char smallKnob2BackdropSvg[];
extern const char smallKnob2Svg[];
extern const char switchOffSvg[];
extern const char switchOnSvg[];
extern const char emblemSvg[];

// Every document with its name, in the order above (for tests, tools and benchmarks).
struct Document {
    const char* name;
    const char* text;
};
inline constexpr std::size_t documentCount = 16;
extern const Document documents[documentCount];

} // namespace tidewell::artwork
