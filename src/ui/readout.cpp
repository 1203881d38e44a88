#include "ui/readout.h"

#include "svg/nanosvg.h"
#include "ui/artwork/artwork.h"
#include "ui/draw_svg.h"

#include <string>

namespace tidewell {

std::string readoutText(std::string_view valueText, std::string_view units) {
    std::string text;
    const bool unsignedNumber = !valueText.empty() && valueText[0] >= '0' && valueText[0] <= '9';
    if (unsignedNumber && valueText.find_first_of("123456789") != std::string_view::npos)
        text += '+';
    text += valueText;
    if (!units.empty()) {
        text += ' ';
        text += units;
    }
    return text;
}

namespace {

namespace art = artwork;

// In the order of ReadoutGlyphs' table: digits 0 to 9, then these.
constexpr std::string_view others = "+-.ms";

const char* const glyphTexts[] = {
    art::readoutDigit0Svg, art::readoutDigit1Svg,  art::readoutDigit2Svg, art::readoutDigit3Svg,
    art::readoutDigit4Svg, art::readoutDigit5Svg,  art::readoutDigit6Svg, art::readoutDigit7Svg,
    art::readoutDigit8Svg, art::readoutDigit9Svg,  art::readoutPlusSvg,   art::readoutMinusSvg,
    art::readoutPointSvg,  art::readoutLetterMSvg, art::readoutLetterSSvg};

int indexOf(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const std::size_t i = others.find(c);
    return i == std::string_view::npos ? -1 : 10 + static_cast<int>(i);
}

} // namespace

ReadoutGlyphs::~ReadoutGlyphs() noexcept {
    for (NSVGimage* g : glyphs)
        nsvgDelete(g);
}

void ReadoutGlyphs::parse() {
    static_assert(std::size(glyphTexts) == glyphCount);
    parsed = true;
    for (std::size_t i = 0; i < glyphCount; ++i)
        glyphs[i] = parseSvg(glyphTexts[i]);
}

const NSVGimage* ReadoutGlyphs::glyph(char c) {
    if (!parsed) parse();
    const int i = indexOf(c);
    return i < 0 ? nullptr : glyphs[static_cast<std::size_t>(i)];
}

double ReadoutGlyphs::advance(char c) {
    // A word space is half a figure wide, as in the face the glyphs come from.
    if (c == ' ') return advance('0') / 2.;
    const NSVGimage* g = glyph(c);
    if (!g || !(g->height > 0.f)) return 0.;
    return static_cast<double>(g->width) / static_cast<double>(g->height);
}

double ReadoutGlyphs::width(std::string_view text) {
    double w = 0.;
    for (char c : text)
        w += advance(c);
    return w;
}

void ReadoutGlyphs::draw(VSTGUI::CDrawContext* context, std::string_view text,
                         const VSTGUI::CPoint& centre, double lineHeight) {
    if (!context || !(lineHeight > 0.)) return;
    double x = centre.x - width(text) * lineHeight / 2.;
    const double top = centre.y - lineHeight / 2.;
    for (char c : text) {
        const double w = advance(c) * lineHeight;
        // Each document is exactly as wide as its advance, so it fills its box.
        drawSvg(context, glyph(c), VSTGUI::CRect(x, top, x + w, top + lineHeight), false,
                VSTGUI::CGraphicsTransform());
        x += w;
    }
}

} // namespace tidewell
