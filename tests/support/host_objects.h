#pragma once

// Small host-side objects for driving the plug-in the way a VST 3 host does:
// a host context, parameter-change queues and lists, and audio blocks.
// They live on the test's stack or in a fixture, so reference counting is a
// formality: addRef and release only count, nothing deletes itself.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace tidewell::testing {

// queryInterface, addRef and release for an object that the test owns.
#define TIDEWELL_TEST_FUNKNOWN(Interface)                                                          \
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override { \
        QUERY_INTERFACE(iid, obj, Steinberg::FUnknown::iid, Interface)                             \
        QUERY_INTERFACE(iid, obj, Interface::iid, Interface)                                       \
        *obj = nullptr;                                                                            \
        return Steinberg::kNoInterface;                                                            \
    }                                                                                              \
    Steinberg::uint32 PLUGIN_API addRef() override {                                               \
        return ++refs;                                                                             \
    }                                                                                              \
    Steinberg::uint32 PLUGIN_API release() override {                                              \
        return --refs;                                                                             \
    }                                                                                              \
    Steinberg::uint32 refs = 1;

// A host context for initialize: a name and no objects to offer.
class HostApplication final : public Steinberg::Vst::IHostApplication {
public:
    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override {
        const char* text = "Tidewell test host";
        std::size_t i = 0;
        for (; text[i] != '\0'; ++i)
            name[i] = static_cast<Steinberg::Vst::TChar>(text[i]);
        name[i] = 0;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID, Steinberg::TUID,
                                                 void** obj) override {
        *obj = nullptr;
        return Steinberg::kResultFalse;
    }
    TIDEWELL_TEST_FUNKNOWN(Steinberg::Vst::IHostApplication)
};

// The automation points of one parameter within one block.
class ParamValueQueue final : public Steinberg::Vst::IParamValueQueue {
public:
    struct Point {
        Steinberg::int32 offset;
        Steinberg::Vst::ParamValue value;
    };

    explicit ParamValueQueue(Steinberg::Vst::ParamID id_ = 0) : id(id_) { points.reserve(16); }

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override {
        return static_cast<Steinberg::int32>(points.size());
    }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& offset,
                                           Steinberg::Vst::ParamValue& value) override {
        if (index < 0 || index >= getPointCount()) return Steinberg::kResultFalse;
        offset = points[static_cast<std::size_t>(index)].offset;
        value = points[static_cast<std::size_t>(index)].value;
        return Steinberg::kResultOk;
    }
    // Never reallocates, so a queue filled before a block allocates nothing during it.
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 offset,
                                           Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) override {
        if (points.size() == points.capacity()) return Steinberg::kResultFalse;
        index = getPointCount();
        points.push_back({offset, value});
        return Steinberg::kResultOk;
    }
    TIDEWELL_TEST_FUNKNOWN(Steinberg::Vst::IParamValueQueue)

    Steinberg::Vst::ParamID id;
    std::vector<Point> points;
};

// The parameter changes of one block: one queue per changed parameter.
class ParameterChanges final : public Steinberg::Vst::IParameterChanges {
public:
    static constexpr std::size_t capacity = 16;

    ParameterChanges() { queues.reserve(capacity); }

    Steinberg::int32 PLUGIN_API getParameterCount() override {
        return static_cast<Steinberg::int32>(queues.size());
    }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override {
        if (index < 0 || index >= getParameterCount()) return nullptr;
        return &queues[static_cast<std::size_t>(index)];
    }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API
    addParameterData(const Steinberg::Vst::ParamID& id, Steinberg::int32& index) override {
        for (std::size_t i = 0; i < queues.size(); ++i) {
            if (queues[i].id == id) {
                index = static_cast<Steinberg::int32>(i);
                return &queues[i];
            }
        }
        if (queues.size() == capacity) return nullptr;
        index = getParameterCount();
        queues.emplace_back(id);
        return &queues.back();
    }
    TIDEWELL_TEST_FUNKNOWN(Steinberg::Vst::IParameterChanges)

    // One point for id; the queue is created when missing.
    ParameterChanges& add(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value,
                          Steinberg::int32 offset = 0) {
        Steinberg::int32 index = 0;
        if (Steinberg::Vst::IParamValueQueue* queue = addParameterData(id, index))
            queue->addPoint(offset, value, index);
        return *this;
    }
    void clear() { queues.clear(); }

    std::vector<ParamValueQueue> queues;
};

// An attribute list holding at most one string, "Text", exactly as given:
// with or without a terminator. getString copies what fits the size it is
// told, as a careful host does, and remembers that size.
class HostAttributes final : public Steinberg::Vst::IAttributeList {
public:
    explicit HostAttributes(std::u16string text_, bool hasText_ = true)
        : text(std::move(text_)), hasText(hasText_) {}

    Steinberg::tresult PLUGIN_API getString(AttrID id, Steinberg::Vst::TChar* string,
                                            Steinberg::uint32 sizeInBytes) override {
        askedBytes = sizeInBytes;
        if (!hasText || id == nullptr || std::strcmp(id, "Text") != 0)
            return Steinberg::kResultFalse;
        const std::size_t units = std::min<std::size_t>(sizeInBytes / 2, text.size());
        std::memcpy(string, text.data(), units * 2);
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API setInt(AttrID, Steinberg::int64) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API getInt(AttrID, Steinberg::int64&) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API setFloat(AttrID, double) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API getFloat(AttrID, double&) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API setString(AttrID, const Steinberg::Vst::TChar*) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API setBinary(AttrID, const void*, Steinberg::uint32) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API getBinary(AttrID, const void*&, Steinberg::uint32&) override {
        return Steinberg::kResultFalse;
    }
    TIDEWELL_TEST_FUNKNOWN(Steinberg::Vst::IAttributeList)

    std::u16string text; // copied as it is: include the terminator to send one
    bool hasText;
    Steinberg::uint32 askedBytes = 0;
};

// A message as a host hands it over; the identifier and the attribute list
// may be null.
class HostMessage final : public Steinberg::Vst::IMessage {
public:
    HostMessage(Steinberg::FIDString id_, Steinberg::Vst::IAttributeList* attributes_)
        : id(id_), attributes(attributes_) {}

    Steinberg::FIDString PLUGIN_API getMessageID() override { return id; }
    void PLUGIN_API setMessageID(Steinberg::FIDString id_) override { id = id_; }
    Steinberg::Vst::IAttributeList* PLUGIN_API getAttributes() override { return attributes; }
    TIDEWELL_TEST_FUNKNOWN(Steinberg::Vst::IMessage)

    Steinberg::FIDString id;
    Steinberg::Vst::IAttributeList* attributes;
};

#undef TIDEWELL_TEST_FUNKNOWN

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

} // namespace tidewell::testing
