#include "host/plug_frame.h"

namespace tidewell::host {

using namespace Steinberg;

tresult PLUGIN_API PlugFrame::resizeView(IPlugView* view, ViewRect* newSize) {
    if (!view || !newSize) return kInvalidArgument;
    requests.push_back(*newSize);
    if (refusesResize) return kResultFalse;
    if (!answerWithOnSize) return result.value_or(kResultTrue);
    ViewRect granted = answerSize.value_or(*newSize);
    if (!resizeWindow(granted)) return kResultFalse;
    const tresult applied = view->onSize(&granted);
    onSizeResults.push_back(applied);
    return result.value_or(applied == kResultTrue ? kResultTrue : kResultFalse);
}

tresult PLUGIN_API PlugFrame::queryInterface(const TUID iid, void** obj) {
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IPlugFrame)
    QUERY_INTERFACE(iid, obj, IPlugFrame::iid, IPlugFrame)
    if (offersRunLoop && runLoop && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
        runLoop->addRef();
        *obj = runLoop;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

bool PlugFrame::resizeWindow(const ViewRect&) {
    return true;
}

} // namespace tidewell::host
