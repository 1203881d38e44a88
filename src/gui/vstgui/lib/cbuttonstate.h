/*
 * Packs mouse buttons, modifiers and click details into one 32-bit integer and answers questions
 * about it by masking. CButtonState converts implicitly from and to int32_t, so flags joined with
 * | can be passed where a state is expected.
 */
#pragma once

#include "vstguibase.h"

namespace VSTGUI {

/// Mouse buttons and modifier keys as bit flags (the older, packed form of the
/// state that events carry; IControlListener::controlModifierClicked takes it).
enum CButton : int32_t {
    kLButton = 1 << 1,
    kMButton = 1 << 2,
    kRButton = 1 << 3,
    kShift = 1 << 4,
    kControl = 1 << 5,
    kAlt = 1 << 6,
    kApple = 1 << 7,
    kButton4 = 1 << 8,
    kButton5 = 1 << 9,
    kDoubleClick = 1 << 10,
    kMouseWheelInverted = 1 << 11,
};

struct CButtonState {
    constexpr CButtonState(int32_t state = 0) noexcept : state(state) {}

    constexpr int32_t getButtonState() const noexcept {
        // kDoubleClick and kMouseWheelInverted are in neither mask. For kLButton | kShift (2 + 16
        // = 18) this gives 2 and getModifierState gives 16.
        return state & (kLButton | kMButton | kRButton | kButton4 | kButton5);
    }
    constexpr int32_t getModifierState() const noexcept {
        return state & (kShift | kControl | kAlt | kApple);
    }
    // True also while other buttons or modifiers are set.
    constexpr bool isLeftButton() const noexcept { return (state & kLButton) != 0; }
    constexpr bool isRightButton() const noexcept { return (state & kRButton) != 0; }
    constexpr bool isDoubleClick() const noexcept { return (state & kDoubleClick) != 0; }
    constexpr operator int32_t() const noexcept { return state; }
    constexpr bool operator==(const CButtonState& o) const noexcept { return state == o.state; }

    int32_t state;
};

} // namespace VSTGUI
