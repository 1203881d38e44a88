#pragma once

// The identifiers hosts store in projects, byte for byte: written out here,
// not taken from the plug-in's sources, so that a changed identifier fails.

#include "pluginterfaces/base/funknown.h"

namespace tidewell::testing {

inline const Steinberg::TUID processorCid = {'\xE1', '\x7D', '\x47', '\x79', '\x55', '\x0E',
                                             '\x4A', '\x5B', '\x9B', '\x35', '\xDC', '\x45',
                                             '\xD3', '\x20', '\x59', '\x5F'};
inline const Steinberg::TUID controllerCid = {'\xBD', '\x5C', '\x66', '\x42', '\x66', '\x83',
                                              '\x4F', '\xA3', '\xBE', '\x8D', '\x75', '\x16',
                                              '\xE6', '\x74', '\x5D', '\xB5'};

} // namespace tidewell::testing
