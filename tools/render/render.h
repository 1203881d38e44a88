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
    // When set, the parameters change at this time; otherwise they hold from the start.
    std::optional<double> atSeconds;
    bool compensate = true;
    int block = 512;
    bool progress = false;
};

// Set from a signal handler to stop a render cleanly.
extern volatile std::sig_atomic_t interrupted;

// Renders input through the plug-in into output. Throws render::Failure.
void renderFile(const RenderOptions& options);

} // namespace render
