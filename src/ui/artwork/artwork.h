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
// The value readout's characters, one document each: as wide as the character's
// advance and as tall as the line of the whole set, the origin at the left edge,
// so that they are set by drawing them side by side.
extern const char readoutDigit0Svg[];
extern const char readoutDigit1Svg[];
extern const char readoutDigit2Svg[];
extern const char readoutDigit3Svg[];
extern const char readoutDigit4Svg[];
extern const char readoutDigit5Svg[];
extern const char readoutDigit6Svg[];
extern const char readoutDigit7Svg[];
extern const char readoutDigit8Svg[];
extern const char readoutDigit9Svg[];
extern const char readoutPlusSvg[];
extern const char readoutMinusSvg[];
extern const char readoutPointSvg[];
extern const char readoutLetterMSvg[];
extern const char readoutLetterSSvg[];
// The Detect status line's characters, in the same style and on the same line:
// the capitals its words use, the per cent sign and a word hyphen.
extern const char readoutCapitalASvg[];
extern const char readoutCapitalBSvg[];
extern const char readoutCapitalCSvg[];
extern const char readoutCapitalDSvg[];
extern const char readoutCapitalESvg[];
extern const char readoutCapitalFSvg[];
extern const char readoutCapitalGSvg[];
extern const char readoutCapitalHSvg[];
extern const char readoutCapitalISvg[];
extern const char readoutCapitalKSvg[];
extern const char readoutCapitalLSvg[];
extern const char readoutCapitalMSvg[];
extern const char readoutCapitalNSvg[];
extern const char readoutCapitalOSvg[];
extern const char readoutCapitalPSvg[];
extern const char readoutCapitalRSvg[];
extern const char readoutCapitalSSvg[];
extern const char readoutCapitalTSvg[];
extern const char readoutCapitalUSvg[];
extern const char readoutCapitalVSvg[];
extern const char readoutCapitalYSvg[];
extern const char readoutPercentSvg[];
extern const char readoutHyphenSvg[];
// The Detect button's caption, and the button unlit and lit (while listening
// or analysing); the two button documents share one size.
extern const char captionDetectSvg[];
extern const char detectButtonSvg[];
extern const char detectButtonLitSvg[];

// Every document with its name, in the order above (for tests, tools and benchmarks).
struct Document {
    const char* name;
    const char* text;
};
inline constexpr std::size_t documentCount = 57;
extern const Document documents[documentCount];

} // namespace tidewell::artwork
