#include "editor/quillmoor_editor.h"

#include <algorithm>
#include <cstring>

#include "editor/editor_snapshot.h"
#include "editor/window_limits.h"
#include "vstgui/lib/events.h"

using namespace Steinberg;

namespace {

constexpr uint32_t initialIdlePeriodMs = 100;

// The host's virtual key codes 1 to 57 are the GUI layer's; others carry no key.
constexpr int16 lastVirtualKey = 57;

// The host's modifier bits (shift, alternate, command, control), the low four.
enum HostModifier : int16 {
    hostShift = 1 << 0,
    hostAlternate = 1 << 1,
    hostCommand = 1 << 2,
    hostControl = 1 << 3
};

// The character a key without one stands for, as the SDK's key tables give it.
char32_t characterOfVirtualKey(VSTGUI::VirtualKey key) {
    using VSTGUI::VirtualKey;
    if (key >= VirtualKey::NumPad0 && key <= VirtualKey::NumPad9)
        return U'0' + (static_cast<char32_t>(key) - static_cast<char32_t>(VirtualKey::NumPad0));
    switch (key) {
    case VirtualKey::Space:
        return U' ';
    case VirtualKey::Multiply:
        return U'*';
    case VirtualKey::Add:
        return U'+';
    case VirtualKey::Subtract:
        return U'-';
    case VirtualKey::Decimal:
        return U'.';
    case VirtualKey::Divide:
        return U'/';
    case VirtualKey::Equals:
        return U'=';
    default:
        return 0;
    }
}

} // namespace

QuillmoorEditor::QuillmoorEditor(EditorOwner* controller, const ViewRect* size)
    : CPluginView(size), controller(controller),
      idleTimer(new VSTGUI::CVSTGUITimer(this, initialIdlePeriodMs, false)) {}

QuillmoorEditor::~QuillmoorEditor() {
    idleTimer->stop();
    idleTimer->forget();
    plugFrame = nullptr;
    plugFrameRef = nullptr;
}

tresult PLUGIN_API QuillmoorEditor::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    QUERY_INTERFACE(iid, obj, IPlugView::iid, IPlugView)
    return FObject::queryInterface(iid, obj);
}

int32_t QuillmoorEditor::getNbReference() const {
    return const_cast<QuillmoorEditor*>(this)->getRefCount();
}

VSTGUI::CMessageResult QuillmoorEditor::notify(VSTGUI::CBaseObject* /*sender*/,
                                               VSTGUI::IdStringPtr message) {
    if (message != VSTGUI::CVSTGUITimer::kMsgTimer) return VSTGUI::kMessageUnknown;
    if (frame) frame->idle();
    return VSTGUI::kMessageNotified;
}

void QuillmoorEditor::beginEdit(int32_t /*index*/) {}

void QuillmoorEditor::endEdit(int32_t /*index*/) {}

int32_t QuillmoorEditor::getKnobMode() const {
    return VSTGUI::kLinearMode;
}

void QuillmoorEditor::setIdleRate(int32_t milliseconds) {
    idleTimer->setFireTime(static_cast<uint32_t>(milliseconds > 0 ? milliseconds : 1));
}

tresult PLUGIN_API QuillmoorEditor::isPlatformTypeSupported(FIDString type) {
    return type && std::strcmp(type, kPlatformTypeNSView) == 0 ? kResultTrue : kInvalidArgument;
}

tresult PLUGIN_API QuillmoorEditor::attached(void* parent, FIDString type) {
    try {
        if (isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
        // Only the off-screen frame of the project's tools opens without a window.
        if (!parent && std::strcmp(type, kPlatformTypeOffscreen) != 0) return kResultFalse;
        // A view is attached once at a time; a second frame would be lost.
        if (frame) return kResultFalse;
        VSTGUI::PlatformType platformType = VSTGUI::PlatformType::kDefaultNative;
        if (std::strcmp(type, kPlatformTypeNSView) == 0)
            platformType = VSTGUI::PlatformType::kNSView;
        else if (std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0)
            platformType = VSTGUI::PlatformType::kX11EmbedWindowID;
        if (!open(parent, platformType)) return kResultFalse;
        const VSTGUI::CRect& size = frame->getViewSize();
        rect = ViewRect(0, 0, static_cast<int32>(size.getWidth()),
                        static_cast<int32>(size.getHeight()));
        if (plugFrameRef) plugFrameRef->resizeView(this, &rect);
        idleTimer->start();
        return CPluginView::attached(parent, type);
    } catch (...) {
        return kResultFalse;
    }
}

tresult PLUGIN_API QuillmoorEditor::removed() {
    try {
        idleTimer->stop();
        close();
    } catch (...) {
    }
    return CPluginView::removed();
}

tresult PLUGIN_API QuillmoorEditor::onSize(ViewRect* newSize) {
    if (!newSize) return kInvalidArgument;
    // Whatever the host's window, the frame (and the pixels it keeps) stays
    // within the largest window.
    if (frame)
        frame->setSize(std::min<double>(newSize->getWidth(), maxWindowWidth),
                       std::min<double>(newSize->getHeight(), maxWindowHeight));
    return CPluginView::onSize(newSize);
}

tresult PLUGIN_API QuillmoorEditor::setFrame(IPlugFrame* hostFrame) {
    plugFrameRef = hostFrame;
    plugFrame = hostFrame;
    return kResultTrue;
}

tresult PLUGIN_API QuillmoorEditor::onWheel(float distance) {
    if (!frame) return kResultFalse;
    VSTGUI::MouseWheelEvent event;
    frame->getCurrentMouseLocation(event.mousePosition);
    event.deltaY = distance;
    frame->dispatchEvent(event);
    return event.consumed ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API QuillmoorEditor::onKeyDown(char16 key, int16 keyCode, int16 modifiers) {
    return dispatchKey(VSTGUI::EventType::KeyDown, key, keyCode, modifiers);
}

tresult PLUGIN_API QuillmoorEditor::onKeyUp(char16 key, int16 keyCode, int16 modifiers) {
    return dispatchKey(VSTGUI::EventType::KeyUp, key, keyCode, modifiers);
}

tresult QuillmoorEditor::dispatchKey(VSTGUI::EventType type, char16 key, int16 keyCode,
                                     int16 modifiers) {
    if (!frame) return kResultFalse;
    VSTGUI::KeyboardEvent event(type);
    if (keyCode > 0 && keyCode <= lastVirtualKey)
        event.virt = static_cast<VSTGUI::VirtualKey>(keyCode);
    event.character = key ? static_cast<char32_t>(key) : characterOfVirtualKey(event.virt);
    if (modifiers & hostShift) event.modifiers.add(VSTGUI::ModifierKey::Shift);
    if (modifiers & hostAlternate) event.modifiers.add(VSTGUI::ModifierKey::Alt);
    if (modifiers & hostCommand) event.modifiers.add(VSTGUI::ModifierKey::Control);
    if (modifiers & hostControl) event.modifiers.add(VSTGUI::ModifierKey::Super);
    frame->dispatchEvent(event);
    return event.consumed ? kResultTrue : kResultFalse;
}
