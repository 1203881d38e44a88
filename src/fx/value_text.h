#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fxparams {

// Fixed-point text with the given number of decimals, as "{:.Nf}" formats it:
// correctly rounded from the exact double (ties to even), a minus sign for
// every negative value including negative zero, a full stop as the decimal
// point whatever the process locale. NaN reads "nan", infinities "inf" and
// "-inf".
std::string format_fixed(double value, int decimals);

// The number at the start of text, read with the C library's text-to-double
// grammar but independent of the process locale: leading white space, an
// optional sign, then decimal digits with optional point and exponent,
// "inf"/"infinity", "nan"/"nan(...)" or a hexadecimal float ("0x1.8p1").
// Whatever follows the number is ignored ("5 ms" reads 5).
//
// Empty when text starts with no number, or when the number is too large for
// a double. A number too small for a double reads as zero of its sign: it is
// still a number, and every caller limits values to a range anyway.
std::optional<double> read_number(std::string_view text);

} // namespace fxparams
