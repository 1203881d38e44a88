// The GUI library is started at the module's first entry (it needs the
// module's handle to find its resources) and stopped at its last exit.

#include "sdk/module_init.h"

#if TIDEWELL_HAS_VSTGUI
#include "vstgui/lib/vstguiinit.h"
#endif

namespace {

void startGui() {
#if TIDEWELL_HAS_VSTGUI
    VSTGUI::init(tidewell::moduleHandle());
#endif
}

void stopGui() {
#if TIDEWELL_HAS_VSTGUI
    VSTGUI::exit();
#endif
}

const tidewell::ModuleInitializer guiStart(startGui);
const tidewell::ModuleTerminator guiStop(stopGui);

} // namespace
