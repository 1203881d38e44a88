#pragma once

#include "fx/inline.h"
#include "fx/params.h"
#include "fx/sample.h"

// The whole effect, written once. Every other part of the plug-in learns the
// parameters, the state size and the latency by running this with a visitor.
//
// The signal is delayed by 11 ms plus the offsets through a 22 ms line, and
// the host is told 11 ms of latency, so the offsets move the audio from
// 11 ms earlier to 11 ms later. Bypass keeps the 11 ms at unity level.
// Detect listens to a side-chain input and sets the offsets for the user.
FX_INLINE fxops::sample& define_effect(fxparams::params& p, fxops::sample& s) {
    const double bypass = p.bypass();
    const double offset = p.time({"Offset", "ms", "Offset"}, -0.01, 0.01, 0.0);
    const double fine = p.time({"Fine Offset", "ms", "Fine"}, -0.001, 0.001, 0.0);
    const double level = p.bi({"Gain", "", "Gain"}, 1.0);
    // Finds Offset + Fine Offset and Gain's sign from a reference on the
    // side-chain; it changes the parameters, not the graph.
    p.detect();

    // Evaluation order matters: Offset -10 ms alone gives 0.0009999999999999992 s.
    const double t = (1.0 - bypass) * (fine + offset) + 0.011;
    fxops::sample& s2 = s.delay(0.022, t);

    // Bypass forces +1; a NaN level falls through to the bypass polarity.
    const double polarity = 2.0 * bypass - 1.0;
    const double factor = level > polarity ? level : polarity;
    fxops::sample& s3 = s2.gain(factor);
    return s3.add_latency(0.011);
}
