#pragma once

#include "vstguibase.h"

namespace VSTGUI {

enum CDrawModeFlags : uint32_t {
    kAliasing = 0,
    kAntiAliasing = 1 << 0,
    /// Without it, axis-aligned lines and rectangles of odd integral width are
    /// centred on pixels; paths are never snapped.
    kNonIntegralMode = 1 << 24,
};

struct CDrawMode {
    constexpr CDrawMode(uint32_t mode = kAliasing) noexcept : mode(mode) {}

    constexpr uint32_t modeIgnoringIntegralMode() const noexcept {
        return mode & ~kNonIntegralMode;
    }
    constexpr bool integralMode() const noexcept { return !(mode & kNonIntegralMode); }
    constexpr bool aliasing() const noexcept { return modeIgnoringIntegralMode() == kAliasing; }
    constexpr bool antiAliasing() const noexcept {
        return modeIgnoringIntegralMode() == kAntiAliasing;
    }
    constexpr uint32_t operator()() const noexcept { return mode; }
    constexpr bool operator==(const CDrawMode& o) const noexcept { return mode == o.mode; }
    constexpr bool operator!=(const CDrawMode& o) const noexcept { return mode != o.mode; }

    uint32_t mode;
};

enum CDrawStyle { kDrawStroked = 0, kDrawFilled, kDrawFilledAndStroked };

} // namespace VSTGUI
