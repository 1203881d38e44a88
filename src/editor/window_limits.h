#pragma once

#include <algorithm>

// The largest editor window in device pixels, whatever the content scale: an
// 8K screen. Every host-given size is brought within it before the frame and
// its back buffer take it; beyond it a hostile or mistaken resize would make
// the editor allocate gigabytes inside the host.
inline constexpr double maxWindowWidth = 7680.;
inline constexpr double maxWindowHeight = 4320.;

// The largest window in unscaled pixels.
inline constexpr double maxUnscaledWidth = 7680.;
inline constexpr double maxUnscaledHeight = 4320.;

// The largest window at content scale `scale`, in device pixels: the largest
// unscaled window scaled, within the 8K screen.
inline double maxScaledWidth(double scale) {
    return std::min(maxUnscaledWidth * scale, maxWindowWidth);
}
inline double maxScaledHeight(double scale) {
    return std::min(maxUnscaledHeight * scale, maxWindowHeight);
}
