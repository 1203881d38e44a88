#pragma once

#include "vstguifwd.h"

namespace VSTGUI {

/// Starts the GUI layer for the module `instance`. Calls nest: only the first
/// of several does the work, and only the matching last exit() undoes it.
void init(PlatformInstanceHandle instance);
/// Undoes one init(); an exit() without a matching init() does nothing.
void exit();

/// Whether init() is in effect, and how many init() calls are still open.
bool isInitialized();
uint32_t getInitCount();
/// The handle given to the init() that started the layer, or null.
PlatformInstanceHandle getPlatformInstanceHandle();

} // namespace VSTGUI
