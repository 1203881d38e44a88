#pragma once

namespace tidewell {

// Starts program (a path, or a name looked up in PATH) with argument as its
// only argument, without a shell, and returns at once: the program is not
// waited for, leaves no zombie behind, and prints nowhere (its standard
// streams go to /dev/null). False when the program cannot be found or the
// process cannot be created; its own outcome is never examined.
bool launchDetached(const char* program, const char* argument) noexcept;

// Opens address in the user's default application (a web page in the
// browser) through the desktop's opener, "xdg-open". Does nothing when the
// opener is missing.
void openAddress(const char* address) noexcept;

// Replaces the opener program; lets tests watch openAddress without a
// browser. Null restores "xdg-open". The text must outlive its use.
void setAddressOpener(const char* program) noexcept;

} // namespace tidewell
