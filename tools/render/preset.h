#pragma once

#include <string>

namespace tidewell::host {
class PluginInstance;
}

namespace render {

using tidewell::host::PluginInstance;

// Loads a VST 3 preset file (.vstpreset) into the plug-in as a host does: the
// processor's state into the processor and the controller, then the
// controller's own state when the file holds one. A file that is not a
// preset, is cut short, belongs to another plug-in or that the plug-in
// refuses throws render::Failure with exitInput, naming the problem.
void loadPreset(PluginInstance& plugin, const std::string& path);

// Writes the plug-in's current processor and controller states as a VST 3
// preset file; the file appears only when complete. Throws render::Failure.
void savePreset(PluginInstance& plugin, const std::string& path);

} // namespace render
