// Lexical pieces of SVG attribute values: numbers, lengths, colours, transforms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tidewell::svg {

// Affine map x' = a*x + c*y + e, y' = b*x + d*y + f (the SVG matrix(a b c d e f) order).
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    static Matrix translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static Matrix scale(double x, double y) { return {x, 0, 0, y, 0, 0}; }
    static Matrix rotate(double degrees);
    static Matrix skewX(double degrees);
    static Matrix skewY(double degrees);

    // (*this * o)(p) == (*this)(o(p)): o is applied first.
    Matrix operator*(const Matrix& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b,     a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.e + c * o.f + e, b * o.e + d * o.f + f};
    }
    double mapX(double x, double y) const { return a * x + c * y + e; }
    double mapY(double x, double y) const { return b * x + d * y + f; }
    // Average length of the images of the unit axes: how much a line width grows.
    double averageScale() const;
    bool isFinite() const;
    // False (and `out` untouched) when the matrix is singular or the result not finite.
    bool invert(Matrix& out) const;
};

// Reads whitespace- and comma-separated numbers, flags and words from an attribute value.
class Scanner {
public:
    explicit Scanner(std::string_view text) : s(text) {}

    bool atEnd() const { return pos >= s.size(); }
    char peek() const { return atEnd() ? '\0' : s[pos]; }
    void advance() { ++pos; }
    std::size_t position() const { return pos; }
    std::string_view rest() const { return s.substr(pos); }

    void skipSpace();
    // Skips whitespace and at most one comma.
    void skipSeparator();
    // Reads one number after optional whitespace; on failure nothing is consumed.
    bool number(double& out);
    // Reads an arc flag, a single '0' or '1' that needs no separator after it.
    bool flag(bool& out);
    // Consumes `c` after optional whitespace.
    bool consume(char c);

private:
    std::string_view s;
    std::size_t pos = 0;
};

enum class Unit { None, Px, Pt, Pc, Mm, Cm, In, Em, Ex, Percent };

struct Length {
    double value = 0;
    Unit unit = Unit::None;
};

std::string_view trim(std::string_view s);
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// The whole (trimmed) text must be one number.
bool parseNumber(std::string_view text, double& out);
// A number with an optional unit; the whole (trimmed) text must match.
bool parseLength(std::string_view text, Length& out);
// Reads a length at the scanner's position (used for lists).
bool scanLength(Scanner& sc, Length& out);
// Pixels per unit at `dpi`; a percentage or unit-less value is 1.
double toPixels(double value, Unit unit, double dpi);

// Hex (#rgb, #rgba, #rrggbb, #rrggbbaa), rgb()/rgba() with numbers or percentages, and the
// common keywords, to 0xAABBGGRR. `none` and `currentColor` are paints, not colours: false.
bool parseColor(std::string_view text, std::uint32_t& out);

// A transform list; false (and `out` untouched) on any syntax error.
bool parseTransform(std::string_view text, Matrix& out);

} // namespace tidewell::svg
