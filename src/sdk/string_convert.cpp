#include "sdk/string_convert.h"

#include <cstdint>
#include <type_traits>

namespace tidewell {

static_assert(std::is_same_v<Steinberg::char16, char16_t>, "the host's UTF-16 unit is char16_t");

namespace {

constexpr char32_t invalid = 0xFFFFFFFF;

// Decodes one code point at text[i] and advances i; invalid for malformed,
// overlong or surrogate encodings and for code points beyond U+10FFFF.
char32_t decodeUtf8(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    std::size_t length = 0;
    char32_t cp = 0;
    std::uint8_t low = 0x80;  // bounds of the second byte, which rule out
    std::uint8_t high = 0xBF; // overlong forms and surrogates
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return invalid;
    }
    if (text.size() - i < length) return invalid;
    for (std::size_t k = 1; k < length; ++k) {
        const std::uint8_t b = byte(i + k);
        const bool ok = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
        if (!ok) return invalid;
        cp = (cp << 6) | (b & 0x3F);
    }
    i += length;
    return cp;
}

bool isHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Decodes one code point at text[i] and advances i; invalid, past one unit,
// for an unpaired surrogate.
char32_t decodeUtf16(std::u16string_view text, std::size_t& i) {
    const char16_t u = text[i++];
    if (isHighSurrogate(u) && i < text.size() && isLowSurrogate(text[i]))
        return 0x10000 + ((char32_t(u) - 0xD800) << 10) + (text[i++] - 0xDC00);
    return isHighSurrogate(u) || isLowSurrogate(u) ? invalid : u;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Converts text, putting replacement for each unpaired surrogate; empty when
// one occurs and replacement is invalid.
std::optional<std::string> toUtf8(std::u16string_view text, char32_t replacement) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = decodeUtf16(text, i);
        if (cp == invalid) cp = replacement;
        if (cp == invalid) return std::nullopt;
        appendUtf8(result, cp);
    }
    return result;
}

} // namespace

bool utf8ToUtf16(std::string_view text, Steinberg::char16* dest, std::size_t capacity) noexcept {
    if (!dest || capacity == 0) return false;
    // First pass: validate and count, so that a refusal leaves dest untouched.
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = decodeUtf8(text, i);
        // A zero would end the text early on the host's side.
        if (cp == invalid || cp == 0) return false;
        units += cp >= 0x10000 ? 2 : 1;
        if (units >= capacity) return false;
    }
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = decodeUtf8(text, i);
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            dest[out++] = static_cast<char16_t>(0xD800 + (v >> 10));
            dest[out++] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            dest[out++] = static_cast<char16_t>(cp);
        }
    }
    dest[out] = 0;
    return true;
}

std::optional<std::string> utf16ToUtf8(std::u16string_view text) {
    return toUtf8(text, invalid);
}

std::optional<std::string> utf16ToUtf8(const Steinberg::char16* text) {
    if (!text) return std::nullopt;
    return utf16ToUtf8(std::u16string_view(text));
}

std::string utf16ToUtf8Lenient(std::u16string_view text) {
    return *toUtf8(text, 0xFFFD);
}

std::string utf16ToUtf8Lenient(const Steinberg::char16* buffer, std::size_t capacity) {
    if (!buffer) return {};
    const std::u16string_view whole(buffer, capacity);
    return utf16ToUtf8Lenient(whole.substr(0, whole.find(u'\0')));
}

} // namespace tidewell
