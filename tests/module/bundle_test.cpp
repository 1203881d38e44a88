// The built Tidewell.vst3 loaded exactly as a host loads it: dlopen of the
// binary inside the bundle, ModuleEntry, GetPluginFactory, createInstance and
// queryInterface. Nothing of the plug-in is linked into this test; expected
// values come from the published behaviour, not from the plug-in's sources.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <vector>

#include "build_settings.h"
#include "bundle_fixture.h"
#include "class_ids.h"
#include "host/module.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/common/memorystream.h"
#include "support/host_objects.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using tidewell::host::queryInterface;
using tidewell::testing::controllerCid;
using tidewell::testing::processorCid;

namespace {

const TUID unknownCid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

std::string utf8(const char16* s) {
    std::string out;
    for (; *s; ++s)
        out += *s < 0x80 ? static_cast<char>(*s) : '?';
    return out;
}

std::vector<char16> utf16(const std::string& s) {
    std::vector<char16> out(s.begin(), s.end());
    out.push_back(0);
    return out;
}

bool sameId(const TUID a, const TUID b) {
    return std::memcmp(a, b, sizeof(TUID)) == 0;
}

using tidewell::testing::Bundle;

TEST_F(Bundle, FactoryInfo) {
    IPluginFactory* factory = module->factory();
    ASSERT_NE(factory, nullptr);
    PFactoryInfo info;
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Quillmoor");
    EXPECT_STREQ(info.url, TIDEWELL_HOME_PAGE);
    EXPECT_EQ(std::string(info.email), std::string("mailto:") + TIDEWELL_SUPPORT_MAIL);
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
    EXPECT_EQ(factory->getFactoryInfo(nullptr), kInvalidArgument);
}

struct ClassRecord {
    const TUID* cid;
    const char* category;
    const char* name;
    uint32 flags;
    const char* subCategories;
};

const ClassRecord records[] = {
    {&processorCid, "Audio Module Class", "Tidewell", 1, "Fx"},
    {&controllerCid, "Component Controller Class", "Tidewell Controller", 0, ""},
};

TEST_F(Bundle, ClassRecordsThroughAllThreeFactoryInterfaces) {
    IPluginFactory* factory = module->factory();
    ASSERT_NE(factory, nullptr);
    auto factory2 = queryInterface<IPluginFactory2>(factory);
    auto factory3 = queryInterface<IPluginFactory3>(factory);
    ASSERT_TRUE(factory2 && factory3);
    ASSERT_EQ(factory->countClasses(), 2);

    for (int32 i = 0; i < 2; ++i) {
        const ClassRecord& r = records[i];
        SCOPED_TRACE(r.name);

        PClassInfo c1;
        ASSERT_EQ(factory->getClassInfo(i, &c1), kResultOk);
        EXPECT_TRUE(sameId(c1.cid, *r.cid));
        EXPECT_EQ(c1.cardinality, PClassInfo::kManyInstances);
        EXPECT_STREQ(c1.category, r.category);
        EXPECT_STREQ(c1.name, r.name);

        PClassInfo2 c2;
        ASSERT_EQ(factory2->getClassInfo2(i, &c2), kResultOk);
        EXPECT_TRUE(sameId(c2.cid, *r.cid));
        EXPECT_EQ(c2.cardinality, PClassInfo::kManyInstances);
        EXPECT_STREQ(c2.category, r.category);
        EXPECT_STREQ(c2.name, r.name);
        EXPECT_EQ(c2.classFlags, r.flags);
        EXPECT_STREQ(c2.subCategories, r.subCategories);
        EXPECT_STREQ(c2.vendor, "");
        EXPECT_STREQ(c2.version, "1.0.0.0");
        EXPECT_STREQ(c2.sdkVersion, "VST 3.8.0");

        PClassInfoW w;
        ASSERT_EQ(factory3->getClassInfoUnicode(i, &w), kResultOk);
        EXPECT_TRUE(sameId(w.cid, *r.cid));
        EXPECT_EQ(w.cardinality, PClassInfo::kManyInstances);
        EXPECT_STREQ(w.category, r.category);
        EXPECT_EQ(utf8(w.name), r.name);
        EXPECT_EQ(w.classFlags, r.flags);
        EXPECT_STREQ(w.subCategories, r.subCategories);
        EXPECT_EQ(utf8(w.vendor), "");
        EXPECT_EQ(utf8(w.version), "1.0.0.0");
        EXPECT_EQ(utf8(w.sdkVersion), "VST 3.8.0");
    }

    PClassInfo c1;
    PClassInfo2 c2;
    PClassInfoW w;
    for (int32 bad : {-1, 2}) {
        EXPECT_EQ(factory->getClassInfo(bad, &c1), kInvalidArgument);
        EXPECT_EQ(factory2->getClassInfo2(bad, &c2), kInvalidArgument);
        EXPECT_EQ(factory3->getClassInfoUnicode(bad, &w), kInvalidArgument);
    }
}

TEST_F(Bundle, GetPluginFactorySharesOneFactory) {
    IPluginFactory* first = module->getPluginFactory();
    ASSERT_NE(first, nullptr);
    const uint32 refsAfterFirst = first->addRef() - 1;
    first->release();
    IPluginFactory* second = module->getPluginFactory();
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->addRef() - 1, refsAfterFirst + 1);
    second->release();
    second->release();
    first->release();
}

struct InstanceCase {
    const char* what;
    const TUID* cid;
    const FUID* iid;
    bool created;
};

TEST_F(Bundle, InstancesThroughEachInterfaceAHostAsksFor) {
    const InstanceCase cases[] = {
        {"processor as IComponent", &processorCid, &IComponent::iid, true},
        {"processor as IAudioProcessor", &processorCid, &IAudioProcessor::iid, true},
        {"processor as IConnectionPoint", &processorCid, &IConnectionPoint::iid, true},
        {"controller as IEditController", &controllerCid, &IEditController::iid, true},
        {"controller as IEditController2", &controllerCid, &IEditController2::iid, true},
        {"controller as IConnectionPoint", &controllerCid, &IConnectionPoint::iid, true},
        {"processor as IEditController", &processorCid, &IEditController::iid, false},
        {"controller as IComponent", &controllerCid, &IComponent::iid, false},
        {"unknown class", &unknownCid, &IComponent::iid, false},
    };
    tidewell::testing::HostApplication host;
    for (const InstanceCase& c : cases) {
        SCOPED_TRACE(c.what);
        void* obj = &host; // must be overwritten
        const tresult result = module->factory()->createInstance(*c.cid, *c.iid, &obj);
        if (!c.created) {
            EXPECT_NE(result, kResultOk);
            EXPECT_EQ(obj, nullptr);
            continue;
        }
        ASSERT_EQ(result, kResultOk);
        ASSERT_NE(obj, nullptr);
        auto unknown = owned(static_cast<FUnknown*>(obj));
        // A working object: it starts and stops under a host context.
        auto base = queryInterface<IPluginBase>(unknown);
        ASSERT_TRUE(base);
        EXPECT_EQ(base->initialize(&host), kResultOk);
        EXPECT_EQ(base->terminate(), kResultOk);
    }
    void* obj = nullptr;
    EXPECT_EQ(module->factory()->createInstance(processorCid, IComponent::iid, nullptr),
              kInvalidArgument);
    EXPECT_EQ(module->factory()->createInstance(nullptr, IComponent::iid, &obj), kInvalidArgument);
    EXPECT_EQ(obj, nullptr);
}

TEST_F(Bundle, ProcessorNamesTheControllerRecord) {
    auto component = module->create<IComponent>(processorCid);
    ASSERT_TRUE(component);
    PClassInfo2 controllerRecord;
    ASSERT_EQ(
        queryInterface<IPluginFactory2>(module->factory())->getClassInfo2(1, &controllerRecord),
        kResultOk);
    TUID named = {};
    ASSERT_EQ(component->getControllerClassId(named), kResultOk);
    EXPECT_TRUE(sameId(named, controllerRecord.cid));
    EXPECT_TRUE(sameId(named, controllerCid));
}

TEST_F(Bundle, ModuleEntryAndExitAreCounted) {
    // load() entered once; a second entry, then three exits: the third is one too many.
    EXPECT_TRUE(module->moduleEntry());
    EXPECT_TRUE(module->moduleExit());
    EXPECT_TRUE(module->moduleExit());
    EXPECT_FALSE(module->moduleExit());
    // Balance again for the unload, and the module starts afresh.
    EXPECT_TRUE(module->moduleEntry());
    EXPECT_NE(module->factory(), nullptr);
}

// The binary stays mapped once loaded (it is linked -z nodelete: each load of
// the C++ runtime inside it would cost memory its unloading never returns),
// and a host that lets go of it and loads it again gets a working module.
TEST_F(Bundle, StaysLoadedAndWorksAgainWhenTheHostLetsGo) {
    const std::string binary = tidewell::host::bundleBinary(TIDEWELL_BUNDLE_PATH).string();
    for (int load = 0; load < 3; ++load) {
        if (!module) {
            std::string error;
            module = tidewell::host::Module::load(TIDEWELL_BUNDLE_PATH, error);
            ASSERT_TRUE(module) << error;
        }
        {
            auto processor = module->create<IAudioProcessor>(processorCid);
            auto controller = module->create<IEditController>(controllerCid);
            ASSERT_TRUE(processor && controller) << "load " << load;
        }
        module.reset();
        void* still = dlopen(binary.c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(still, nullptr) << "load " << load;
        if (still) dlclose(still);
    }
}

// A processor and a controller created, initialised and connected as a host
// does; taken down in reverse order when destroyed.
class Instance {
public:
    Instance(tidewell::host::Module& module, FUnknown* host) {
        component = module.create<IComponent>(processorCid);
        controller = module.create<IEditController>(controllerCid);
        processor = queryInterface<IAudioProcessor>(component);
        if (!component || !controller || !processor) return;
        initialized =
            component->initialize(host) == kResultOk && controller->initialize(host) == kResultOk;
        processorPoint = queryInterface<IConnectionPoint>(component);
        controllerPoint = queryInterface<IConnectionPoint>(controller);
        connected = processorPoint && controllerPoint &&
                    processorPoint->connect(controllerPoint) == kResultOk &&
                    controllerPoint->connect(processorPoint) == kResultOk;
    }
    ~Instance() {
        if (connected) {
            processorPoint->disconnect(controllerPoint);
            controllerPoint->disconnect(processorPoint);
        }
        if (active) {
            processor->setProcessing(false);
            component->setActive(false);
        }
        if (controller) controller->terminate();
        if (component) component->terminate();
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool ready() const { return initialized && connected; }

    void start(double rate, int32 sampleSize, int32 blockSize) {
        SpeakerArrangement stereo = SpeakerArr::kStereo;
        ASSERT_EQ(processor->setBusArrangements(&stereo, 1, &stereo, 1), kResultOk);
        ASSERT_EQ(processor->canProcessSampleSize(sampleSize), kResultOk);
        ProcessSetup setup{kRealtime, sampleSize, blockSize, rate};
        ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
        ASSERT_EQ(component->setActive(true), kResultOk);
        active = true;
        ASSERT_EQ(processor->setProcessing(true), kResultOk);
    }

    IPtr<IComponent> component;
    IPtr<IAudioProcessor> processor;
    IPtr<IEditController> controller;
    IPtr<IConnectionPoint> processorPoint, controllerPoint;
    bool initialized = false;
    bool connected = false;
    bool active = false;
};

// Sends values as automation in one silent block and mirrors them to the
// controller, as a host does.
template <class Sample>
void automateInstance(Instance& plugin, std::initializer_list<std::pair<ParamID, double>> values,
                      int32 blockSize) {
    tidewell::testing::ParameterChanges changes;
    for (const auto& [id, value] : values) {
        changes.add(id, value);
        plugin.controller->setParamNormalized(id, value);
    }
    tidewell::testing::AudioBlock<Sample> block(blockSize);
    block.changes(&changes);
    ASSERT_EQ(plugin.processor->process(block.data), kResultOk);
}

// One instance of the plug-in on a loaded bundle.
class Session : public Bundle {
protected:
    void SetUp() override {
        Bundle::SetUp();
        ASSERT_TRUE(module);
        main = std::make_unique<Instance>(*module, &host);
        ASSERT_TRUE(main->ready());
        component = main->component;
        controller = main->controller;
        processor = main->processor;
    }

    void TearDown() override { main.reset(); }

    void start(double rate, int32 sampleSize, int32 blockSize) {
        main->start(rate, sampleSize, blockSize);
    }

    template <class Sample>
    void automate(std::initializer_list<std::pair<ParamID, double>> values, int32 blockSize) {
        automateInstance<Sample>(*main, values, blockSize);
    }

    tidewell::testing::HostApplication host;
    std::unique_ptr<Instance> main;
    IPtr<IComponent> component;
    IPtr<IAudioProcessor> processor;
    IPtr<IEditController> controller;
};

struct ParameterRow {
    const char* title;
    const char* shortTitle;
    const char* units;
    int32 stepCount;
    int32 flags;
    double defaultValue;
};

TEST_F(Session, ParameterTable) {
    const ParameterRow rows[] = {
        {"Bypass", "Bypass", "", 1, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass, 0.0},
        {"Offset", "Offset", "ms", 0, ParameterInfo::kCanAutomate, 0.5},
        {"Fine Offset", "Fine", "ms", 0, ParameterInfo::kCanAutomate, 0.5},
        {"Gain", "Gain", "", 0, ParameterInfo::kCanAutomate, 1.0},
        // Detect, automatable so that generic controls list it, and its read-only reports.
        {"Detect", "Detect", "", 1, ParameterInfo::kCanAutomate, 0.0},
        {"Detected Offset", "Found", "ms", 0, ParameterInfo::kIsReadOnly, 0.5},
        {"Detected Samples", "Samples", "smp", 0, ParameterInfo::kIsReadOnly, 0.5},
        {"Detected Polarity", "Polarity", "", 1, ParameterInfo::kIsReadOnly, 0.0},
        {"Match", "Match", "", 0, ParameterInfo::kIsReadOnly, 0.0},
        {"Detect State", "State", "", 11, ParameterInfo::kIsReadOnly, 0.0},
        {"Listening", "Listen", "%", 0, ParameterInfo::kIsReadOnly, 0.0},
    };
    ASSERT_EQ(controller->getParameterCount(), 11);
    EXPECT_EQ(rows[0].flags, 65537);
    for (int32 i = 0; i < 11; ++i) {
        SCOPED_TRACE(rows[i].title);
        ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(i, info), kResultOk);
        EXPECT_EQ(info.id, static_cast<ParamID>(i));
        EXPECT_EQ(utf8(info.title), rows[i].title);
        EXPECT_EQ(utf8(info.shortTitle), rows[i].shortTitle);
        EXPECT_EQ(utf8(info.units), rows[i].units);
        EXPECT_EQ(info.stepCount, rows[i].stepCount);
        EXPECT_EQ(info.flags, rows[i].flags);
        EXPECT_EQ(info.defaultNormalizedValue, rows[i].defaultValue);
        EXPECT_EQ(info.unitId, 0); // the root unit
    }
    ParameterInfo info{};
    EXPECT_EQ(controller->getParameterInfo(-1, info), kResultFalse);
    EXPECT_EQ(controller->getParameterInfo(11, info), kResultFalse);
}

struct ToText {
    ParamID id;
    double value;
    const char* text;
};

TEST_F(Session, ValueToText) {
    const ToText cases[] = {
        {0, 0.0, "off"},
        {0, 0.5, "off"},
        {0, 0.5000001, "on"},
        {1, 0.0, "-10.0"},
        {1, 1.0, "10.0"},
        {1, 0.25, "-5.0"},
        {1, 0.5, "0.0"},
        {1, 0.4999999998835847, "-0.0"},
        {2, 0.75, "0.5"},
        {3, 0.0, "-1.00"},
        {3, 0.5, "0.00"},
        {3, 0.75, "0.50"},
        {3, 1.0, "1.00"},
        // Detect and its reports: the switch, the state's name, the move.
        {4, 0.0, "off"},
        {4, 1.0, "on"},
        {9, 3.0 / 11.0, "Found"},
        {9, 1.0, "Cancelled"},
        {7, 1.0, "inverted"},
        {6, 0.5, "0"},
        {5, 0.555, "5.500"},
    };
    for (const ToText& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " value " << c.value);
        String128 text{};
        ASSERT_EQ(controller->getParamStringByValue(c.id, c.value, text), kResultOk);
        EXPECT_EQ(utf8(text), c.text);
    }
    String128 text{};
    EXPECT_EQ(controller->getParamStringByValue(11, 0.5, text), kResultFalse);
}

struct FromText {
    ParamID id;
    const char* text;
    tresult result;
    double value;
};

TEST_F(Session, TextToValue) {
    const FromText cases[] = {
        {0, "on", kResultOk, 1.0},     {0, "ON", kResultOk, 0.0},   {0, "true", kResultOk, 0.0},
        {0, "1", kResultOk, 0.0},      {1, "5", kResultOk, 0.75},   {1, "5 ms", kResultOk, 0.75},
        {1, "-20", kResultOk, 0.0},    {2, "10.4", kResultOk, 1.0}, {3, "0.5", kResultOk, 0.75},
        {3, "2", kResultOk, 1.0},      {1, "nan", kResultOk, 1.0},  {3, "nan", kResultOk, 1.0},
        {1, "ms", kResultFalse, -1.0}, {3, "", kResultFalse, -1.0}, {11, "1", kResultFalse, -1.0},
        {4, "on", kResultOk, 1.0},
    };
    for (const FromText& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " text '" << c.text << "'");
        std::vector<char16> text = utf16(c.text);
        ParamValue value = -1.0;
        ASSERT_EQ(controller->getParamValueByString(c.id, text.data(), value), c.result);
        EXPECT_DOUBLE_EQ(value, c.value);
    }
}

TEST_F(Session, ProcessorStateReachesTheController) {
    start(48000.0, kSample32, 64);
    automate<Sample32>({{0, 1.0}, {1, 0.0}, {2, 0.25}, {3, 1.0}}, 64);
    // The controller first hears of them through the stored state.
    for (ParamID id = 0; id < 4; ++id)
        controller->setParamNormalized(id, 0.5);

    MemoryStream state;
    ASSERT_EQ(component->getState(&state), kResultOk);
    EXPECT_EQ(state.getSize(), 36);
    int64 pos = 0;
    state.seek(0, IBStream::kIBSeekSet, &pos);
    ASSERT_EQ(controller->setComponentState(&state), kResultOk);

    EXPECT_EQ(controller->getParamNormalized(0), 1.0);
    EXPECT_EQ(controller->getParamNormalized(1), 0.0);
    EXPECT_NEAR(controller->getParamNormalized(2), 0.25, 1e-9);
    EXPECT_EQ(controller->getParamNormalized(3), 1.0);

    // A new processor restores the same bytes.
    auto other = module->create<IComponent>(processorCid);
    ASSERT_TRUE(other);
    ASSERT_EQ(other->initialize(&host), kResultOk);
    state.seek(0, IBStream::kIBSeekSet, &pos);
    EXPECT_EQ(other->setState(&state), kResultOk);
    MemoryStream again;
    ASSERT_EQ(other->getState(&again), kResultOk);
    ASSERT_EQ(again.getSize(), state.getSize());
    EXPECT_EQ(std::memcmp(again.getData(), state.getData(), 36), 0);
    other->terminate();
}

TEST_F(Session, ControllerStateRoundTrip) {
    MemoryStream empty;
    ASSERT_EQ(controller->getState(&empty), kResultOk);
    EXPECT_EQ(empty.getSize(), 0) << "no editor size stored yet";
    // Hosts hand that same empty state back when they reopen the project.
    EXPECT_EQ(controller->setState(&empty), kResultOk);

    // What the controller writes after the editor reported 300 x 523.
    const unsigned char saved[] = {0x01, 0x2C, 0x01, 0x00, 0x00, 0x0B, 0x02, 0x00, 0x00};
    MemoryStream in;
    int32 written = 0;
    in.write(const_cast<unsigned char*>(saved), sizeof saved, &written);
    int64 pos = 0;
    in.seek(0, IBStream::kIBSeekSet, &pos);
    ASSERT_EQ(controller->setState(&in), kResultOk);

    MemoryStream out;
    ASSERT_EQ(controller->getState(&out), kResultOk);
    ASSERT_EQ(out.getSize(), static_cast<TSize>(sizeof saved));
    EXPECT_EQ(std::memcmp(out.getData(), saved, sizeof saved), 0);

    EXPECT_EQ(controller->setState(nullptr), kResultFalse);
    EXPECT_EQ(controller->getState(nullptr), kResultFalse);
    EXPECT_EQ(controller->setComponentState(nullptr), kResultFalse);
}

// --- projects and presets, saved and loaded as hosts do it --------------------------------

using Bytes = std::vector<char>;

Bytes bytesOf(MemoryStream& stream) {
    return Bytes(stream.getData(), stream.getData() + stream.getSize());
}

// What a host stores for one instance: the processor's and the controller's state.
struct Saved {
    Bytes component;
    Bytes controller;
};

Saved save(Instance& plugin) {
    MemoryStream component;
    MemoryStream controller;
    EXPECT_EQ(plugin.component->getState(&component), kResultOk);
    EXPECT_EQ(plugin.controller->getState(&controller), kResultOk);
    return {bytesOf(component), bytesOf(controller)};
}

// The three calls a host makes to restore an instance, each answered kResultOk.
void restore(Instance& plugin, Saved saved) {
    MemoryStream component(saved.component.data(), static_cast<TSize>(saved.component.size()));
    EXPECT_EQ(plugin.component->setState(&component), kResultOk);
    component.seek(0, IBStream::kIBSeekSet, nullptr);
    EXPECT_EQ(plugin.controller->setComponentState(&component), kResultOk);
    MemoryStream controller(saved.controller.data(), static_cast<TSize>(saved.controller.size()));
    EXPECT_EQ(plugin.controller->setState(&controller), kResultOk);
}

// The normalised value a processor state holds for id, as the format defines it.
double storedValue(const Bytes& state, ParamID id) {
    auto word = [&](std::size_t at) {
        std::uint32_t w = 0;
        for (std::size_t i = 0; i < 4; ++i)
            w |= static_cast<std::uint32_t>(static_cast<unsigned char>(state[at + i])) << (8 * i);
        return w;
    };
    for (std::size_t at = 4; at + 8 <= state.size(); at += 8)
        if (word(at) == id) return std::min(word(at + 4) * 2.3283064370807974e-10, 1.0);
    ADD_FAILURE() << "no value for " << id;
    return -1.0;
}

// Deterministic noise, different on each channel.
std::vector<double> noise(std::size_t frames, std::uint32_t seed) {
    std::vector<double> v(frames * 2);
    for (double& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
    }
    return v;
}

// Plays frames [from, to) of an interleaved stereo signal; returns the output, interleaved.
template <class Sample>
std::vector<double> play(Instance& plugin, const std::vector<double>& in, std::size_t from,
                         std::size_t to, int32 blockSize) {
    tidewell::testing::AudioBlock<Sample> block(blockSize);
    std::vector<double> out;
    for (std::size_t start = from; start < to; start += static_cast<std::size_t>(blockSize)) {
        const auto n = static_cast<int32>(std::min<std::size_t>(blockSize, to - start));
        for (int32 i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                block.input[c][i] = static_cast<Sample>(in[(start + i) * 2 + c]);
        EXPECT_EQ(plugin.processor->process(block.announce(n).data), kResultOk);
        for (int32 i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                out.push_back(block.output[c][i]);
    }
    return out;
}

struct RoundTripCase {
    double rate;
    bool use64;
};

class RoundTrip : public Bundle, public ::testing::WithParamInterface<RoundTripCase> {
protected:
    template <class Sample> void reloadSession();
    template <class Sample> void loadPresetWhileRunning();

    static constexpr int32 blockSize = 256;
    // What the controller saves once the editor was 300 x 523.
    const Bytes editorSize = {1, 0x2C, 1, 0, 0, 0x0B, 2, 0, 0};
    tidewell::testing::HostApplication host;
};

// Saved, then reopened in new instances: the controller shows the saved values
// and keeps its editor size, and the audio is the same to the last bit.
// Gains of -1 and +1 and every delay survive the state's 32-bit values exactly.
template <class Sample> void RoundTrip::reloadSession() {
    const double rate = GetParam().rate;
    const std::vector<double> signal = noise(static_cast<std::size_t>(rate * 0.05), 3);
    const std::size_t frames = signal.size() / 2;
    const struct {
        const char* what;
        double bypass, offset, fine, gain;
        bool sized;
    } settings[] = {
        {"defaults", 0.0, 0.5, 0.5, 1.0, false}, {"+5.5 ms", 0.0, 0.75, 0.75, 1.0, true},
        {"-10 ms", 0.0, 0.0, 0.5, 1.0, false},   {"-3.4 ms inverted", 0.0, 0.3, 0.8, 0.0, true},
        {"bypassed", 1.0, 0.1, 0.9, 0.0, false},
    };
    for (const auto& s : settings) {
        SCOPED_TRACE(s.what);
        Instance before(*module, &host);
        ASSERT_TRUE(before.ready());
        if (s.sized) restore(before, {save(before).component, editorSize});
        before.start(rate, tidewell::testing::AudioBlock<Sample>::sampleSize, blockSize);
        automateInstance<Sample>(before, {{0, s.bypass}, {1, s.offset}, {2, s.fine}, {3, s.gain}},
                                 blockSize);
        // Past the cross-fade, in silence, so both instances hold the same history.
        play<Sample>(before, std::vector<double>(2 * frames), 0, frames, blockSize);
        const std::vector<double> heard = play<Sample>(before, signal, 0, frames, blockSize);
        const Saved saved = save(before);
        EXPECT_EQ(saved.controller, s.sized ? editorSize : Bytes{});

        Instance after(*module, &host);
        ASSERT_TRUE(after.ready());
        restore(after, saved);
        for (ParamID id = 0; id < 4; ++id)
            EXPECT_EQ(after.controller->getParamNormalized(id), storedValue(saved.component, id))
                << id;
        EXPECT_EQ(save(after).controller, saved.controller);
        after.start(rate, tidewell::testing::AudioBlock<Sample>::sampleSize, blockSize);
        EXPECT_EQ(play<Sample>(after, signal, 0, frames, blockSize), heard);
    }
}

// A preset loaded while the audio runs: after the cross-fade the instance
// sounds exactly like one started with the preset, and both controllers agree.
template <class Sample> void RoundTrip::loadPresetWhileRunning() {
    const double rate = GetParam().rate;
    const int32 size = tidewell::testing::AudioBlock<Sample>::sampleSize;
    Instance maker(*module, &host);
    ASSERT_TRUE(maker.ready());
    maker.start(rate, size, blockSize);
    automateInstance<Sample>(maker, {{1, 0.2}, {2, 0.9}, {3, 0.35}}, blockSize);
    const Saved preset{save(maker).component, editorSize};

    const std::vector<double> signal = noise(static_cast<std::size_t>(rate * 0.2), 5);
    const std::size_t frames = signal.size() / 2;
    const std::size_t loadAt = static_cast<std::size_t>(blockSize) * 20;
    const auto fade = static_cast<std::size_t>(std::ceil(rate * 0.05));

    Instance running(*module, &host);
    ASSERT_TRUE(running.ready());
    running.start(rate, size, blockSize);
    std::vector<double> heard = play<Sample>(running, signal, 0, loadAt, blockSize);
    restore(running, preset);
    const std::vector<double> rest = play<Sample>(running, signal, loadAt, frames, blockSize);
    heard.insert(heard.end(), rest.begin(), rest.end());

    Instance started(*module, &host);
    ASSERT_TRUE(started.ready());
    restore(started, preset);
    started.start(rate, size, blockSize);
    const std::vector<double> expected = play<Sample>(started, signal, 0, frames, blockSize);

    ASSERT_EQ(heard.size(), expected.size());
    const std::size_t settled = (loadAt + fade) * 2;
    EXPECT_NE(std::vector<double>(heard.begin(), heard.begin() + loadAt * 2),
              std::vector<double>(expected.begin(), expected.begin() + loadAt * 2))
        << "the preset changes the sound";
    EXPECT_EQ(std::vector<double>(heard.begin() + settled, heard.end()),
              std::vector<double>(expected.begin() + settled, expected.end()));
    for (ParamID id = 0; id < 4; ++id)
        EXPECT_EQ(running.controller->getParamNormalized(id),
                  started.controller->getParamNormalized(id))
            << id;
    EXPECT_EQ(save(running).controller, editorSize);
}

TEST_P(RoundTrip, SessionReopensBitIdentical) {
    GetParam().use64 ? reloadSession<Sample64>() : reloadSession<Sample32>();
}

TEST_P(RoundTrip, PresetLoadedWhileRunningEndsLikeAFreshStart) {
    GetParam().use64 ? loadPresetWhileRunning<Sample64>() : loadPresetWhileRunning<Sample32>();
}

INSTANTIATE_TEST_SUITE_P(
    Rates, RoundTrip,
    ::testing::Values(RoundTripCase{44100.0, false}, RoundTripCase{44100.0, true},
                      RoundTripCase{48000.0, false}, RoundTripCase{48000.0, true},
                      RoundTripCase{96000.0, false}, RoundTripCase{96000.0, true}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) {
        return std::to_string(static_cast<int>(info.param.rate)) + "Hz_" +
               (info.param.use64 ? "64bit" : "32bit");
    });

struct ShiftCase {
    double rate;
    double offset; // normalised Offset
    double fine;   // normalised Fine Offset
    bool use64;
    uint32 latency;
};

class ImpulseShift : public Session, public ::testing::WithParamInterface<ShiftCase> {
protected:
    // Runs 0.1 s of silence after the change (the 50 ms cross-fade completes),
    // then an impulse, and returns the impulse's delay in samples per channel.
    template <class Sample> std::pair<long, long> delayOfImpulse(const ShiftCase& c) {
        constexpr int32 blockSize = 256;
        start(c.rate, tidewell::testing::AudioBlock<Sample>::sampleSize, blockSize);
        EXPECT_EQ(processor->getLatencySamples(), c.latency);
        automate<Sample>({{1, c.offset}, {2, c.fine}}, blockSize);
        tidewell::testing::AudioBlock<Sample> block(blockSize);
        for (int32 n = 0; n < c.rate * 0.1; n += blockSize)
            EXPECT_EQ(processor->process(block.data), kResultOk);

        const long length = static_cast<long>(c.rate * 0.03);
        std::vector<double> left, right;
        for (long n = 0; n < length; n += blockSize) {
            for (int ch = 0; ch < 2; ++ch)
                std::fill(block.input[ch].begin(), block.input[ch].end(), Sample(0));
            if (n == 0) block.input[0][0] = block.input[1][0] = Sample(1);
            EXPECT_EQ(processor->process(block.data), kResultOk);
            left.insert(left.end(), block.output[0].begin(), block.output[0].end());
            right.insert(right.end(), block.output[1].begin(), block.output[1].end());
        }
        return {peak(left), peak(right)};
    }

    static long peak(const std::vector<double>& s) {
        long at = -1;
        double best = 0.5;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (std::abs(s[i]) > best)
                at = static_cast<long>(i), best = std::abs(s[i]);
            else if (std::abs(s[i]) > 1e-12)
                ADD_FAILURE() << "echo at " << i << ": " << s[i];
        }
        EXPECT_NEAR(best, 1.0, 1e-6) << "unity gain";
        return at;
    }
};

TEST_P(ImpulseShift, ShiftedByTheOffsetAgainstTheReportedLatency) {
    const ShiftCase c = GetParam();
    const auto [left, right] = c.use64 ? delayOfImpulse<Sample64>(c) : delayOfImpulse<Sample32>(c);
    EXPECT_EQ(left, right);
    // Delay line: the whole samples of (Offset + Fine Offset + 11 ms); the host
    // compensates the reported latency, so what it hears is the difference.
    const double offsetSeconds = -0.01 + 0.02 * c.offset;
    const double fineSeconds = -0.001 + 0.002 * c.fine;
    // (The whole sample at or below the time: a hair below counts as reached.)
    const long expectedDelay =
        static_cast<long>(std::floor(((fineSeconds + offsetSeconds) + 0.011) * c.rate + 1e-6));
    EXPECT_EQ(left, expectedDelay);
    const long shift = left - static_cast<long>(c.latency);
    EXPECT_LE(std::abs(shift - (offsetSeconds + fineSeconds) * c.rate), 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, ImpulseShift,
    ::testing::Values(ShiftCase{44100.0, 0.75, 0.5, true, 485},  // +5 ms
                      ShiftCase{44100.0, 0.0, 0.0, false, 485},  // -11 ms: no delay at all
                      ShiftCase{48000.0, 0.25, 0.5, true, 528},  // -5 ms
                      ShiftCase{48000.0, 1.0, 1.0, false, 528},  // +11 ms: the full line
                      ShiftCase{96000.0, 0.5, 0.75, true, 1056}, // +0.5 ms
                      ShiftCase{96000.0, 0.3, 0.2, false, 1056}),
    [](const ::testing::TestParamInfo<ShiftCase>& info) {
        return std::to_string(static_cast<int>(info.param.rate)) + "Hz_" +
               std::to_string(info.index) + (info.param.use64 ? "_64bit" : "_32bit");
    });

// Messages from a host, well-formed and not, to both components: every read
// stays inside the message, and only a well-formed text message is taken.
struct MessageCase {
    const char* what;
    const char* id; // null: the host gives no identifier
    bool hasAttributes;
    bool hasText;
    std::u16string text; // stored as given: a terminator only where written
    tresult result;
};

std::u16string terminated(std::u16string text) {
    text.push_back(0);
    return text;
}

const MessageCase messageCases[] = {
    {"Text", "TextMessage", true, true, terminated(u"hello \u00e9\U0001F30A"), kResultOk},
    {"LongestText", "TextMessage", true, true, terminated(std::u16string(255, u'x')), kResultOk},
    {"EmptyText", "TextMessage", true, true, terminated(u""), kResultOk},
    {"Unterminated", "TextMessage", true, true, std::u16string(256, u'x'), kResultFalse},
    {"UnterminatedLong", "TextMessage", true, true, std::u16string(4000, u'x'), kResultFalse},
    {"UnpairedSurrogate", "TextMessage", true, true,
     terminated(u"a\xD800"
                u"b"),
     kResultFalse},
    {"NoTextAttribute", "TextMessage", true, false, u"", kResultFalse},
    {"NoAttributeList", "TextMessage", false, true, u"", kResultFalse},
    {"NoIdentifier", nullptr, true, true, terminated(u"hello"), kResultFalse},
    {"OtherIdentifier", "Other", true, true, terminated(u"hello"), kResultFalse},
    {"LongerIdentifier", "TextMessages", true, true, terminated(u"hello"), kResultFalse},
    {"ShorterIdentifier", "TextMessag", true, true, terminated(u"hello"), kResultFalse},
};

TEST_F(Session, MessagesAreValidatedAndReadWithinBounds) {
    for (IConnectionPoint* point : {main->processorPoint.get(), main->controllerPoint.get()}) {
        const char* side = point == main->processorPoint.get() ? "processor" : "controller";
        EXPECT_EQ(point->notify(nullptr), kInvalidArgument) << side;
        for (const MessageCase& c : messageCases) {
            tidewell::testing::HostAttributes attributes(c.text, c.hasText);
            tidewell::testing::HostMessage message(c.id, c.hasAttributes ? &attributes : nullptr);
            EXPECT_EQ(point->notify(&message), c.result) << side << ": " << c.what;
            // The size given to the host bounds what it writes: the SDK's 256 units.
            EXPECT_LE(attributes.askedBytes, 512u) << side << ": " << c.what;
            EXPECT_EQ(message.refs, 1u) << side << ": " << c.what;
        }
    }
}

} // namespace
