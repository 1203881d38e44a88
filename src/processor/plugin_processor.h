#pragma once

#include <mutex>
#include <vector>

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "public.sdk/source/vst/vstcomponentbase.h"

namespace tidewell {

class PluginProcessor;

// The per-sample work of one block; see process_kernel.h. False, with
// nothing written and no state advanced, for a block it cannot process.
template <typename SampleType>
bool processBlock(PluginProcessor& processor, SampleType** inputs, SampleType** outputs,
                  Steinberg::int32 sampleCount, Steinberg::int32 channelCount);

// The audio component: one stereo input into one stereo output, 32 or 64 bit.
// Two processing chains run side by side so that every parameter change can
// be cross-faded; everything about the effect itself comes from define_effect.
class PluginProcessor : public Steinberg::Vst::ComponentBase,
                        public Steinberg::Vst::IComponent,
                        public Steinberg::Vst::IAudioProcessor,
                        public Steinberg::Vst::IProcessContextRequirements {
public:
    // The highest sample rate setupProcessing accepts, far above any audio
    // interface's. It bounds what setActive allocates (two delay lines of
    // 22 ms, about 3.5 MB each at this rate) and keeps every count derived
    // from the rate within its type.
    static constexpr double maxSampleRate = 10'000'000.0;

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
    template <typename SampleType>
    friend bool processBlock(PluginProcessor&, SampleType**, SampleType**, Steinberg::int32,
                             Steinberg::int32);

    // Plain values of both chains from normalized; no fade pending.
    void recalculateChains();
    // True when the state buffers were built for the current rate.
    bool buffersMatchRate() const;

    std::mutex paramMutex;
    std::vector<double> normalized;
    std::vector<double> prevValues;
    std::vector<double> currValues;
    Steinberg::int32 fadeRemaining = 0;
    bool paramsChanged = false;
    double sampleRate = 0.0;
    Steinberg::int32 fadeLength = 1;
    std::vector<double> prevState;
    std::vector<double> currState;
    Steinberg::FUID controllerClassId;
    // The rate the state buffers were sized for; the ring size follows the
    // rate, so the kernel only runs while the two agree.
    double stateRate = 0.0;
};

} // namespace tidewell
