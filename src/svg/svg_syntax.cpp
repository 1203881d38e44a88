/*
 * Reads numbers, lengths, colours and transform lists from SVG attribute text, and supplies the
 * matrix arithmetic for the transforms. A Scanner keeps one position in a string view; the text is
 * not copied and must outlive it. Numbers are read in two steps: numberExtent finds where the
 * token ends, then convertNumber turns it into a double. The length, rgb() and transform parsers
 * are built on the scanner, while parseNumber uses the two steps directly. Bad input is reported
 * by returning false.
 */
#include "svg/svg_syntax.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace tidewell::svg {

namespace {

// These tests compare plain character codes, so the locale cannot change how a document is read.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

double radians(double degrees) {
    return degrees * (std::numbers::pi / 180.0);
}

// Extent of a number token at `p` (sign, mantissa, optional exponent); 0 when there is none.
std::size_t numberExtent(std::string_view s, std::size_t p) {
    // Takes the longest valid prefix, because SVG numbers may touch: "12.5.5" gives 4, leaving
    // ".5" as the next number.
    std::size_t i = p;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        std::size_t j = i + 1;
        std::size_t frac = 0;
        while (j < s.size() && isDigit(s[j]))
            ++j, ++frac;
        // "1." is a number; a lone "." is not.
        if (digits + frac > 0) i = j, digits += frac;
    }
    // Without a digit, a lone sign or dot is not a number.
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        // The exponent is taken only if a digit follows. In "2em" the e therefore stays behind and
        // can be read as part of the unit.
        if (j < s.size() && isDigit(s[j])) {
            while (j < s.size() && isDigit(s[j]))
                ++j;
            i = j;
        }
    }
    return i - p;
}

// Converts a token already known to be well formed. Values too small for a double become
// zero; values too large are rejected.
bool convertNumber(std::string_view token, double& out) {
    bool negative = false;
    // from_chars does not accept a leading plus, so the sign is removed here and applied at the
    // end.
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
        negative = token[0] == '-';
        token.remove_prefix(1);
    }
    double v = 0;
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
    // from_chars gives the same error for too large and too small and leaves v unchanged, so the
    // digits are examined again to tell the two apart.
    if (ec == std::errc::result_out_of_range) {
        // Decide between underflow and overflow from the rough decimal magnitude.
        long long exponent = 0;
        std::size_t i = 0;
        long long intDigits = 0;
        long long leadingFractionZeros = 0;
        bool seenNonZero = false;
        while (i < token.size() && isDigit(token[i])) {
            // Leading zeros do not count: "000123" has three integer digits.
            if (token[i] != '0' || seenNonZero) seenNonZero = true, ++intDigits;
            ++i;
        }
        if (i < token.size() && token[i] == '.') {
            ++i;
            while (i < token.size() && isDigit(token[i])) {
                // Only zeros ahead of the first non-zero digit matter, as they push the value down
                // by a power of ten each.
                if (!seenNonZero) {
                    if (token[i] == '0')
                        ++leadingFractionZeros;
                    else
                        seenNonZero = true;
                }
                ++i;
            }
        }
        if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
            ++i;
            bool negExp = false;
            if (i < token.size() && (token[i] == '+' || token[i] == '-'))
                negExp = token[i++] == '-';
            while (i < token.size() && isDigit(token[i])) {
                // The cap keeps a long run of exponent digits from overflowing, and is still far
                // beyond the range of a double.
                exponent = std::min<long long>(exponent * 10 + (token[i] - '0'), 1'000'000'000);
                ++i;
            }
            if (negExp) exponent = -exponent;
        }
        // Power of ten of the first non-zero digit. "123e400" gives 400 + 2 = 402 and is rejected;
        // "0.001e-400" gives -400 - 3 = -403 and becomes zero.
        long long magnitude =
            exponent + (intDigits > 0 ? intDigits - 1 : -(leadingFractionZeros + 1));
        // The sign is enough, since a value that is out of range is either huge or tiny.
        if (magnitude >= 0) return false;
        v = 0;
    } else if (ec != std::errc() || end != token.data() + token.size()) {
        return false;
    }
    out = negative ? -v : v;
    return std::isfinite(out);
}

struct NamedColor {
    std::string_view name;
    std::uint32_t rgb; // 0xRRGGBB as written in CSS
};

// parseColor searches this from the top and ignores case; a name not listed is not accepted as a
// colour.
constexpr NamedColor namedColors[] = {
    {"black", 0x000000},     {"silver", 0xC0C0C0},     {"gray", 0x808080},
    {"grey", 0x808080},      {"white", 0xFFFFFF},      {"maroon", 0x800000},
    {"red", 0xFF0000},       {"purple", 0x800080},     {"fuchsia", 0xFF00FF},
    {"magenta", 0xFF00FF},   {"green", 0x008000},      {"lime", 0x00FF00},
    {"olive", 0x808000},     {"yellow", 0xFFFF00},     {"navy", 0x000080},
    {"blue", 0x0000FF},      {"teal", 0x008080},       {"aqua", 0x00FFFF},
    {"cyan", 0x00FFFF},      {"orange", 0xFFA500},     {"darkgray", 0xA9A9A9},
    {"darkgrey", 0xA9A9A9},  {"lightgray", 0xD3D3D3},  {"lightgrey", 0xD3D3D3},
    {"dimgray", 0x696969},   {"dimgrey", 0x696969},    {"gold", 0xFFD700},
    {"pink", 0xFFC0CB},      {"brown", 0xA52A2A},      {"violet", 0xEE82EE},
    {"indigo", 0x4B0082},    {"crimson", 0xDC143C},    {"darkblue", 0x00008B},
    {"darkred", 0x8B0000},   {"darkgreen", 0x006400},  {"lightblue", 0xADD8E6},
    {"skyblue", 0x87CEEB},   {"whitesmoke", 0xF5F5F5}, {"coral", 0xFF7F50},
    {"tomato", 0xFF6347},    {"beige", 0xF5F5DC},      {"khaki", 0xF0E68C},
    {"salmon", 0xFA8072},    {"turquoise", 0x40E0D0},  {"steelblue", 0x4682B4},
    {"slategray", 0x708090}, {"slategrey", 0x708090},
};

// Red goes into the lowest byte and alpha into the highest, so opaque red is 0xFF0000FF. Each
// argument must be at most 255 or it would spill into the next channel.
std::uint32_t pack(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return r | (g << 8) | (b << 16) | (a << 24);
}

int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool parseHexColor(std::string_view hex, std::uint32_t& out) {
    int v[8] = {};
    // Checked before the loop, because v has room for eight digits.
    if (hex.size() > 8) return false;
    for (std::size_t i = 0; i < hex.size(); ++i) {
        if ((v[i] = hexValue(hex[i])) < 0) return false;
    }
    auto pair = [&](std::size_t i) { return static_cast<std::uint32_t>(v[i] * 16 + v[i + 1]); };
    // Multiplying by 17 doubles a hex digit: f is 15 and gives 255, 8 gives 136, which is 0x88.
    auto twice = [&](std::size_t i) { return static_cast<std::uint32_t>(v[i] * 17); };
    switch (hex.size()) {
    case 3:
        out = pack(twice(0), twice(1), twice(2), 255);
        return true;
    case 4:
        out = pack(twice(0), twice(1), twice(2), twice(3));
        return true;
    case 6:
        out = pack(pair(0), pair(2), pair(4), 255);
        return true;
    case 8:
        out = pack(pair(0), pair(2), pair(4), pair(6));
        return true;
    // Lengths 0, 1, 2, 5 and 7 match no colour form.
    default:
        return false;
    }
}

// Clamps before rounding, so out-of-range channels saturate instead of wrapping; 127.5 becomes
// 128.
std::uint32_t toByte(double v) {
    if (!(v > 0)) return 0; // also NaN
    if (v >= 255) return 255;
    return static_cast<std::uint32_t>(std::lround(v));
}

// rgb(r g b [/ a]) and rgb(r, g, b[, a]); rgba() is the same function.
bool parseRgbFunction(std::string_view args, std::uint32_t& out) {
    Scanner sc(args);
    // Alpha starts at 1, so three values give an opaque colour.
    double values[4] = {0, 0, 0, 1};
    int count = 0;
    while (true) {
        sc.skipSpace();
        if (sc.atEnd()) break;
        // A slash is accepted only ahead of the fourth value, a comma ahead of any but the first.
        // One separator is skipped per gap, so a doubled or trailing comma makes the number read
        // fail.
        if (count == 3 && (sc.peek() == '/' || sc.peek() == ','))
            sc.advance();
        else if (count > 0 && sc.peek() == ',')
            sc.advance();
        // Text remaining after four values would be a fifth one.
        if (count == 4) return false;
        double v = 0;
        if (!sc.number(v)) return false;
        // No whitespace is skipped here, so the percent sign must touch its number.
        bool percent = sc.peek() == '%';
        if (percent) sc.advance();
        // Colour channels are kept on a 0 to 255 scale and alpha on 0 to 1: 50% is 127.5 for red
        // but 0.5 for alpha.
        if (count < 3)
            values[count] = percent ? v * 255.0 / 100.0 : v;
        else
            values[count] = percent ? v / 100.0 : v;
        ++count;
    }
    if (count < 3) return false;
    out = pack(toByte(values[0]), toByte(values[1]), toByte(values[2]), toByte(values[3] * 255.0));
    return true;
}

} // namespace

// Turns the x axis towards the y axis: 90 degrees maps (1, 0) to (0, 1), which looks clockwise
// where y points down.
Matrix Matrix::rotate(double degrees) {
    double r = radians(degrees);
    double cs = std::cos(r), sn = std::sin(r);
    return {cs, sn, -sn, cs, 0, 0};
}

Matrix Matrix::skewX(double degrees) {
    // x moves by y times the tangent: at 45 degrees (0, 10) goes to (10, 10).
    return {1, 0, std::tan(radians(degrees)), 1, 0, 0};
}

Matrix Matrix::skewY(double degrees) {
    return {1, std::tan(radians(degrees)), 0, 1, 0, 0};
}

double Matrix::averageScale() const {
    // The columns (a, b) and (c, d) are the images of the unit axes; scale(2, 4) gives 3.
    return (std::sqrt(a * a + b * b) + std::sqrt(c * c + d * d)) * 0.5;
}

bool Matrix::isFinite() const {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) &&
           std::isfinite(e) && std::isfinite(f);
}

bool Matrix::invert(Matrix& out) const {
    double det = a * d - c * b;
    // A zero determinant means the map flattens the plane and cannot be undone; an overflowed one
    // would give useless quotients.
    if (det == 0 || !std::isfinite(det)) return false;
    Matrix inv{d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det};
    if (!inv.isFinite()) return false;
    // The result is complete before it is stored, so out may be this same matrix.
    out = inv;
    return true;
}

void Scanner::skipSpace() {
    while (pos < s.size() && isSpace(s[pos]))
        ++pos;
}

void Scanner::skipSeparator() {
    skipSpace();
    // Takes one comma only, so in "1,,2" the second comma stays and the next number read fails.
    if (pos < s.size() && s[pos] == ',') {
        ++pos;
        skipSpace();
    }
}

bool Scanner::number(double& out) {
    // Saved before the whitespace is skipped, so a failure restores that as well.
    std::size_t start = pos;
    skipSpace();
    std::size_t n = numberExtent(s, pos);
    if (n == 0 || !convertNumber(s.substr(pos, n), out)) {
        pos = start;
        return false;
    }
    pos += n;
    return true;
}

bool Scanner::flag(bool& out) {
    skipSpace();
    if (pos < s.size() && (s[pos] == '0' || s[pos] == '1')) {
        out = s[pos++] == '1';
        return true;
    }
    // Unlike number, a failed read here leaves the skipped whitespace consumed; consume behaves
    // the same way.
    return false;
}

bool Scanner::consume(char c) {
    skipSpace();
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

// Returns a view into the same text, empty if it holds only whitespace.
std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    // Equal lengths also keep the index within b in the loop.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool parseNumber(std::string_view text, double& out) {
    text = trim(text);
    std::size_t n = numberExtent(text, 0);
    // The token must cover the whole text: "12px" has an extent of 2 out of 4 and fails.
    return n != 0 && n == text.size() && convertNumber(text, out);
}

bool scanLength(Scanner& sc, Length& out) {
    double v = 0;
    if (!sc.number(v)) return false;
    // The unit must touch the number. In "10 px" the length is a plain 10 and the scanner stops
    // before the space.
    std::string_view rest = sc.rest();
    struct Suffix {
        std::string_view text;
        Unit unit;
    };
    // No suffix is the beginning of another, so their order does not affect the match.
    static constexpr Suffix suffixes[] = {{"px", Unit::Px}, {"pt", Unit::Pt}, {"pc", Unit::Pc},
                                          {"mm", Unit::Mm}, {"cm", Unit::Cm}, {"in", Unit::In},
                                          {"em", Unit::Em}, {"ex", Unit::Ex}, {"%", Unit::Percent}};
    // Stays None if no suffix matches. That is still a success, and the unknown text is left for
    // the caller to judge.
    Unit unit = Unit::None;
    for (const Suffix& suffix : suffixes) {
        if (rest.size() >= suffix.text.size() &&
            equalsIgnoreCase(rest.substr(0, suffix.text.size()), suffix.text)) {
            unit = suffix.unit;
            for (std::size_t i = 0; i < suffix.text.size(); ++i)
                sc.advance();
            break;
        }
    }
    out = {v, unit};
    return true;
}

bool parseLength(std::string_view text, Length& out) {
    Scanner sc(trim(text));
    Length l;
    // Leftover text such as the "foo" in "5foo" is refused here, and out is written only after
    // this check.
    if (!scanLength(sc, l) || !sc.atEnd()) return false;
    out = l;
    return true;
}

double toPixels(double value, Unit unit, double dpi) {
    // Multiply before dividing so that e.g. millimetres convert as mm * dpi / 25.4 exactly.
    switch (unit) {
    case Unit::Pt:
        // There are 72 points to the inch, so 72pt at 96 dpi is 96 pixels.
        return value * dpi / 72.0;
    case Unit::Pc:
        return value * dpi / 6.0;
    case Unit::Mm:
        return value * dpi / 25.4;
    case Unit::Cm:
        return value * dpi / 2.54;
    case Unit::In:
        return value * dpi;
    case Unit::Em:
        return value * 16.0; // the initial font size; text is not supported
    case Unit::Ex:
        return value * 8.0;
    // Px, None and Percent pass through unchanged, so a caller has to resolve a percentage against
    // its own reference length.
    default:
        return value;
    }
}

bool parseColor(std::string_view text, std::uint32_t& out) {
    text = trim(text);
    // Needed before the first and last characters are looked at below.
    if (text.empty()) return false;
    if (text[0] == '#') return parseHexColor(text.substr(1), out);
    std::size_t paren = text.find('(');
    if (paren != std::string_view::npos) {
        std::string_view name = trim(text.substr(0, paren));
        if (!equalsIgnoreCase(name, "rgb") && !equalsIgnoreCase(name, "rgba")) return false;
        if (text.back() != ')') return false;
        // Cuts out what lies between the parentheses: "rgb(1,2,3)" has size 10 and paren 3, which
        // leaves 5 characters. The check for the last character ensures the subtraction cannot go
        // below zero.
        return parseRgbFunction(text.substr(paren + 1, text.size() - paren - 2), out);
    }
    if (equalsIgnoreCase(text, "transparent")) {
        out = 0;
        return true;
    }
    for (const NamedColor& c : namedColors) {
        if (equalsIgnoreCase(text, c.name)) {
            // The table has red in the high byte and the result has it in the low one: orange,
            // 0xFFA500, becomes 0xFF00A5FF.
            out = pack(c.rgb >> 16, (c.rgb >> 8) & 0xFF, c.rgb & 0xFF, 255);
            return true;
        }
    }
    return false;
}

bool parseTransform(std::string_view text, Matrix& out) {
    Scanner sc(text);
    // Starts as the identity, which is also the result for an empty list.
    Matrix m;
    while (true) {
        sc.skipSeparator();
        if (sc.atEnd()) break;
        std::string_view rest = sc.rest();
        std::size_t nameLength = 0;
        while (nameLength < rest.size() && ((rest[nameLength] >= 'a' && rest[nameLength] <= 'z') ||
                                            (rest[nameLength] >= 'A' && rest[nameLength] <= 'Z')))
            ++nameLength;
        std::string_view name = rest.substr(0, nameLength);
        for (std::size_t i = 0; i < nameLength; ++i)
            sc.advance();
        // Whitespace between the name and the parenthesis is allowed.
        if (!sc.consume('(')) return false;
        double v[6] = {};
        int n = 0;
        // Stops at the size of v; a seventh number is then met by the check for the closing
        // parenthesis and fails the list.
        while (n < 6) {
            if (n > 0) sc.skipSeparator();
            if (!sc.number(v[n])) break;
            ++n;
        }
        if (!sc.consume(')')) return false;
        // Names are compared with case and must come with a fitting count. A missing second value
        // is 0 for translate but repeats the first for scale. A rotation about a point moves that
        // point to the origin, turns, and moves it back.
        Matrix t;
        if (name == "matrix" && n == 6)
            t = {v[0], v[1], v[2], v[3], v[4], v[5]};
        else if (name == "translate" && (n == 1 || n == 2))
            t = Matrix::translate(v[0], n == 2 ? v[1] : 0);
        else if (name == "scale" && (n == 1 || n == 2))
            t = Matrix::scale(v[0], n == 2 ? v[1] : v[0]);
        else if (name == "rotate" && n == 1)
            t = Matrix::rotate(v[0]);
        else if (name == "rotate" && n == 3)
            t = Matrix::translate(v[1], v[2]) * Matrix::rotate(v[0]) *
                Matrix::translate(-v[1], -v[2]);
        else if (name == "skewX" && n == 1)
            t = Matrix::skewX(v[0]);
        else if (name == "skewY" && n == 1)
            t = Matrix::skewY(v[0]);
        else
            return false;
        // Multiplying on the right makes the last transform listed act first: "translate(10)
        // scale(2)" takes x = 1 to 2 and then to 12.
        m = m * t;
    }
    out = m;
    return true;
}

} // namespace tidewell::svg
