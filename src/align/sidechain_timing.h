#pragma once

// Where a host puts the side-chain against the track it plays through a
// plug-in with latency. Detect compares the two as they stand at one point
// of the project's timeline, so it must know.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string_view>

namespace align {

enum class SidechainTiming {
    // The reference arrives with the track: both as they stand at the same
    // point of the timeline (a host that compensates a side-chain up to the
    // plug-in's input, or one that plays both inputs as they come).
    withInput,
    // The reference arrives lined up with the plug-in's output instead, so
    // later than the track by the plug-in's own latency. Ardour does this
    // (and Mixbus, built on it): it reads a latent track that much ahead so
    // that its output comes out on time, and gives a side-chain input the
    // latency of what follows the plug-in, which excludes the plug-in's own.
    withOutput,
};

// How many frames the reference trails the track for a timing, with the
// plug-in's latency.
constexpr std::size_t referenceLate(SidechainTiming timing, std::size_t latency) {
    return timing == SidechainTiming::withOutput ? latency : 0;
}

// The timing of a host known by the name it gives itself (a VST 3 host's
// getName); a host not known here is taken to deliver with the input.
inline SidechainTiming sidechainTimingOfHost(std::string_view name) {
    const auto startsWith = [name](std::string_view prefix) {
        return name.size() >= prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), name.begin(), [](char p, char n) {
                   return p == std::tolower(static_cast<unsigned char>(n));
               });
    };
    return startsWith("ardour") || startsWith("mixbus") ? SidechainTiming::withOutput
                                                        : SidechainTiming::withInput;
}

} // namespace align
