#pragma once

#include <cstdint>

// The LV2 plug-in's port layout, shared by the DSP, the UI and the generated
// description. Control ports follow the effect's parameter ids in order, so a
// parameter id maps to its port by one addition.
namespace tidewell::lv2 {

inline constexpr uint32_t audioInLeft = 0;
inline constexpr uint32_t audioInRight = 1;
inline constexpr uint32_t audioOutLeft = 2;
inline constexpr uint32_t audioOutRight = 3;
inline constexpr uint32_t firstParameterPort = 4; // Enable (the inverted bypass), Offset, Fine Offset, Gain
inline constexpr uint32_t parameterPortCount = 4;
inline constexpr uint32_t latencyPort = firstParameterPort + parameterPortCount;
inline constexpr uint32_t portCount = latencyPort + 1;

inline constexpr uint32_t portForParameter(uint32_t paramId) { return firstParameterPort + paramId; }
inline constexpr bool isParameterPort(uint32_t port) {
    return port >= firstParameterPort && port < firstParameterPort + parameterPortCount;
}
inline constexpr uint32_t parameterForPort(uint32_t port) { return port - firstParameterPort; }

} // namespace tidewell::lv2
