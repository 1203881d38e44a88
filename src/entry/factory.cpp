#include "entry/factory.h"

#include "build_settings.h"
#include "controller/plugin_controller.h"
#include "entry/class_ids.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "processor/plugin_processor.h"

using namespace Steinberg;

namespace tidewell {
namespace {

constexpr const char* kVendor = "Quillmoor";
constexpr const char* kClassVersion = "1.0.0.0";
// The interface revision the module is written against, not the headers it
// happens to be compiled with.
constexpr const char* kSdkVersion = "VST 3.8.0";

const PFactoryInfo& factoryInfo() {
    static const PFactoryInfo info(kVendor, TIDEWELL_HOME_PAGE, "mailto:" TIDEWELL_SUPPORT_MAIL,
                                   PFactoryInfo::kUnicode);
    return info;
}

const PClassInfo2& processorRecord() {
    static const PClassInfo2 info(processorClassId, PClassInfo::kManyInstances,
                                  kVstAudioEffectClass, "Tidewell", Vst::kDistributable,
                                  Vst::PlugType::kFx, "", kClassVersion, kSdkVersion);
    return info;
}

const PClassInfo2& controllerRecord() {
    static const PClassInfo2 info(controllerClassId, PClassInfo::kManyInstances,
                                  kVstComponentControllerClass, "Tidewell Controller", 0, "", "",
                                  kClassVersion, kSdkVersion);
    return info;
}

} // namespace

CPluginFactory* buildPluginFactory() {
    auto* factory = new CPluginFactory(factoryInfo());
    if (factory->registerClass(processorRecord(), PluginProcessor::createInstance) &&
        factory->registerClass(controllerRecord(), PluginController::createInstance))
        return factory;
    factory->release();
    return nullptr;
}

} // namespace tidewell
