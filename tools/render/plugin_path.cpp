/*
 * Picks the plug-in bundle to use: the build's own when its module resolves, else a path under
 * HOME, returned without checking that it exists.
 */
#include "plugin_path.h"

#include "host/module.h"

#include <cstdlib>

namespace render {

std::string defaultPlugin(const char* buildBundle) {
    if (buildBundle) {
        try {
            tidewell::host::moduleBinary(buildBundle); // throws unless the module is there
            return buildBundle;
        } catch (const tidewell::host::HostError&) {
        }
    }
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.vst3/Tidewell.vst3";
}

} // namespace render
