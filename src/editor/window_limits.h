#pragma once

// The largest editor window in device pixels, whatever the content scale: an
// 8K screen. Every host-given size is brought within it before the frame and
// its back buffer take it; beyond it a hostile or mistaken resize would make
// the editor allocate gigabytes inside the host.
inline constexpr double maxWindowWidth = 7680.;
inline constexpr double maxWindowHeight = 4320.;
