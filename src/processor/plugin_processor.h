#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>

#include "align/detect_outcome.h"
#include "align/detector.h"
#include "align/sidechain_timing.h"
#include "fx/detect.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "processor/effect_engine.h"
#include "processor/processor_state.h"
#include "public.sdk/source/vst/vstcomponentbase.h"

namespace tidewell {

// The audio component: one stereo input into one stereo output, 32 or 64 bit,
// over the format-neutral EffectEngine, with a stereo side-chain input that
// Detect measures the track against.
class PluginProcessor : public Steinberg::Vst::ComponentBase,
                        public Steinberg::Vst::IComponent,
                        public Steinberg::Vst::IAudioProcessor,
                        public Steinberg::Vst::IProcessContextRequirements {
public:
    // The highest sample rate setupProcessing accepts.
    static constexpr double maxSampleRate = EffectEngine::maxSampleRate;
    // The highest rate Detect listens at: its sample report reaches 50 ms there.
    static constexpr double maxDetectRate = 2'000'000.0;

    PluginProcessor();

    // For the factory: a new processor, handed out through its IAudioProcessor face.
    static Steinberg::FUnknown* createInstance(void* context);

    // IPluginBase
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API terminate() SMTG_OVERRIDE;

    // IComponent
    Steinberg::tresult PLUGIN_API getControllerClassId(Steinberg::TUID classId) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) SMTG_OVERRIDE;
    Steinberg::int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType type,
                                            Steinberg::Vst::BusDirection dir) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type,
                                             Steinberg::Vst::BusDirection dir,
                                             Steinberg::int32 index,
                                             Steinberg::Vst::BusInfo& bus) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getRoutingInfo(
        Steinberg::Vst::RoutingInfo& inInfo, Steinberg::Vst::RoutingInfo& outInfo) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type,
                                              Steinberg::Vst::BusDirection dir,
                                              Steinberg::int32 index,
                                              Steinberg::TBool state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) SMTG_OVERRIDE;

    // IAudioProcessor
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                     Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API
    getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                      Steinberg::Vst::SpeakerArrangement& arr) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize)
        SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API getLatencySamples() SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup)
        SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API getTailSamples() SMTG_OVERRIDE;

    // IProcessContextRequirements
    Steinberg::uint32 PLUGIN_API getProcessContextRequirements() SMTG_OVERRIDE;

    // IConnectionPoint: text messages as ComponentBase takes them, read within bounds.
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) SMTG_OVERRIDE;

    OBJ_METHODS(PluginProcessor, Steinberg::Vst::ComponentBase)
    DEFINE_INTERFACES
    DEF_INTERFACE(Steinberg::Vst::IAudioProcessor)
    DEF_INTERFACE(Steinberg::Vst::IProcessContextRequirements)
    DEF_INTERFACE(Steinberg::Vst::IComponent)
    END_DEFINE_INTERFACES(Steinberg::Vst::ComponentBase)
    REFCOUNT_METHODS(Steinberg::Vst::ComponentBase)

private:
    // Parameter values that one writer at a time publishes and any thread
    // copies without waiting: the version is odd while the writer stores, so a
    // copy taken across a store shows a changed or odd version and is thrown
    // away (the reader tries again, or at the next block).
    class PublishedValues {
    public:
        // Stores values and a tag; values beyond maxStateParameters are left out.
        void publish(std::span<const double> values, std::uint32_t tag);
        // Copies the values (target.size() of them) and the tag; false for a
        // torn copy. version receives the version they were published under.
        bool read(std::span<double> target, std::uint32_t& tag, std::uint32_t& version) const;
        std::uint32_t currentVersion() const { return version.load(std::memory_order_acquire); }

    private:
        std::atomic<std::uint32_t> version{0};
        std::atomic<std::uint32_t> tag{0};
        std::array<std::atomic<double>, maxStateParameters> values{};
        static_assert(std::atomic<double>::is_always_lock_free);
    };

    // Audio thread: takes a state loaded since the last block, whole.
    bool takeLoadedState();
    // Audio thread: makes the values it plays what getState saves.
    void publishPlayed();

    // The threads. process runs on the audio thread and never waits:
    // - setState publishes the loaded values in loadedValues (NaN where the
    //   state leaves a value out, which then keeps the one playing); the next
    //   block takes them all at once, before that block's parameter changes.
    // - process publishes the values it plays, and the version of the last
    //   state it took, in playedValues; getState saves those, or the loaded
    //   state that no block has taken yet.
    // - setProcessing only asks the next block to forget the audio history.
    // stateMutex keeps one setState or getState at a time (host threads only).
    // initialize, setupProcessing and setActive rebuild the engine and its
    // buffers with no guard at all: the host calls them only while it is not
    // processing, and setupProcessing is refused while active.
    std::mutex stateMutex;
    PublishedValues loadedValues;
    PublishedValues playedValues;
    std::atomic<bool> clearRequested{false};
    // Audio thread (or the host's setup calls, never at once with process).
    std::uint32_t takenVersion = 0;
    bool active = false;
    double sampleRate = 0.0;

    // Detect. The audio thread presses, feeds and reads the detector; its
    // worker analyses and, in onFinished, works out the setting into
    // `found` before the audio thread can see the analysis done.
    struct FoundSetting {
        bool applicable = false; // the move lies within Offset and Fine
        double offset = 0.0;     // normalised, as typing the setting gives
        double fine = 0.0;
        double appliedMs = 0.0; // Offset + Fine
    };
    void computeSetting(const align::Result& result);
    // Audio thread: one point of the Detect switch.
    void detectValueArrived(double value, Steinberg::Vst::IParameterChanges* out);
    template <typename SampleType> void feedDetector(Steinberg::Vst::ProcessData& data);
    // Audio thread: ends a detection that finished, reports progress.
    bool followDetection(Steinberg::Vst::IParameterChanges* out);
    // heard: the window was listened to (progress full), not cut short.
    void endDetection(const align::DetectOutcome& outcome, bool heard,
                      Steinberg::Vst::IParameterChanges* out);
    void report(fxparams::detect_report r, double plain, Steinberg::Vst::IParameterChanges* out);

    fxparams::detect_ids detectIds;
    // The stored parameters Detect sets.
    fxparams::detect_targets targets;
    bool detectorReady = false;
    // Learnt from the host at initialize.
    align::SidechainTiming sidechainTiming = align::SidechainTiming::withInput;
    // Written by the worker while the detector analyses, read by the audio
    // thread once it sees the analysis done.
    FoundSetting found;
    // Set by the host's activateBus, read by the audio thread.
    std::atomic<bool> sidechainActive{false};
    // Audio thread only.
    double detectKnown = 0.0;
    bool detecting = false;
    fxparams::detect_state reportedState = fxparams::detect_state::idle;
    double reportedProgress = 0.0;
    // Declared after everything its worker touches, so that it is destroyed
    // (its worker stopped) first.
    align::Detector detector;

    EffectEngine engine;
    Steinberg::FUID controllerClassId;
};

} // namespace tidewell
