#pragma once

#include "fx/effect.h"
#include "fx/param_visitors.h"
#include "fx/signal_visitors.h"
#include "processor/plugin_processor.h"

#if defined(__GNUC__)
#define TIDEWELL_INLINE_LAMBDA __attribute__((always_inline))
#else
#define TIDEWELL_INLINE_LAMBDA
#endif

namespace tidewell {

// One stereo sample through one chain: define_effect with visitors on the stack.
FX_INLINE void runChain(const double* values, double* state, double rate, const double (&x)[2],
                        double (&y)[2]) {
    fxparams::param_vals params(values);
    fxops::stereo signal(x, rate, state);
    define_effect(params, signal);
    y[0] = signal.values[0];
    y[1] = signal.values[1];
}

// One block of stereo audio through both chains, cross-fading from the
// outgoing chain (prev) to the current one (curr) whenever a fade runs.
// Called by process with paramMutex held. Outputs may alias inputs: every
// output sample is written after both chains have read its input.
template <typename SampleType>
void processBlock(PluginProcessor& processor, SampleType** inputs, SampleType** outputs,
                  Steinberg::int32 sampleCount, Steinberg::int32 channelCount) {
    PluginProcessor& p = processor;

    // 1. Only a stereo pair with all four buffers present is processed;
    //    otherwise nothing is written and no state advances.
    if (channelCount != 2) return;
    if (inputs == nullptr || outputs == nullptr) return;
    if (inputs[0] == nullptr || inputs[1] == nullptr || outputs[0] == nullptr ||
        outputs[1] == nullptr)
        return;

    // 2. Fade length and step, read once per block.
    const Steinberg::int32 fade = p.fadeLength;
    const double step = 1.0 / fade;
    const double rate = p.sampleRate;
    Steinberg::int32 i = 0;

    // 3. Sample i through both chains.
    double y1[2];
    double y2[2];
    auto runBoth = [&](Steinberg::int32 n) TIDEWELL_INLINE_LAMBDA {
        const double x[2] = {static_cast<double>(inputs[0][n]), static_cast<double>(inputs[1][n])};
        runChain(p.prevValues.data(), p.prevState.data(), rate, x, y1);
        runChain(p.currValues.data(), p.currState.data(), rate, x, y2);
    };

    // 4. A fade under way: blend from chain 1 to chain 2.
    auto fadePhase = [&]() TIDEWELL_INLINE_LAMBDA {
        while (i < sampleCount && p.fadeRemaining > 0) {
            const double g = (fade - p.fadeRemaining) * step;
            runBoth(i);
            for (int c = 0; c < 2; ++c)
                outputs[c][i] = static_cast<SampleType>(y2[c] * g + y1[c] * (1.0 - g));
            --p.fadeRemaining;
            ++i;
        }
    };
    fadePhase();

    // 5. New values waiting and no fade running: the current chain becomes the
    //    outgoing one, the other takes the newest values, and a fade starts.
    if (p.fadeRemaining == 0 && p.paramsChanged) {
        p.prevValues.swap(p.currValues);
        p.prevState.swap(p.currState);
        fxparams::param_calc calc(p.normalized.data(), p.currValues.data());
        fxops::nothing shape;
        define_effect(calc, shape);
        p.fadeRemaining = fade;
        p.paramsChanged = false;
        fadePhase();
    }

    // 6. No fade: chain 2 alone is heard; chain 1 keeps its history current.
    for (; i < sampleCount; ++i) {
        runBoth(i);
        outputs[0][i] = static_cast<SampleType>(y2[0]);
        outputs[1][i] = static_cast<SampleType>(y2[1]);
    }
}

} // namespace tidewell
