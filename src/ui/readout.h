#pragma once

#include "vstgui/lib/cdrawcontext.h"
#include "vstgui/lib/crect.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct NSVGimage;

namespace tidewell {

// The text a knob's readout shows for a normalised value of the parameter
// whose id is `tag`; empty shows nothing.
using ValueText = std::function<std::string(int32_t tag, double normalized)>;

// A readout's text from a parameter's value text, as the host shows it, and its
// unit: a plus sign on positive values (every knob reads both ways from its
// centre), then the unit after a space. "5.5", "ms" reads "+5.5 ms"; "-1.00",
// "" reads "-1.00"; zero keeps the sign the text has.
std::string readoutText(std::string_view valueText, std::string_view units);

// The readout's characters as vector artwork: digits, plus, minus (for the
// hyphen-minus), decimal point, "m", "s" and the space; for the Detect status
// line also the capitals of its words, "%" and the word hyphen (a hyphen-minus
// right after a letter). Each view keeps its own set, each character parsed
// when it is first needed, so editors that never show a value pay nothing.
class ReadoutGlyphs {
public:
    ReadoutGlyphs() = default;
    ReadoutGlyphs(const ReadoutGlyphs&) = delete;
    ReadoutGlyphs& operator=(const ReadoutGlyphs&) = delete;
    ~ReadoutGlyphs() noexcept;

    // Width of `text` set on a line one unit high. Characters outside the set
    // take no room and draw nothing.
    double width(std::string_view text);
    // Draws `text` on a line `lineHeight` high (the set's highest ink to its
    // lowest) whose box is centred on `centre`.
    void draw(VSTGUI::CDrawContext* context, std::string_view text, const VSTGUI::CPoint& centre,
              double lineHeight);

private:
    static constexpr std::size_t glyphCount = 38;
    // The document of the character at `i`, or null (the space, characters
    // outside the set).
    const NSVGimage* glyph(std::string_view text, std::size_t i);
    // Advance of the character at `i` on a line one unit high.
    double advance(std::string_view text, std::size_t i);

    std::array<NSVGimage*, glyphCount> glyphs{};
    std::array<bool, glyphCount> parsed{};
};

} // namespace tidewell
