// The module's only exported symbols: the Linux entry and exit points and the
// factory getter. Everything else in the module is hidden (see exports.map).
// Nothing may unwind into the host, hence the catch-alls.

#include "entry/factory.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "sdk/module_init.h"

extern "C" {

SMTG_EXPORT_SYMBOL bool ModuleEntry(void* sharedLibraryHandle) {
    try {
        return tidewell::moduleEntry(sharedLibraryHandle);
    } catch (...) {
        return false;
    }
}

SMTG_EXPORT_SYMBOL bool ModuleExit() {
    try {
        return tidewell::moduleExit();
    } catch (...) {
        return false;
    }
}

SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() {
    try {
        return tidewell::sharedFactory(tidewell::buildPluginFactory);
    } catch (...) {
        return nullptr;
    }
}

} // extern "C"
