#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "pluginterfaces/base/ftypes.h"

// UTF-8 inside the plug-in, UTF-16 at the host interface.
namespace tidewell {

// Writes text as zero-terminated UTF-16 into dest, which holds capacity code
// units including the terminator (128 for a String128). False, with dest
// untouched, when text is not valid UTF-8 or does not fit.
bool utf8ToUtf16(std::string_view text, Steinberg::char16* dest, std::size_t capacity) noexcept;

// Converts UTF-16 to UTF-8; empty when text holds an unpaired surrogate.
// Throws std::bad_alloc like any string allocation.
std::optional<std::string> utf16ToUtf8(std::u16string_view text);

// The same for a zero-terminated text; empty for a null pointer.
std::optional<std::string> utf16ToUtf8(const Steinberg::char16* text);

// Converts UTF-16 to UTF-8, putting U+FFFD for each unpaired surrogate: for
// text that is shown or written out rather than refused (a module's names).
std::string utf16ToUtf8Lenient(std::u16string_view text);

// The same for a fixed buffer of capacity units (such as a String128), up to
// its first zero or its end; empty for a null buffer.
std::string utf16ToUtf8Lenient(const Steinberg::char16* buffer, std::size_t capacity);

} // namespace tidewell
