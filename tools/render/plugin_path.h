#pragma once

#include <string>

namespace render {

// The build tree's bundle `buildBundle` (may be null) once its module is
// built, else the user's install, ~/.vst3/Tidewell.vst3.
std::string defaultPlugin(const char* buildBundle);

} // namespace render
