#pragma once

#include <csignal>
#include <optional>
#include <string>

namespace render {

struct RenderOptions {
    std::string input;
    std::string output;
    std::string plugin;
    std::optional<double> offsetMs;
    std::optional<double> fineMs;
    std::optional<double> gain;
    bool bypass = false;
    // A .vstpreset loaded before the values above are applied.
    std::string preset;
    // When set, the parameters change at this time; otherwise they hold from the start.
    std::optional<double> atSeconds;
    bool compensate = true;
    int block = 512;
    bool progress = false;
    // With detect: this file plays into the side-chain while Detect, pressed
    // at the start, listens; input is then rendered from its start with the
    // setting Detect applied.
    std::string sidechain;
    bool detect = false;
};

// Set from a signal handler to stop a render cleanly.
extern volatile std::sig_atomic_t interrupted;

// Renders input through the plug-in into output. Throws render::Failure.
void renderFile(const RenderOptions& options);

// Writes the preset (if any) and the values given in options as a .vstpreset
// file at path. Throws render::Failure.
void writePresetFile(const RenderOptions& options, const std::string& path);

} // namespace render
