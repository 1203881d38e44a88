#pragma once
// What the X11 side of the GUI layer needs from a host: its run loop. On Linux
// a plug-in must not run an event loop or thread of its own; the host's loop
// watches the X connection and runs the GUI layer's timers.

#include "../iplatformframe.h"

#include <cstdint>

namespace VSTGUI::X11 {

struct IEventHandler {
    virtual void onEvent() = 0;
    virtual ~IEventHandler() noexcept = default;
};

struct ITimerHandler {
    virtual void onTimer() = 0;
    virtual ~ITimerHandler() noexcept = default;
};

/// The host's run loop: calls an event handler whenever its file descriptor is
/// readable and a timer handler every `interval` milliseconds.
struct IRunLoop : virtual IReference {
    virtual bool registerEventHandler(int fd, IEventHandler* handler) = 0;
    virtual bool unregisterEventHandler(IEventHandler* handler) = 0;
    virtual bool registerTimer(uint64_t interval, ITimerHandler* handler) = 0;
    virtual bool unregisterTimer(ITimerHandler* handler) = 0;
};

/// CFrame::open's configuration for PlatformType::kX11EmbedWindowID: the run
/// loop is required.
struct FrameConfig : IPlatformFrameConfig {
    SharedPointer<IRunLoop> runLoop;
    /// Size hints for hosts that size the window themselves (WM_NORMAL_HINTS):
    /// the smallest, the natural and the largest size; a zero side gives none.
    CPoint minSize;
    CPoint baseSize;
    CPoint maxSize;
};

/// The run loop the GUI layer's timers go to while X11 frames are open. Every
/// open frame calls init with its loop and exit when it closes; the first
/// loop serves until its frames are gone, then the next one takes over, and
/// when the last frame closes the running timers go back to VSTGUI::RunLoop.
struct RunLoop {
    static void init(const SharedPointer<IRunLoop>& runLoop);
    static void exit(const SharedPointer<IRunLoop>& runLoop);
    /// The loop that runs the timers now; null while no X11 frame is open.
    static SharedPointer<IRunLoop> get();
};

/// Xft.dpi / 96 from the default display's resource database; 1.0 when unset
/// or unreachable.
double getDesktopScaleFactor();

} // namespace VSTGUI::X11
