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

// In the order of ReadoutGlyphs' table: digits 0 to 9, then these, then the
// capitals, the per cent sign and the word hyphen.
constexpr std::string_view others = "+-.ms";
constexpr std::string_view capitals = "ABCDEFGHIKLMNOPRSTUVY";
constexpr int firstCapital = 10 + static_cast<int>(others.size());
constexpr int percentIndex = firstCapital + static_cast<int>(capitals.size());
constexpr int hyphenIndex = percentIndex + 1;

const char* const glyphTexts[] = {
    art::readoutDigit0Svg,   art::readoutDigit1Svg,   art::readoutDigit2Svg,
    art::readoutDigit3Svg,   art::readoutDigit4Svg,   art::readoutDigit5Svg,
    art::readoutDigit6Svg,   art::readoutDigit7Svg,   art::readoutDigit8Svg,
    art::readoutDigit9Svg,   art::readoutPlusSvg,     art::readoutMinusSvg,
    art::readoutPointSvg,    art::readoutLetterMSvg,  art::readoutLetterSSvg,
    art::readoutCapitalASvg, art::readoutCapitalBSvg, art::readoutCapitalCSvg,
    art::readoutCapitalDSvg, art::readoutCapitalESvg, art::readoutCapitalFSvg,
    art::readoutCapitalGSvg, art::readoutCapitalHSvg, art::readoutCapitalISvg,
    art::readoutCapitalKSvg, art::readoutCapitalLSvg, art::readoutCapitalMSvg,
    art::readoutCapitalNSvg, art::readoutCapitalOSvg, art::readoutCapitalPSvg,
    art::readoutCapitalRSvg, art::readoutCapitalSSvg, art::readoutCapitalTSvg,
    art::readoutCapitalUSvg, art::readoutCapitalVSvg, art::readoutCapitalYSvg,
    art::readoutPercentSvg,  art::readoutHyphenSvg};

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The glyph of the character at `i`; -1 when it has none. A hyphen-minus
// after a letter joins a word ("SIDE-CHAIN"); anywhere else it is a sign.
int indexOf(std::string_view text, std::size_t i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') return c - '0';
    if (c == '-' && i > 0 && isLetter(text[i - 1])) return hyphenIndex;
    if (c == '%') return percentIndex;
    std::size_t k = others.find(c);
    if (k != std::string_view::npos) return 10 + static_cast<int>(k);
    k = capitals.find(c);
    if (k != std::string_view::npos) return firstCapital + static_cast<int>(k);
    return -1;
}

} // namespace

ReadoutGlyphs::~ReadoutGlyphs() noexcept {
    for (NSVGimage* g : glyphs)
        nsvgDelete(g);
}

const NSVGimage* ReadoutGlyphs::glyph(std::string_view text, std::size_t i) {
    static_assert(std::size(glyphTexts) == glyphCount);
    const int k = indexOf(text, i);
    if (k < 0) return nullptr;
    const auto n = static_cast<std::size_t>(k);
    if (!parsed[n]) {
        parsed[n] = true;
        glyphs[n] = parseSvg(glyphTexts[n]);
    }
    return glyphs[n];
}

double ReadoutGlyphs::advance(std::string_view text, std::size_t i) {
    // A word space is half a figure wide, as in the face the glyphs come from.
    if (text[i] == ' ') return advance("0", 0) / 2.;
    const NSVGimage* g = glyph(text, i);
    if (!g || !(g->height > 0.f)) return 0.;
    return static_cast<double>(g->width) / static_cast<double>(g->height);
}

double ReadoutGlyphs::width(std::string_view text) {
    double w = 0.;
    for (std::size_t i = 0; i < text.size(); ++i)
        w += advance(text, i);
    return w;
}

void ReadoutGlyphs::draw(VSTGUI::CDrawContext* context, std::string_view text,
                         const VSTGUI::CPoint& centre, double lineHeight) {
    if (!context || !(lineHeight > 0.)) return;
    double x = centre.x - width(text) * lineHeight / 2.;
    const double top = centre.y - lineHeight / 2.;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const double w = advance(text, i) * lineHeight;
        // Each document is exactly as wide as its advance, so it fills its box.
        drawSvg(context, glyph(text, i), VSTGUI::CRect(x, top, x + w, top + lineHeight), false,
                VSTGUI::CGraphicsTransform());
        x += w;
    }
}

} // namespace tidewell
