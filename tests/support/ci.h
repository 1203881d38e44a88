#pragma once

#include <cstdlib>

namespace tidewell::testing {

// True inside CI (CI set to anything), where a missing X server or tool is a
// failure rather than a skip.
inline bool inCI() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0';
}

} // namespace tidewell::testing
