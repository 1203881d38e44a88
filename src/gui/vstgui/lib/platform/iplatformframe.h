#pragma once
// The seam between CFrame and a window system. CFrame creates one platform
// frame when it opens and talks to it through IPlatformFrame; the platform
// frame calls back through IPlatformFrameCallback to draw and to deliver input.

#include "../crect.h"
#include "../vstguibase.h"
#include "../vstguifwd.h"

namespace VSTGUI {

struct Event;

/// Platform-specific options for CFrame::open; none exist off-screen.
class IPlatformFrameConfig {
public:
    virtual ~IPlatformFrameConfig() noexcept = default;
};

/// What a window system asks of the frame it shows.
class IPlatformFrameCallback {
public:
    virtual ~IPlatformFrameCallback() noexcept = default;
    /// Draws the part `rect` (frame coordinates) of the tree with `context`.
    virtual bool platformDrawRect(CDrawContext* context, const CRect& rect) = 0;
    /// Delivers input in frame coordinates.
    virtual void platformOnEvent(Event& event) = 0;
    /// The window's content scale changed.
    virtual void platformScaleFactorChanged(double newScaleFactor) = 0;
    /// The window system gave the frame's window this size by itself (a host
    /// that sizes the embedded window directly); the frame has not taken it yet.
    virtual void platformOnWindowResized(const CRect& size) { (void)size; }
};

/// What CFrame asks of a window system.
class IPlatformFrame : public ReferenceCounted {
public:
    /// The platform frame for `parentType`, showing `frame` at `size` inside
    /// `parent`; null when the type is not supported here or the window cannot
    /// be made. The caller owns the one reference.
    static IPlatformFrame* createPlatformFrame(IPlatformFrameCallback* frame, const CRect& size,
                                               void* parent, PlatformType parentType,
                                               IPlatformFrameConfig* config = nullptr);

    /// Marks `rect` (frame coordinates) to be drawn again.
    virtual bool invalidRect(const CRect& rect) = 0;
    virtual bool setSize(const CRect& newSize) = 0;
    virtual bool getSize(CRect& size) const = 0;
    /// Device pixels per frame unit.
    virtual double getScaleFactor() const { return 1.; }
    /// The window system's handle of the frame's own window (null off-screen).
    virtual void* getPlatformRepresentation() const = 0;
    virtual PlatformType getPlatformType() const = 0;
    /// The frame is closing: release the window and every handler now. No
    /// callback comes after this.
    virtual void onFrameClosed() = 0;

    IPlatformFrameCallback* getFrame() const { return frame; }

protected:
    explicit IPlatformFrame(IPlatformFrameCallback* frame) : frame(frame) {}

    IPlatformFrameCallback* frame;
};

} // namespace VSTGUI
