// The processor as a host sees it: set-up, buses, latency, identity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "entry/class_ids.h"
#include "harness.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

using namespace tidewell;
using namespace tidewell::testing;
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Samples from a gain step (+1 to -1) on a steady signal until the output is
// exactly the new chain: the fade length.
int32 measuredFadeLength(double rate) {
    Session s(rate);
    const std::size_t settle = s->getLatencySamples() + 8;
    Stereo dc{std::vector<double>(settle, 1.0), std::vector<double>(settle, 1.0)};
    render<Sample64>(*s.processor, dc, 4096);

    ParameterChanges toMinus;
    toMinus.add(gainId, 0.0);
    AudioBlock<Sample64> block(70000);
    std::fill(block.input[0].begin(), block.input[0].end(), 1.0);
    std::fill(block.input[1].begin(), block.input[1].end(), 1.0);
    block.changes(&toMinus);
    EXPECT_EQ(s->process(block.data), kResultOk);
    EXPECT_EQ(block.out(0)[0], 1.0); // a fade starts on the old chain
    for (int32 i = 0; i < block.samples(); ++i)
        if (block.out(0)[i] == -1.0) return i;
    return -1;
}

std::string nameOf(const String128 name) {
    std::string s;
    for (int i = 0; name[i] != 0; ++i)
        s += static_cast<char>(name[i]);
    return s;
}

} // namespace

TEST(ProcessorSetup, LatencyFollowsTheRate) {
    IPtr<PluginProcessor> fresh = owned(new PluginProcessor());
    EXPECT_EQ(fresh->getLatencySamples(), 0u) << "before setupProcessing";
    EXPECT_EQ(fresh->getTailSamples(), 0u) << "before setupProcessing";
    // The tail: the longest delay (22 ms, whole samples) less the latency,
    // what the largest offsets leave inside after the input stops.
    const struct {
        double rate;
        uint32 latency;
        uint32 tail;
    } cases[] = {{44100.0, 485, 485},
                 {48000.0, 528, 528},
                 {96000.0, 1056, 1056},
                 {1234.5678, 13, 14},
                 {1234567.8, 13580, 13580},
                 {1.5, 0, 0},
                 {PluginProcessor::maxSampleRate, 110000, 110000}};
    for (const auto& c : cases) {
        Session s(c.rate, false);
        EXPECT_EQ(s->getLatencySamples(), c.latency) << c.rate;
        EXPECT_EQ(s->getTailSamples(), c.tail) << c.rate;
    }
}

// With the largest offsets the audio comes out latency + tail samples late:
// a host that plays the tail after the input ends hears all of it.
TEST(ProcessorSetup, TailCoversTheLongestDelay) {
    for (double rate : {44100.0, 48000.0, 1234.5678, 96000.0}) {
        Session s(rate);
        ParameterChanges latest;
        latest.add(offsetId, 1.0).add(fineId, 1.0);
        s.applyDirectly(latest);
        const std::size_t end = s->getLatencySamples() + s->getTailSamples();
        const Stereo out = render<Sample64>(*s.processor, impulse(end + 1), 4096);
        EXPECT_EQ(out.left[end], 1.0) << rate;
        EXPECT_EQ(std::count(out.left.begin(), out.left.end(), 0.0), out.size() - 1) << rate;
    }
}

TEST(ProcessorSetup, RefusesUnusableRatesAndKeepsThePreviousOne) {
    const double refused[] = {1.0, 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              // above the highest rate: the buffers would not be worth allocating
                              std::nextafter(PluginProcessor::maxSampleRate, 1e300), 4.2e10, 1e300};
    for (double rate : refused) {
        Session s(48000.0, false);
        ProcessSetup setup{kRealtime, kSample32, 512, rate};
        EXPECT_EQ(s->setupProcessing(setup), kResultFalse) << rate;
        EXPECT_EQ(s->getLatencySamples(), 528u) << rate;
    }
}

TEST(ProcessorSetup, FadeLengthIsFiftyMillisecondsRoundedUp) {
    const struct {
        double rate;
        int32 fade;
    } cases[] = {{1.5, 1}, {44100.0, 2205}, {48000.0, 2400}, {1234.5678, 62}, {1234567.8, 61729}};
    for (const auto& c : cases)
        EXPECT_EQ(measuredFadeLength(c.rate), c.fade) << c.rate;
}

// Stereo throughout: the main input alone or with the side-chain, one output.
TEST(ProcessorBuses, ArrangementsStereoWithOrWithoutTheSidechain) {
    SpeakerArrangement st = SpeakerArr::kStereo, mono = SpeakerArr::kMono;
    SpeakerArrangement twoStereo[] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
    SpeakerArrangement monoSide[] = {SpeakerArr::kStereo, SpeakerArr::kMono};
    SpeakerArrangement threeStereo[] = {SpeakerArr::kStereo, SpeakerArr::kStereo,
                                        SpeakerArr::kStereo};
    const struct {
        SpeakerArrangement* ins;
        int32 numIns;
        SpeakerArrangement* outs;
        int32 numOuts;
        tresult expected;
    } cases[] = {
        {&st, 1, &st, 1, kResultOk},
        {&mono, 1, &mono, 1, kResultFalse},
        {&st, 1, &mono, 1, kResultFalse},
        {&mono, 1, &st, 1, kResultFalse},
        {twoStereo, 2, &st, 1, kResultOk},
        {&st, 1, twoStereo, 2, kResultFalse},
        {monoSide, 2, &st, 1, kResultFalse},
        {threeStereo, 3, &st, 1, kResultFalse},
        {twoStereo, 2, &mono, 1, kResultFalse},
        {nullptr, 0, &st, 1, kResultFalse},
        {nullptr, 1, nullptr, 1, kResultFalse},
    };
    Session s(48000.0, false);
    for (const auto& c : cases)
        EXPECT_EQ(s->setBusArrangements(c.ins, c.numIns, c.outs, c.numOuts), c.expected)
            << c.numIns << " " << c.numOuts;

    const struct {
        BusDirection dir;
        int32 index;
        tresult expected;
    } arrangements[] = {{kInput, 0, kResultOk},    {kInput, 1, kResultOk},
                        {kInput, 2, kResultFalse}, {kInput, -1, kResultFalse},
                        {kOutput, 0, kResultOk},   {kOutput, 1, kResultFalse}};
    for (const auto& a : arrangements) {
        SpeakerArrangement arr = 0;
        EXPECT_EQ(s->getBusArrangement(a.dir, a.index, arr), a.expected) << a.dir << a.index;
        if (a.expected == kResultOk) {
            EXPECT_EQ(arr, SpeakerArr::kStereo);
        }
    }
}

TEST(ProcessorBuses, CountAndInfo) {
    Session s(48000.0, false);
    EXPECT_EQ(s->getBusCount(kAudio, kInput), 2);
    EXPECT_EQ(s->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(s->getBusCount(kEvent, kInput), 0);
    EXPECT_EQ(s->getBusCount(kEvent, kOutput), 0);

    // The side-chain is an auxiliary input, off until the user routes to it.
    const struct {
        BusDirection dir;
        int32 index;
        const char* name;
        BusType type;
        uint32 flags;
    } buses[] = {{kInput, 0, "Input", kMain, BusInfo::kDefaultActive},
                 {kInput, 1, "Side-chain", kAux, 0},
                 {kOutput, 0, "Output", kMain, BusInfo::kDefaultActive}};
    for (const auto& b : buses) {
        SCOPED_TRACE(b.name);
        BusInfo info{};
        ASSERT_EQ(s->getBusInfo(kAudio, b.dir, b.index, info), kResultOk);
        EXPECT_EQ(info.mediaType, kAudio);
        EXPECT_EQ(info.direction, b.dir);
        EXPECT_EQ(info.channelCount, 2);
        EXPECT_EQ(nameOf(info.name), b.name);
        EXPECT_EQ(info.busType, b.type);
        EXPECT_EQ(info.flags, b.flags);
        EXPECT_EQ(s->getBusInfo(kEvent, b.dir, b.index, info), kResultFalse);
        EXPECT_EQ(s->activateBus(kAudio, b.dir, b.index, true), kResultOk);
        EXPECT_EQ(s->activateBus(kAudio, b.dir, b.index, false), kResultOk);
    }
    BusInfo info{};
    EXPECT_EQ(s->getBusInfo(kAudio, kInput, 2, info), kResultFalse);
    EXPECT_EQ(s->getBusInfo(kAudio, kOutput, 1, info), kResultFalse);
    EXPECT_EQ(s->getBusInfo(kAudio, kInput, -1, info), kResultFalse);
    EXPECT_EQ(s->getBusInfo(kAudio, 2, 0, info), kResultFalse);
    EXPECT_EQ(s->activateBus(kAudio, kInput, 2, true), kInvalidArgument);
    EXPECT_EQ(s->activateBus(kAudio, kOutput, 1, true), kInvalidArgument);
    EXPECT_EQ(s->activateBus(kEvent, kInput, 0, true), kInvalidArgument);
}

TEST(ProcessorIdentity, InterfacesTypesAndControllerClass) {
    Session s(48000.0, false);
    const struct {
        const TUID& iid;
        const char* name;
    } faces[] = {{IAudioProcessor::iid, "IAudioProcessor"},
                 {IProcessContextRequirements::iid, "IProcessContextRequirements"},
                 {IComponent::iid, "IComponent"},
                 {IPluginBase::iid, "IPluginBase"},
                 {IConnectionPoint::iid, "IConnectionPoint"},
                 {FUnknown::iid, "FUnknown"}};
    for (const auto& f : faces) {
        void* obj = nullptr;
        EXPECT_EQ(s->queryInterface(f.iid, &obj), kResultOk) << f.name;
        ASSERT_NE(obj, nullptr) << f.name;
        static_cast<FUnknown*>(obj)->release();
    }
    void* none = nullptr;
    EXPECT_NE(s->queryInterface(IEditController::iid, &none), kResultOk);

    EXPECT_TRUE(s->isA("PluginProcessor"));
    EXPECT_TRUE(s->isTypeOf("ComponentBase"));
    EXPECT_TRUE(s->isTypeOf("FObject"));

    TUID id{};
    ASSERT_EQ(s->getControllerClassId(id), kResultOk);
    const unsigned char expected[16] = {0xBD, 0x5C, 0x66, 0x42, 0x66, 0x83, 0x4F, 0xA3,
                                        0xBE, 0x8D, 0x75, 0x16, 0xE6, 0x74, 0x5D, 0xB5};
    EXPECT_EQ(std::memcmp(id, expected, 16), 0);
    EXPECT_TRUE(FUID::fromTUID(id) == tidewell::controllerClassId);

    EXPECT_EQ(s->setIoMode(kSimple), kNotImplemented);
    RoutingInfo in{}, out{};
    EXPECT_EQ(s->getRoutingInfo(in, out), kNotImplemented);
    EXPECT_EQ(s->getProcessContextRequirements(), 0u);
    const struct {
        int32 size;
        tresult expected;
    } sizes[] = {
        {kSample32, kResultOk}, {kSample64, kResultOk}, {2, kResultFalse}, {-1, kResultFalse}};
    for (const auto& c : sizes)
        EXPECT_EQ(s->canProcessSampleSize(c.size), c.expected) << c.size;
}

TEST(ProcessorIdentity, FactoryHandsOutTheAudioProcessorFace) {
    FUnknown* made = PluginProcessor::createInstance(nullptr);
    ASSERT_NE(made, nullptr);
    IPtr<IAudioProcessor> audio;
    ASSERT_EQ(made->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&audio)),
              kResultOk);
    EXPECT_EQ(static_cast<FUnknown*>(audio.get()), made);
    IPtr<IComponent> component;
    EXPECT_EQ(made->queryInterface(IComponent::iid, reinterpret_cast<void**>(&component)),
              kResultOk);
    audio = nullptr;
    component = nullptr;
    made->release();
}

TEST(ProcessorIdentity, SecondInitializeIsRefusedAndTouchesNothing) {
    Session s(48000.0);
    // A loaded Gain of 0 is held in the normalised values...
    auto state = streamOf({2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(s->setState(state), kResultOk);
    HostApplication other;
    EXPECT_EQ(s->initialize(&other), kResultFalse);
    // ...and a refused initialize does not write the defaults over it.
    auto saved = owned(new MemoryStream());
    ASSERT_EQ(s->getState(saved), kResultOk);
    const std::vector<unsigned char> bytes = bytesOf(*saved);
    ASSERT_EQ(bytes.size(), 36u);
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 32, bytes.end()),
              (std::vector<unsigned char>{0, 0, 0, 0}));
}

// The output's silence flags are written on every block with audio: cleared
// when the processor plays, set for each channel it silences. Stale flags
// from the host would otherwise mute real output or flag stray audio.
TEST(ProcessorBuses, OutputSilenceFlagsTellWhatWasPlayed) {
    const struct {
        const char* name;
        bool activate;
        int32 channels;
        Steinberg::uint64 flags;
    } cases[] = {
        {"playing", true, 2, 0},
        {"not active", false, 2, 0b11},
        {"mono", true, 1, 0b1},
    };
    for (const auto& c : cases) {
        Session s(48000.0, c.activate);
        AudioBlock<Sample32> block(64, c.channels);
        std::fill(block.input[0].begin(), block.input[0].end(), 0.5f);
        for (Steinberg::uint64 stale : {Steinberg::uint64(0), ~Steinberg::uint64(0)}) {
            block.outBus.silenceFlags = stale;
            ASSERT_EQ(s->process(block.data), kResultOk);
            EXPECT_EQ(block.outBus.silenceFlags, c.flags) << c.name;
        }
    }
}
