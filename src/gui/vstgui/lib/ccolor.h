/*
 * Holds a colour as four bytes and converts each channel to a fraction of 255 on request, which is
 * the form the cairo drawing code passes on. A set of constants names common colours.
 */
#pragma once

#include "vstguibase.h"

namespace VSTGUI {

/// An 8-bit-per-channel colour with straight (not premultiplied) alpha.
struct CColor {
    // Without arguments this is opaque white.
    constexpr CColor(uint8_t red = 255, uint8_t green = 255, uint8_t blue = 255,
                     uint8_t alpha = 255) noexcept
        : red(red), green(green), blue(blue), alpha(alpha) {}

    constexpr bool operator==(const CColor& o) const noexcept {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    constexpr bool operator!=(const CColor& o) const noexcept { return !(*this == o); }

    // The division happens in T, so T must be a floating-point type to keep the fraction: 127
    // gives about 0.498.
    template <class T = double> constexpr T normRed() const noexcept { return red / T(255); }
    template <class T = double> constexpr T normGreen() const noexcept { return green / T(255); }
    template <class T = double> constexpr T normBlue() const noexcept { return blue / T(255); }
    template <class T = double> constexpr T normAlpha() const noexcept { return alpha / T(255); }

    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t alpha;
};

// White with zero alpha, so it compares unequal to a transparent black.
inline constexpr CColor kTransparentCColor{255, 255, 255, 0};
inline constexpr CColor kBlackCColor{0, 0, 0, 255};
inline constexpr CColor kWhiteCColor{255, 255, 255, 255};
inline constexpr CColor kGreyCColor{127, 127, 127, 255};
inline constexpr CColor kRedCColor{255, 0, 0, 255};
inline constexpr CColor kGreenCColor{0, 255, 0, 255};
inline constexpr CColor kBlueCColor{0, 0, 255, 255};

} // namespace VSTGUI
