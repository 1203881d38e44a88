#include "host/host_application.h"

#include "pluginterfaces/base/ustring.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

namespace tidewell::host {

using namespace Steinberg;

HostApplication::HostApplication(std::string name, Objects objects) : hostName(std::move(name)) {
    if (objects == Objects::offered) objectMaker.reset(new Vst::HostApplication);
}

HostApplication::~HostApplication() = default;

void HostApplication::DeleteObjectMaker::operator()(Vst::IHostApplication* maker) const {
    delete static_cast<Vst::HostApplication*>(maker);
}

tresult PLUGIN_API HostApplication::getName(Vst::String128 name) {
    if (!name) return kInvalidArgument;
    UString(name, 128).fromAscii(hostName.c_str());
    return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance(TUID cid, TUID iid, void** obj) {
    if (objectMaker) return objectMaker->createInstance(cid, iid, obj);
    if (obj) *obj = nullptr;
    return kResultFalse;
}

tresult PLUGIN_API HostApplication::queryInterface(const TUID iid, void** obj) {
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IHostApplication)
    QUERY_INTERFACE(iid, obj, IHostApplication::iid, IHostApplication)
    // Everything else the SDK's host supports, such as IPlugInterfaceSupport.
    if (objectMaker) return objectMaker->queryInterface(iid, obj);
    *obj = nullptr;
    return kNoInterface;
}

} // namespace tidewell::host
