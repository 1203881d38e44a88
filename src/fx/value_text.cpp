#include "fx/value_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace fxparams {

std::string format_fixed(double value, int decimals) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0.0 ? "-inf" : "inf";
    if (decimals < 0) decimals = 0;
    if (decimals > 20) decimals = 20;
    // The largest finite double has 309 integer digits.
    std::array<char, 340> buffer;
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                         std::chars_format::fixed, decimals);
    if (ec != std::errc{}) return "nan";
    return std::string(buffer.data(), end);
}

namespace {

// White space as the "C" locale's isspace knows it.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_hex_digit(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Decides, for a number that a double cannot hold, whether it was too large
// (true) or too small. Such numbers lie far beyond 1 or far below it, so the
// position of the first significant digit plus the exponent tells them apart.
bool too_large(std::string_view number, bool hex) {
    const auto digit = hex ? is_hex_digit : is_digit;
    const char exponent_mark = hex ? 'p' : 'e';
    std::size_t i = 0;
    std::int64_t integer_digits = 0;
    bool seen_significant = false;
    while (i < number.size() && digit(number[i])) {
        if (number[i] != '0') seen_significant = true;
        if (seen_significant) ++integer_digits;
        ++i;
    }
    std::int64_t magnitude = integer_digits - 1;
    if (i < number.size() && number[i] == '.') {
        ++i;
        std::int64_t leading_zeros = 0;
        while (i < number.size() && digit(number[i])) {
            if (!seen_significant) {
                if (number[i] == '0') {
                    ++leading_zeros;
                } else {
                    seen_significant = true;
                    magnitude = -leading_zeros - 1;
                }
            }
            ++i;
        }
    }
    if (!seen_significant) return false;

    std::int64_t exponent = 0;
    if (i < number.size() && (number[i] | 0x20) == exponent_mark) {
        ++i;
        bool negative = false;
        if (i < number.size() && (number[i] == '+' || number[i] == '-')) {
            negative = number[i] == '-';
            ++i;
        }
        // Saturate: only the sign of the total matters.
        while (i < number.size() && is_digit(number[i])) {
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (number[i] - '0');
            ++i;
        }
        if (negative) exponent = -exponent;
    }
    const std::int64_t total = hex ? magnitude * 4 + exponent : magnitude + exponent;
    return total >= 0;
}

} // namespace

std::optional<double> read_number(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_space(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::string_view rest = text.substr(i);
    // from_chars takes a minus sign of its own; a second sign is no number.
    if (rest.empty() || rest[0] == '+' || rest[0] == '-') return std::nullopt;

    double value = 0.0;
    if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        const std::string_view digits = rest.substr(2);
        // "0x" not followed by a hexadecimal mantissa is just the number 0.
        const bool mantissa = !digits.empty() && (is_hex_digit(digits[0]) || digits[0] == '.');
        if (mantissa) {
            const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(),
                                                   value, std::chars_format::hex);
            if (ec == std::errc::invalid_argument) {
                value = 0.0;
            } else if (ec == std::errc::result_out_of_range) {
                if (too_large(digits.substr(0, end - digits.data()), true)) return std::nullopt;
                value = 0.0;
            }
        }
    } else {
        const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value,
                                               std::chars_format::general);
        if (ec == std::errc::invalid_argument) return std::nullopt;
        if (ec == std::errc::result_out_of_range) {
            if (too_large(rest.substr(0, end - rest.data()), false)) return std::nullopt;
            value = 0.0;
        }
    }
    return negative ? -value : value;
}

} // namespace fxparams
