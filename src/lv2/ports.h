#pragma once

#include <cstdint>

#include "fx/detect.h"

// The LV2 plug-in's port layout, shared by the DSP, the UI and the generated
// description. Ports 0 to 8 are what saved sessions name and never move; the
// side-chain, Detect and its reports follow them. Which parameter id sits on
// which control port is PortTable's to say (port_table.h), learnt from
// define_effect.
namespace tidewell::lv2 {

inline constexpr uint32_t audioInLeft = 0;
inline constexpr uint32_t audioInRight = 1;
inline constexpr uint32_t audioOutLeft = 2;
inline constexpr uint32_t audioOutRight = 3;
// The stored parameters: Enable (the inverted bypass), Offset, Fine Offset, Gain.
inline constexpr uint32_t firstParameterPort = 4;
inline constexpr uint32_t parameterPortCount = 4;
inline constexpr uint32_t latencyPort = firstParameterPort + parameterPortCount;
// The reference Detect listens to.
inline constexpr uint32_t sideChainLeft = latencyPort + 1;
inline constexpr uint32_t sideChainRight = sideChainLeft + 1;
inline constexpr uint32_t detectPort = sideChainRight + 1;
// One output per fxparams::detect_report, in its order.
inline constexpr uint32_t firstReportPort = detectPort + 1;
inline constexpr uint32_t portCount =
    firstReportPort + static_cast<uint32_t>(fxparams::detect_report_count);

inline constexpr uint32_t reportPort(fxparams::detect_report r) {
    return firstReportPort + static_cast<uint32_t>(fxparams::report_index(r));
}

// The port of the n-th stored parameter (the enable switch first), in the
// order define_effect declares them.
inline constexpr uint32_t storedParameterPort(uint32_t n) {
    return firstParameterPort + n;
}
inline constexpr bool isStoredParameterPort(uint32_t port) {
    return port >= firstParameterPort && port < firstParameterPort + parameterPortCount;
}

} // namespace tidewell::lv2
