#pragma once

#include "pluginterfaces/base/funknown.h"

// Hosts store these in projects to find the plug-in again: never change them.
namespace tidewell {

inline const Steinberg::FUID processorClassId(0xE17D4779, 0x550E4A5B, 0x9B35DC45, 0xD320595F);
inline const Steinberg::FUID controllerClassId(0xBD5C6642, 0x66834FA3, 0xBE8D7516, 0xE6745DB5);

} // namespace tidewell
