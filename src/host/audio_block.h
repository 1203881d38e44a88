#pragma once

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <cstddef>
#include <type_traits>
#include <vector>

namespace tidewell::host {

// One block of audio on one input and one output bus, 32 or 64 bit, wired
// into a ProcessData. In place, the output bus points at the input buffers.
template <typename SampleType> class AudioBlock {
    static_assert(std::is_same_v<SampleType, Steinberg::Vst::Sample32> ||
                  std::is_same_v<SampleType, Steinberg::Vst::Sample64>);

public:
    explicit AudioBlock(Steinberg::int32 samples, Steinberg::int32 channels = 2,
                        bool inPlace = false)
        : input(static_cast<std::size_t>(channels),
                std::vector<SampleType>(static_cast<std::size_t>(samples))),
          output(inPlace ? 0 : static_cast<std::size_t>(channels),
                 std::vector<SampleType>(static_cast<std::size_t>(samples))) {
        for (auto& channel : input)
            inPointers.push_back(channel.data());
        for (auto& channel : output)
            outPointers.push_back(channel.data());
        if (inPlace) outPointers = inPointers;
        inBus.numChannels = channels;
        outBus.numChannels = channels;
        setBuffers(inBus, inPointers.data());
        setBuffers(outBus, outPointers.data());
        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = sampleSize;
        data.numSamples = samples;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
    }
    AudioBlock(const AudioBlock&) = delete;
    AudioBlock& operator=(const AudioBlock&) = delete;

    static constexpr Steinberg::int32 sampleSize =
        std::is_same_v<SampleType, Steinberg::Vst::Sample64> ? Steinberg::Vst::kSample64
                                                             : Steinberg::Vst::kSample32;

    SampleType* in(std::size_t channel) { return inPointers[channel]; }
    SampleType* out(std::size_t channel) { return outPointers[channel]; }
    Steinberg::int32 samples() const { return data.numSamples; }

    // The buffers keep their size; this only changes what the host announces.
    AudioBlock& announce(Steinberg::int32 samples) {
        data.numSamples = samples;
        return *this;
    }
    AudioBlock& changes(Steinberg::Vst::IParameterChanges* list) {
        data.inputParameterChanges = list;
        return *this;
    }

    static void setBuffers(Steinberg::Vst::AudioBusBuffers& bus, SampleType** buffers) {
        if constexpr (std::is_same_v<SampleType, Steinberg::Vst::Sample64>)
            bus.channelBuffers64 = buffers;
        else
            bus.channelBuffers32 = buffers;
    }

    std::vector<std::vector<SampleType>> input;
    std::vector<std::vector<SampleType>> output;
    std::vector<SampleType*> inPointers;
    std::vector<SampleType*> outPointers;
    Steinberg::Vst::AudioBusBuffers inBus;
    Steinberg::Vst::AudioBusBuffers outBus;
    Steinberg::Vst::ProcessData data;
};

} // namespace tidewell::host
