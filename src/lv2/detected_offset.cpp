/*
 * Picks the millisecond total to report for a shift by running each candidate through the port
 * split and back, accepting it only if the same shift comes out.
 */
#include "lv2/detected_offset.h"

#include <vector>

#include "align/setting.h"
#include "fx/detect.h"
#include "lv2/port_table.h"

namespace tidewell::lv2 {

std::optional<float> detectedOffsetFor(std::int64_t shift, double rate) {
    const std::optional<align::Setting> setting = align::settingFor(shift, false, rate);
    if (!setting) return std::nullopt;
    const std::vector<ControlPort> ports = controlPorts();
    const fxparams::detect_targets targets = fxparams::detect_targets_of_effect();
    const ControlPort& offset = ports[targets.offset];
    const ControlPort& fine = ports[targets.fine];
    const auto plays = [&](double totalMs) {
        const DetectedPorts p = portsForDetectedOffset(static_cast<float>(totalMs));
        return align::shiftFor(portTime(offset, p.offset), portTime(fine, p.fine), rate, false) ==
               shift;
    };
    const double total = setting->offsetMs + setting->fineMs;
    if (plays(total)) return static_cast<float>(total);
    // Half a sample from either edge, so float rounding has room: shift 100 at 48000 Hz gives
    // 2.09375 ms. It is tested too, since the split clamps totals beyond 11 ms.
    const double middle = 1000.0 * (static_cast<double>(shift) + 0.5) / rate;
    if (plays(middle)) return static_cast<float>(middle);
    return std::nullopt;
}

} // namespace tidewell::lv2
