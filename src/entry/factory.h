#pragma once

#include "sdk/plugin_factory.h"

namespace tidewell {

// Builds the module's factory: the factory information and the processor and
// controller class records, in that order. One reference for the caller; null
// when registering fails.
CPluginFactory* buildPluginFactory();

} // namespace tidewell
