#pragma once
// Input events, delivered by CFrame::dispatchEvent to the views.

#include "cbuttonstate.h"
#include "cpoint.h"

#include <initializer_list>

namespace VSTGUI {

enum class EventType : uint32_t {
    Unknown,
    MouseDown,
    MouseMove,
    MouseUp,
    MouseCancel,
    MouseEnter,
    MouseExit,
    MouseWheel,
    ZoomGesture,
    KeyUp,
    KeyDown,
};

/// Whether a receiver has handled the event; converts to and from bool.
struct EventConsumeState {
    static constexpr uint32_t kNotHandled = 0;
    static constexpr uint32_t kHandled = 1;

    EventConsumeState& operator=(bool handled) noexcept {
        data = handled ? kHandled : kNotHandled;
        return *this;
    }
    operator bool() const noexcept { return data & kHandled; }
    void reset() noexcept { data = kNotHandled; }

    uint32_t data{kNotHandled};
};

struct Event {
    Event() noexcept = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    Event(Event&&) = default;
    Event& operator=(Event&&) = default;
    virtual ~Event() noexcept = default;

    EventType type{EventType::Unknown};
    uint64_t id{0};
    /// Milliseconds, as the sender measures them; only informative here.
    uint64_t timestamp{0};
    EventConsumeState consumed;
};

enum class ModifierKey : uint32_t {
    Shift = 1 << 0,
    Alt = 1 << 1,
    Control = 1 << 2,
    Super = 1 << 3,
    None = 0,
};

/// The set of modifier keys held during an event.
struct Modifiers {
    constexpr Modifiers() noexcept = default;
    constexpr Modifiers(std::initializer_list<ModifierKey> keys) noexcept {
        for (auto k : keys)
            data |= static_cast<uint32_t>(k);
    }

    constexpr bool empty() const noexcept { return data == 0; }
    /// True when `key` is held, possibly with others.
    constexpr bool has(ModifierKey key) const noexcept {
        return (data & static_cast<uint32_t>(key)) != 0;
    }
    /// True when exactly `key` is held.
    constexpr bool is(ModifierKey key) const noexcept { return data == static_cast<uint32_t>(key); }
    /// True when exactly the keys of `keys` are held.
    constexpr bool is(std::initializer_list<ModifierKey> keys) const noexcept {
        return data == Modifiers(keys).data;
    }
    constexpr bool operator==(const Modifiers& o) const noexcept { return data == o.data; }
    void add(ModifierKey key) noexcept { data |= static_cast<uint32_t>(key); }
    void remove(ModifierKey key) noexcept { data &= ~static_cast<uint32_t>(key); }
    void clear() noexcept { data = 0; }

    uint32_t data{0};
};

struct ModifierEvent : Event {
    Modifiers modifiers;
};

/// An event at a point. The point is in the receiving view's parent
/// coordinates (the coordinates of its view size); the frame receives it in
/// its own, window, coordinates.
struct MousePositionEvent : ModifierEvent {
    CPoint mousePosition;
};

enum class MouseButton : uint32_t {
    None = 0,
    Left = 1 << 1,
    Right = 1 << 2,
    Middle = 1 << 3,
    Fourth = 1 << 4,
    Fifth = 1 << 5,
};

/// The set of mouse buttons held during an event.
struct MouseEventButtonState {
    constexpr MouseEventButtonState() noexcept = default;
    constexpr MouseEventButtonState(MouseButton b) noexcept : data(static_cast<uint32_t>(b)) {}

    constexpr bool isLeft() const noexcept {
        return data == static_cast<uint32_t>(MouseButton::Left);
    }
    constexpr bool isRight() const noexcept {
        return data == static_cast<uint32_t>(MouseButton::Right);
    }
    constexpr bool isMiddle() const noexcept {
        return data == static_cast<uint32_t>(MouseButton::Middle);
    }
    /// True when exactly `b` is held.
    constexpr bool is(MouseButton b) const noexcept { return data == static_cast<uint32_t>(b); }
    /// True when `b` is held, possibly with others.
    constexpr bool has(MouseButton b) const noexcept {
        return (data & static_cast<uint32_t>(b)) != 0;
    }
    constexpr bool empty() const noexcept { return data == 0; }
    constexpr bool operator==(const MouseEventButtonState& o) const noexcept {
        return data == o.data;
    }
    void add(MouseButton b) noexcept { data |= static_cast<uint32_t>(b); }
    void clear() noexcept { data = 0; }

    uint32_t data{0};
};

struct MouseEvent : MousePositionEvent {
    MouseEventButtonState buttonState;
};

struct MouseDownUpMoveEvent : MouseEvent {
    uint32_t clickCount{0};

    /// A mouse-down receiver that needs no moves and no up sets this.
    void ignoreFollowUpMoveAndUpEvents(bool state) noexcept { ignoreFollowUp = state; }
    bool ignoreFollowUpMoveAndUpEvents() const noexcept { return ignoreFollowUp; }

private:
    bool ignoreFollowUp{false};
};

struct MouseDownEvent : MouseDownUpMoveEvent {
    MouseDownEvent() noexcept { type = EventType::MouseDown; }
    MouseDownEvent(const CPoint& pos, MouseEventButtonState buttons) noexcept : MouseDownEvent() {
        mousePosition = pos;
        buttonState = buttons;
    }
};

struct MouseMoveEvent : MouseDownUpMoveEvent {
    MouseMoveEvent() noexcept { type = EventType::MouseMove; }
    MouseMoveEvent(const CPoint& pos, MouseEventButtonState buttons = {}) noexcept
        : MouseMoveEvent() {
        mousePosition = pos;
        buttonState = buttons;
    }
};

struct MouseUpEvent : MouseDownUpMoveEvent {
    MouseUpEvent() noexcept { type = EventType::MouseUp; }
    MouseUpEvent(const CPoint& pos, MouseEventButtonState buttons) noexcept : MouseUpEvent() {
        mousePosition = pos;
        buttonState = buttons;
    }
};

struct MouseCancelEvent : Event {
    MouseCancelEvent() noexcept { type = EventType::MouseCancel; }
};

struct MouseEnterEvent : MouseEvent {
    MouseEnterEvent() noexcept { type = EventType::MouseEnter; }
};

struct MouseExitEvent : MouseEvent {
    MouseExitEvent() noexcept { type = EventType::MouseExit; }
};

struct MouseWheelEvent : MousePositionEvent {
    enum Flags : uint32_t {
        DirectionInvertedFromDevice = 1 << 0,
        PreciseDeltas = 1 << 1,
    };
    MouseWheelEvent() noexcept { type = EventType::MouseWheel; }

    CCoord deltaX{0.};
    CCoord deltaY{0.};
    uint32_t flags{0};
};

/// Keys without a character. The values 1 to 57 match the VST 3 SDK's virtual
/// key codes, so a host's code converts by a cast.
enum class VirtualKey : uint32_t {
    None = 0,
    Back,
    Tab,
    Clear,
    Return,
    Pause,
    Escape,
    Space,
    Next,
    End,
    Home,
    Left,
    Up,
    Right,
    Down,
    PageUp,
    PageDown,
    Select,
    Print,
    Enter,
    Snapshot,
    Insert,
    Delete,
    Help,
    NumPad0,
    NumPad1,
    NumPad2,
    NumPad3,
    NumPad4,
    NumPad5,
    NumPad6,
    NumPad7,
    NumPad8,
    NumPad9,
    Multiply,
    Add,
    Separator,
    Subtract,
    Decimal,
    Divide,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    NumLock,
    Scroll,
    ShiftModifier,
    ControlModifier,
    AltModifier,
    Equals,
};

struct KeyboardEvent : ModifierEvent {
    KeyboardEvent() noexcept { type = EventType::KeyDown; }
    explicit KeyboardEvent(EventType t) noexcept { type = t; }

    /// The character typed, or 0.
    char32_t character{0};
    VirtualKey virt{VirtualKey::None};
    bool isRepeat{false};
};

/// The packed form of a mouse event's buttons and modifiers.
CButtonState buttonStateFromMouseEvent(const MouseEvent& event);

} // namespace VSTGUI
