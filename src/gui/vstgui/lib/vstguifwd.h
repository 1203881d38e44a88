#pragma once
// Forward declarations and small enumerations used across the GUI layer.

#include "vstguibase.h"

namespace VSTGUI {

class CBaseObject;
class CView;
class CViewContainer;
class CFrame;
class CControl;
class CKnobBase;
class COnOffButton;
class CDrawContext;
class CGraphicsPath;
class CGradient;
class CBitmap;
class CVSTGUITimer;
class CCommandMenuItem;
class CommandMenuItemTargetAdapter;
class IControlListener;
class IMouseObserver;
class IViewAddedRemovedObserver;
class VSTGUIEditorInterface;
class IPlatformFrameConfig;
struct CPoint;
struct CRect;
struct CColor;
struct CGraphicsTransform;
struct CButtonState;

struct Event;
struct MouseEvent;
struct MouseDownEvent;
struct MouseMoveEvent;
struct MouseUpEvent;
struct MouseCancelEvent;
struct MouseEnterEvent;
struct MouseExitEvent;
struct MouseWheelEvent;
struct KeyboardEvent;

/// How a knob follows the mouse.
enum CKnobMode { kCircularMode = 0, kRelativCircularMode, kLinearMode };

/// Kind of the native parent handed to CFrame::open. This layer draws
/// off-screen, so every kind is accepted and the handle is only recorded.
enum class PlatformType : int32_t {
    kHWND,
    kWindowRef,
    kNSView,
    kUIView,
    kHIView,
    kX11EmbedWindowID,
    kDefaultNative = kNSView,
};

using PlatformInstanceHandle = void*;

} // namespace VSTGUI
