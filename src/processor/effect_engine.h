#pragma once

#include <cstdint>
#include <vector>

namespace tidewell {

class EffectEngine;

// How the kernel runs the stretches with no fade: whole blocks through the
// delay line where the effect allows, or define_effect once per sample (the
// reference the block path must match bit for bit).
enum class SteadyPath { blocks, perSample };

// The work of one block; see process_kernel.h. False, with nothing written
// and no state advanced, for a block it cannot process.
template <typename SampleType, SteadyPath steady = SteadyPath::blocks>
bool processBlock(EffectEngine& engine, SampleType** inputs, SampleType** outputs,
                  std::int32_t sampleCount, std::int32_t channelCount);

// The effect as every plug-in format runs it, with no plug-in API in sight:
// the normalised parameter values, two processing chains side by side so
// that every change is cross-faded, and their delay-line state. Everything
// about the effect itself comes from define_effect. Not thread-safe: the
// format's adapter serialises access.
class EffectEngine {
public:
    // The highest sample rate setRate accepts, far above any audio
    // interface's. It bounds what allocate builds (two delay lines of
    // 22 ms, about 3.5 MB each at this rate) and keeps every count derived
    // from the rate within its type.
    static constexpr double maxSampleRate = 10'000'000.0;

    EffectEngine();

    // Every parameter back to its default; both chains take the defaults.
    void resetToDefaults();
    // False, changing nothing, for a rate the engine cannot run at.
    bool setRate(double rate);
    // Sizes the state for the current rate (allocating only when the size
    // changes) and clears it; both chains take the current values. False,
    // leaving the engine exactly as it was, when memory runs out.
    bool allocate();
    // Forgets the audio history, keeping the buffers.
    void clearHistory();
    // Both chains take the current values at once: no fade pending.
    void recalculateChains();
    // True when the state buffers were built for the current rate.
    bool ready() const;
    // The declared latency at the current rate, in whole samples.
    std::uint32_t latencySamples() const;

    std::size_t parameterCount() const { return normalized.size(); }
    double value(std::size_t id) const { return normalized[id]; }
    // Takes a new normalised value; the next block starts a fade to it.
    void setValue(std::size_t id, double value) { normalized[id] = value; }
    // The next block fades to the values held, changed or not.
    void markChanged() { paramsChanged = true; }
    const std::vector<double>& values() const { return normalized; }

private:
    template <typename SampleType, SteadyPath steady>
    friend bool processBlock(EffectEngine&, SampleType**, SampleType**, std::int32_t, std::int32_t);

    std::vector<double> normalized;
    std::vector<double> prevValues;
    std::vector<double> currValues;
    std::int32_t fadeRemaining = 0;
    bool paramsChanged = false;
    double sampleRate = 0.0;
    std::int32_t fadeLength = 1;
    std::vector<double> prevState;
    std::vector<double> currState;
    // The rate the state buffers were sized for; the ring size follows the
    // rate, so the kernel only runs while the two agree.
    double stateRate = 0.0;
    // Chain 1's delay line has not been written since the kernel's block
    // path took over: its history is chain 2's, copied back before a fade.
    bool historyShared = false;
    // While 32-bit blocks run steadily, chain 2's delay line is kept in
    // float (half the memory traffic): sized with the state, never on the
    // audio thread. shadowActive says the line's values are here, not in
    // currState (whose position slot stays current), over shadowLength
    // values from currState[1].
    std::vector<float> shadowRing;
    std::int64_t shadowLength = 0;
    bool shadowActive = false;
    // The denormal mode the shadow's values were written in.
    unsigned shadowMode = 0;
};

} // namespace tidewell
