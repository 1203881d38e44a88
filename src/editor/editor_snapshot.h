#pragma once

#include "pluginterfaces/base/funknown.h"

// A view interface of this plug-in's own, for tools and tests that need the
// editor's pixels without a window: hosts never ask for it. Asked of the
// IPlugView that createView returned.
class IEditorSnapshot : public Steinberg::FUnknown {
public:
    // Draws the open editor into `pixels`: width × height pixels in cairo's
    // ARGB32 layout (premultiplied, native byte order), rows `stride` bytes
    // apart. width and height must be the editor's current size (getSize).
    // kResultFalse while no frame is open; kInvalidArgument for a null
    // buffer, another size or a stride too small or not a multiple of 4.
    virtual Steinberg::tresult PLUGIN_API drawSnapshot(void* pixels, Steinberg::int32 width,
                                                       Steinberg::int32 height,
                                                       Steinberg::int32 stride) = 0;

    static inline const Steinberg::FUID iid{0x5A1D7E3B, 0x0C6E4F21, 0x9B8D2E47, 0x61A0C3F5};
};

// A second tool-only view interface: rests the mouse pointer on a control, as
// a user's pointer does, so that a picture can show what hovering shows (a
// knob's value in its caption).
class IEditorPointer : public Steinberg::FUnknown {
public:
    // Moves the pointer over the centre of the control of parameter `id`.
    // kResultFalse while no frame is open; kInvalidArgument when no control
    // edits that parameter.
    virtual Steinberg::tresult PLUGIN_API pointAtParameter(Steinberg::uint32 id) = 0;

    static inline const Steinberg::FUID iid{0x7C2E94B1, 0x3D5A4E08, 0xA61F0B93, 0x2E7D58C4};
};

// The platform type that opens the editor off-screen, with no parent window.
inline constexpr Steinberg::FIDString kPlatformTypeOffscreen = "TidewellOffscreen";
