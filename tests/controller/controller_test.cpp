// The edit controller driven through its VST 3 interfaces, as a host does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "controller/plugin_controller.h"
#include "fx/detect.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/common/memorystream.h"
#include "support/host_objects.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Every id define_effect declares: the stored parameters, Detect and its reports.
const ParamID parameterTotal = fxparams::detect_layout().total();

// The host's component handler; offers IComponentHandler2 only when asked to.
class CountingHandler final : public IComponentHandler, public IComponentHandler2 {
public:
    explicit CountingHandler(bool offersHandler2_) : offersHandler2(offersHandler2_) {}

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
            FUnknownPrivate::iidEqual(iid, IComponentHandler::iid)) {
            addRef();
            *obj = static_cast<IComponentHandler*>(this);
            return kResultOk;
        }
        if (offersHandler2 && FUnknownPrivate::iidEqual(iid, IComponentHandler2::iid)) {
            addRef();
            *obj = static_cast<IComponentHandler2*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++refs; }
    uint32 PLUGIN_API release() override { return --refs; }

    tresult PLUGIN_API beginEdit(ParamID) override { return ++edits, kResultOk; }
    tresult PLUGIN_API performEdit(ParamID id, ParamValue value) override {
        performed.push_back({id, value});
        return ++edits, kResultOk;
    }
    tresult PLUGIN_API endEdit(ParamID) override { return ++edits, kResultOk; }
    tresult PLUGIN_API restartComponent(int32 flags) override {
        restarts.push_back(flags);
        return kResultOk;
    }

    tresult PLUGIN_API setDirty(TBool state) override {
        dirtyCalls.push_back(state != 0);
        return kResultOk;
    }
    std::vector<std::pair<ParamID, ParamValue>> performed;
    std::vector<int32> restarts;
    tresult PLUGIN_API requestOpenEditor(FIDString) override { return kResultFalse; }
    tresult PLUGIN_API startGroupEdit() override { return kResultFalse; }
    tresult PLUGIN_API finishGroupEdit() override { return kResultFalse; }

    const bool offersHandler2;
    uint32 refs = 1;
    int edits = 0;
    std::vector<bool> dirtyCalls;
};

std::vector<std::uint8_t> bytesOf(const MemoryStream& stream) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(stream.getData());
    return std::vector<std::uint8_t>(data, data + stream.getSize());
}

// Little-endian 32-bit words, as the processor writes them.
std::vector<std::uint8_t> words(std::initializer_list<std::uint32_t> values) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t v : values) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back((v >> shift) & 0xFF);
    }
    return bytes;
}

std::u16string text(const String128 string) {
    return std::u16string(string);
}

class ControllerTest : public ::testing::Test {
protected:
    ~ControllerTest() override { controller->release(); }

    // A controller as the factory makes it: one reference.
    PluginController* controller = new PluginController();
    IEditController* edit = controller;
    SizeSaver& sizes = *controller;

    tresult setState(std::vector<std::uint8_t> bytes) {
        MemoryStream stream(bytes.data(), static_cast<TSize>(bytes.size()));
        return edit->setState(&stream);
    }
    tresult setComponentState(std::vector<std::uint8_t> bytes) {
        MemoryStream stream(bytes.data(), static_cast<TSize>(bytes.size()));
        return edit->setComponentState(&stream);
    }
    std::vector<std::uint8_t> savedState() {
        MemoryStream stream;
        EXPECT_EQ(edit->getState(&stream), kResultOk);
        return bytesOf(stream);
    }
    std::vector<double> values() {
        std::vector<double> result;
        for (ParamID id = 0; id < 4; ++id)
            result.push_back(edit->getParamNormalized(id));
        return result;
    }
    void setValues(std::vector<double> v) {
        for (ParamID id = 0; id < v.size(); ++id)
            edit->setParamNormalized(id, v[id]);
    }
};

// --- identity and lifecycle ----------------------------------------------------------

TEST(ControllerInstance, AnswersTheHostsInterfacesWithOneReferenceEach) {
    FUnknown* unknown = PluginController::createInstance(nullptr);
    ASSERT_NE(unknown, nullptr);

    const FUID* offered[] = {&FUnknown::iid,    &IEditController::iid,  &IEditController2::iid,
                             &IPluginBase::iid, &IConnectionPoint::iid, &IDependent::iid,
                             &FObject::iid};
    for (const FUID* iid : offered) {
        void* obj = nullptr;
        EXPECT_EQ(unknown->queryInterface(*iid, &obj), kResultOk);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(static_cast<FUnknown*>(unknown)->release(), 1u);
    }
    for (const FUID* iid : {&IComponent::iid, &IAudioProcessor::iid, &IComponentHandler::iid}) {
        void* obj = reinterpret_cast<void*>(1);
        EXPECT_EQ(unknown->queryInterface(*iid, &obj), kNoInterface);
        EXPECT_EQ(obj, nullptr);
    }
    EXPECT_EQ(unknown->queryInterface(IEditController::iid, nullptr), kInvalidArgument);

    auto* controller = static_cast<PluginController*>(static_cast<IEditController*>(unknown));
    EXPECT_STREQ(controller->isA(), "PluginController");
    EXPECT_TRUE(controller->isTypeOf("PluginController", false));
    EXPECT_TRUE(controller->isTypeOf("ComponentBase"));
    EXPECT_TRUE(controller->isTypeOf("FObject"));
    EXPECT_FALSE(controller->isTypeOf("ComponentBase", false));
    EXPECT_FALSE(controller->isTypeOf("EditController"));

    // The host context is ComponentBase's: stored once, dropped by terminate.
    tidewell::testing::HostApplication host;
    IEditController* edit = controller;
    EXPECT_EQ(edit->initialize(&host), kResultOk);
    EXPECT_EQ(edit->initialize(&host), kResultFalse);
    EXPECT_EQ(edit->getParameterCount(), 11);
    EXPECT_EQ(edit->terminate(), kResultOk);
    EXPECT_EQ(host.refs, 1u);
    EXPECT_EQ(unknown->release(), 0u);
}

// --- parameter information -------------------------------------------------------------

TEST_F(ControllerTest, PublishesTheParameterTable) {
    struct Row {
        const char16_t* title;
        const char16_t* shortTitle;
        const char16_t* units;
        int32 stepCount;
        int32 flags;
        double def;
    };
    // Detect is automatable, so hosts list it with the generic controls. Its reports are read-only,
    // each starting where nothing was measured.
    const int32 readOnly = ParameterInfo::kIsReadOnly;
    const Row rows[] = {{u"Bypass", u"Bypass", u"", 1, 65537, 0.0},
                        {u"Offset", u"Offset", u"ms", 0, 1, 0.5},
                        {u"Fine Offset", u"Fine", u"ms", 0, 1, 0.5},
                        {u"Gain", u"Gain", u"", 0, 1, 1.0},
                        {u"Detect", u"Detect", u"", 1, 1, 0.0},
                        {u"Detected Offset", u"Found", u"ms", 0, readOnly, 0.5},
                        {u"Detected Samples", u"Samples", u"smp", 0, readOnly, 0.5},
                        {u"Detected Polarity", u"Polarity", u"", 1, readOnly, 0.0},
                        {u"Match", u"Match", u"", 0, readOnly, 0.0},
                        {u"Detect State", u"State", u"", 11, readOnly, 0.0},
                        {u"Listening", u"Listen", u"%", 0, readOnly, 0.0}};
    ASSERT_EQ(edit->getParameterCount(), 11);
    ASSERT_EQ(parameterTotal, 11u);
    for (int32 i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        ParameterInfo info;
        std::memset(&info, 0x55, sizeof info);
        ASSERT_EQ(edit->getParameterInfo(i, info), kResultOk);
        EXPECT_EQ(info.id, static_cast<ParamID>(i));
        EXPECT_EQ(text(info.title), rows[i].title);
        EXPECT_EQ(text(info.shortTitle), rows[i].shortTitle);
        EXPECT_EQ(text(info.units), rows[i].units);
        EXPECT_EQ(info.stepCount, rows[i].stepCount);
        EXPECT_EQ(info.flags, rows[i].flags);
        EXPECT_EQ(info.defaultNormalizedValue, rows[i].def);
        EXPECT_EQ(info.unitId, kRootUnitId);
    }
}

TEST_F(ControllerTest, RefusesIndicesWithoutAParameterAndLeavesTheRecord) {
    for (int32 index :
         {-1, 11, std::numeric_limits<int32>::min(), std::numeric_limits<int32>::max()}) {
        ParameterInfo info;
        std::memset(&info, 0x55, sizeof info);
        ParameterInfo before = info;
        EXPECT_EQ(edit->getParameterInfo(index, info), kResultFalse) << index;
        EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0) << index;
    }
}

// --- values ------------------------------------------------------------------------------

// A host may read the controller before it hands over the processor's state:
// it must then show what a new processor runs with, the published defaults.
TEST_F(ControllerTest, StartsAtTheDefaultsItPublishes) {
    EXPECT_EQ(values(), (std::vector<double>{0.0, 0.5, 0.5, 1.0}));
    for (ParamID id = 0; id < 4; ++id) {
        ParameterInfo info{};
        ASSERT_EQ(edit->getParameterInfo(static_cast<int32>(id), info), kResultOk);
        EXPECT_EQ(edit->getParamNormalized(id), info.defaultNormalizedValue) << id;
    }
    EXPECT_EQ(edit->getParamNormalized(99), 0.0);
    EXPECT_EQ(edit->getParamNormalized(0xFFFFFFFF), 0.0);
}

TEST_F(ControllerTest, PlainAndNormalisedAreTheValueLimitedToTheUnitRange) {
    const struct {
        double in, out;
    } cases[] = {{1.7, 1.0},  {-0.2, 0.0}, {nan, 1.0}, {inf, 1.0},
                 {-inf, 0.0}, {0.3, 0.3},  {-0.0, 0.0}};
    for (ParamID id : {0u, 3u, 4u, 0xFFFFFFFFu}) {
        for (const auto& c : cases) {
            EXPECT_EQ(edit->normalizedParamToPlain(id, c.in), c.out) << id << ' ' << c.in;
            EXPECT_EQ(edit->plainParamToNormalized(id, c.in), c.out) << id << ' ' << c.in;
        }
    }
}

TEST_F(ControllerTest, SetParamNormalizedStoresTheLimitedValue) {
    EXPECT_EQ(edit->setParamNormalized(parameterTotal, 0.5), kResultFalse);
    EXPECT_EQ(edit->setParamNormalized(0xFFFFFFFF, 0.5), kResultFalse);
    EXPECT_EQ(values(), (std::vector<double>{0.0, 0.5, 0.5, 1.0}));

    EXPECT_EQ(edit->setParamNormalized(1, 1.5), kResultOk);
    EXPECT_EQ(edit->setParamNormalized(2, 0.25), kResultOk);
    EXPECT_EQ(edit->setParamNormalized(3, nan), kResultOk);
    EXPECT_EQ(edit->setParamNormalized(0, -3.0), kResultOk);
    EXPECT_EQ(values(), (std::vector<double>{0.0, 1.0, 0.25, 1.0}));
}

// --- text ----------------------------------------------------------------------------------

TEST_F(ControllerTest, ValueToTextThroughTheHostInterface) {
    const struct {
        ParamID id;
        double value;
        const char16_t* text;
    } cases[] = {{0, 0.5, u"off"},
                 {0, 0.75, u"on"},
                 {1, 0.25, u"-5.0"},
                 {1, 0.4999999998835847, u"-0.0"},
                 {2, 0.75, u"0.5"},
                 {3, 0.75, u"0.50"},
                 // Limited to [0, 1] first, like every other value the host hands over.
                 {3, 1.5, u"1.00"},
                 {1, 2.0, u"10.0"},
                 {1, -0.5, u"-10.0"},
                 {2, -inf, u"-1.0"},
                 {1, nan, u"10.0"},
                 {0, nan, u"on"}};
    for (const auto& c : cases) {
        String128 string;
        ASSERT_EQ(edit->getParamStringByValue(c.id, c.value, string), kResultOk) << c.id;
        EXPECT_EQ(text(string), c.text) << c.id << ' ' << c.value;
    }
}

TEST_F(ControllerTest, ValueToTextRefusesBadIdsAndNullStrings) {
    String128 string;
    string[0] = u'#';
    EXPECT_EQ(edit->getParamStringByValue(parameterTotal, 0.5, string), kResultFalse);
    EXPECT_EQ(edit->getParamStringByValue(1, 0.5, nullptr), kResultFalse);
    // Values are limited first, so even huge ones read as the end of the range.
    ASSERT_EQ(edit->getParamStringByValue(3, 1e300, string), kResultOk);
    EXPECT_EQ(text(string), u"1.00");
    ASSERT_EQ(edit->getParamStringByValue(3, -1e300, string), kResultOk);
    EXPECT_EQ(text(string), u"-1.00");
}

TEST_F(ControllerTest, TextToValueThroughTheHostInterface) {
    const struct {
        ParamID id;
        std::u16string text;
        double value;
    } cases[] = {{1, u"5", 0.75},   {1, u"5 \u00B5s", 0.75}, {1, u"-20", 0.0},
                 {2, u"10.4", 1.0}, {3, u"0.5", 0.75},       {3, u"2", 1.0},
                 {0, u"on", 1.0},   {0, u"ON", 0.0},         {0, u"\U0001F600", 0.0},
                 {3, u"nan", 1.0}};
    for (auto c : cases) {
        ParamValue value = -7.0;
        ASSERT_EQ(edit->getParamValueByString(c.id, c.text.data(), value), kResultOk) << c.id;
        EXPECT_DOUBLE_EQ(value, c.value) << c.id;
    }
}

TEST_F(ControllerTest, TextToValueRefusesWhatItCannotRead) {
    const struct {
        ParamID id;
        std::u16string text;
    } cases[] = {{parameterTotal, u"0.5"},
                 {0xFFFFFFFF, u"on"},
                 {1, u"abc"},
                 {3, u""},
                 {1, u"1e999"},
                 {3, u"\U0001F600"},
                 {1, std::u16string{char16_t(0xD800), u'5'}},
                 {1, std::u16string{u'5', char16_t(0xDC00)}},
                 {0, std::u16string{u'o', u'n', char16_t(0xDFFF)}}};
    for (auto c : cases) {
        ParamValue value = -7.0;
        EXPECT_EQ(edit->getParamValueByString(c.id, c.text.data(), value), kResultFalse) << c.id;
        EXPECT_EQ(value, -7.0);
    }
    ParamValue value = -7.0;
    EXPECT_EQ(edit->getParamValueByString(1, nullptr, value), kResultFalse);
    EXPECT_EQ(values(), (std::vector<double>{0.0, 0.5, 0.5, 1.0}));
}

// --- component handler ---------------------------------------------------------------------

class HandlerTest : public ControllerTest, public ::testing::WithParamInterface<bool> {
protected:
    // componentHandler and editHandler each hold a reference; componentHandler2 one more.
    uint32 heldRefs() const { return GetParam() ? 3u : 2u; }
};

TEST_P(HandlerTest, HoldsCountedReferencesAndReleasesThemAll) {
    CountingHandler first(GetParam());
    CountingHandler second(GetParam());

    EXPECT_EQ(edit->setComponentHandler(&first), kResultOk);
    EXPECT_EQ(first.refs, 1u + heldRefs());
    EXPECT_EQ(controller->getComponentHandler(), &first);
    EXPECT_EQ(edit->setComponentHandler(&first), kResultOk);
    EXPECT_EQ(first.refs, 1u + heldRefs()) << "the same handler again takes no reference";

    EXPECT_EQ(edit->setComponentHandler(&second), kResultOk);
    EXPECT_EQ(first.refs, 1u);
    EXPECT_EQ(second.refs, 1u + heldRefs());

    EXPECT_EQ(edit->setComponentHandler(nullptr), kResultOk);
    EXPECT_EQ(second.refs, 1u);
    EXPECT_EQ(controller->getComponentHandler(), nullptr);
    EXPECT_EQ(edit->setComponentHandler(nullptr), kResultOk);
}

TEST_P(HandlerTest, ControllerReleasesItsHandlerWhenDestroyed) {
    CountingHandler handler(GetParam());
    auto* other = new PluginController();
    static_cast<IEditController*>(other)->setComponentHandler(&handler);
    EXPECT_EQ(handler.refs, 1u + heldRefs());
    EXPECT_EQ(other->release(), 0u);
    EXPECT_EQ(handler.refs, 1u);
}

TEST_P(HandlerTest, SaveSizeMarksTheProjectDirtyWhenTheHostCanBeTold) {
    CountingHandler handler(GetParam());
    edit->setComponentHandler(&handler);
    sizes.saveSize(300, 523);
    EXPECT_EQ(handler.dirtyCalls, GetParam() ? std::vector<bool>{true} : std::vector<bool>{});
    EXPECT_EQ(savedState(), (std::vector<std::uint8_t>{1, 0x2C, 1, 0, 0, 0x0B, 2, 0, 0}));
    // Values from the host are not reported back to it.
    edit->setParamNormalized(1, 0.3);
    EXPECT_EQ(setComponentState(words({2, 3, 0})), kResultOk);
    EXPECT_EQ(handler.edits, 0);
    edit->setComponentHandler(nullptr);
}

// A detection that ended is reported to the host when the Detect State
// report arrives as an outcome from another state: the values that arrived
// since it began listening (the processor's setting, Detect back off) go back
// as the user's edits, for hosts that keep their own copy of the parameters;
// once the reports have arrived too, the host is asked to read every value
// again; when found, the project is dirty. Values that did not arrive (a host
// that applies the processor's changes itself and passes few on) are never
// sent back, and a state repeated, listening or analysing reports nothing.
TEST_P(HandlerTest, AnEndedDetectionIsReportedToTheHost) {
    const auto ids = fxparams::detect_layout();
    const ParamID state = ids.report(fxparams::detect_report::state);
    const ParamID detect = ids.switch_id;
    const auto report = [&](fxparams::detect_report r) { return ids.report(r); };
    const auto as = [](fxparams::detect_state s) { return fxparams::state_normalized(s); };
    using fxparams::detect_report;
    using fxparams::detect_state;
    CountingHandler handler(GetParam());
    edit->setComponentHandler(&handler);
    using Performed = std::vector<std::pair<ParamID, ParamValue>>;
    const Performed setting = {{1, 0.32}, {2, 0.51}, {3, 0.1}, {detect, 0.0}};
    const Performed off = {{detect, 0.0}};
    const Performed none = {};
    const struct {
        ParamID id;
        double value;
        const Performed* edits; // what this step sends the host, if anything
        bool restart;
        bool dirty;
    } steps[] = {{state, as(detect_state::listening), nullptr, false, false},
                 // The outcome as the processor reports it, the state last.
                 {1, 0.32, nullptr, false, false},
                 {2, 0.51, nullptr, false, false},
                 {3, 0.1, nullptr, false, false},
                 {detect, 0.0, nullptr, false, false},
                 {report(detect_report::offset), 0.464, nullptr, false, false},
                 {report(detect_report::samples), 0.499, nullptr, false, false},
                 {report(detect_report::polarity), 1.0, nullptr, false, false},
                 {report(detect_report::match), 0.99, nullptr, false, false},
                 {state, as(detect_state::analysing), nullptr, false, false},
                 {state, as(detect_state::found), &setting, true, true},
                 {state, as(detect_state::found), nullptr, false, false},
                 // A refusal: only Detect arrived.
                 {state, as(detect_state::listening), nullptr, false, false},
                 {detect, 0.0, nullptr, false, false},
                 {state, as(detect_state::several_peaks), &off, false, false},
                 // Found, with nothing but the state passed on.
                 {state, as(detect_state::listening), nullptr, false, false},
                 {state, as(detect_state::found), &none, false, true},
                 {state, as(detect_state::beyond_range), &none, false, false}};
    Performed performed;
    std::vector<int32> restarts;
    std::vector<bool> dirty;
    for (const auto& step : steps) {
        ASSERT_EQ(edit->setParamNormalized(step.id, step.value), kResultOk);
        if (step.edits) performed.insert(performed.end(), step.edits->begin(), step.edits->end());
        if (step.restart) restarts.push_back(kParamValuesChanged);
        if (step.dirty && GetParam()) dirty.push_back(true);
        EXPECT_EQ(handler.performed, performed) << step.id << " " << step.value;
        EXPECT_EQ(handler.restarts, restarts) << step.id << " " << step.value;
        EXPECT_EQ(handler.dirtyCalls, dirty) << step.id << " " << step.value;
        // Each edit begun, set and ended; the reports themselves never sent back.
        EXPECT_EQ(handler.edits, static_cast<int>(3 * performed.size()));
    }
    edit->setComponentHandler(nullptr);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutHandler2, HandlerTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Handler2" : "NoHandler2"; });

// --- controller state: the editor size --------------------------------------------------------

TEST_F(ControllerTest, SizeIsSavedAsVersionWidthHeightLittleEndian) {
    const std::vector<std::uint8_t> expected = {1, 0x2C, 1, 0, 0, 0x0B, 2, 0, 0};
    EXPECT_EQ(savedState(), std::vector<std::uint8_t>{}) << "no size yet: an empty state";
    sizes.saveSize(300, 523);
    EXPECT_EQ(savedState(), expected);

    PluginController* restored = new PluginController();
    EXPECT_EQ(setState(expected), kResultOk); // into this one too: no change
    MemoryStream in(const_cast<std::uint8_t*>(expected.data()), 9);
    EXPECT_EQ(static_cast<IEditController*>(restored)->setState(&in), kResultOk);
    MemoryStream out;
    EXPECT_EQ(static_cast<IEditController*>(restored)->getState(&out), kResultOk);
    EXPECT_EQ(bytesOf(out), expected);
    restored->release();
}

struct SetStateCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    tresult result;
    std::vector<std::uint8_t> savedAfter; // getState after a prior size of 300 x 523
};

class SetState : public ControllerTest, public ::testing::WithParamInterface<SetStateCase> {};

TEST_P(SetState, ReadsVersionOneAndRefusesShortStates) {
    sizes.saveSize(300, 523);
    EXPECT_EQ(setState(GetParam().bytes), GetParam().result);
    EXPECT_EQ(savedState(), GetParam().savedAfter);
}

const std::vector<std::uint8_t> size300x523 = {1, 0x2C, 1, 0, 0, 0x0B, 2, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    Table, SetState,
    ::testing::Values(
        // What getState saves with no size: accepted, nothing to restore.
        SetStateCase{"Empty", {}, kResultOk, size300x523},
        SetStateCase{"VersionOnly", {1}, kResultFalse, size300x523},
        SetStateCase{"NoHeight", {1, 10, 0, 0, 0}, kResultFalse, size300x523},
        SetStateCase{"ShortHeight", {1, 10, 0, 0, 0, 20, 0, 0}, kResultFalse, size300x523},
        SetStateCase{
            "Size", {1, 10, 0, 0, 0, 20, 0, 0, 0}, kResultOk, {1, 10, 0, 0, 0, 20, 0, 0, 0}},
        SetStateCase{"TrailingBytes",
                     {1, 10, 0, 0, 0, 20, 0, 0, 0, 99},
                     kResultOk,
                     {1, 10, 0, 0, 0, 20, 0, 0, 0}},
        // Stored as it is and saved unchanged: the editor limits it when it opens.
        SetStateCase{"LargestSize",
                     {1, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F},
                     kResultOk,
                     {1, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F}},
        // Stored, but no size to save: zero and negative sizes.
        SetStateCase{"ZeroWidth", {1, 0, 0, 0, 0, 0xF4, 1, 0, 0}, kResultOk, {}},
        SetStateCase{"NegativeHeight", {1, 10, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, kResultOk, {}},
        SetStateCase{"SmallestWidth", {1, 0, 0, 0, 0x80, 20, 0, 0, 0}, kResultOk, {}},
        // Another version is accepted and ignored.
        SetStateCase{"Version2", {2, 10, 0, 0, 0, 20, 0, 0, 0}, kResultOk, size300x523},
        SetStateCase{"Version0", {0, 10, 0, 0, 0, 20, 0, 0, 0}, kResultOk, size300x523}),
    [](const auto& info) { return info.param.what; });

TEST_F(ControllerTest, StateCallsRefuseAMissingStream) {
    sizes.saveSize(300, 523);
    EXPECT_EQ(edit->setState(nullptr), kResultFalse);
    EXPECT_EQ(edit->getState(nullptr), kResultFalse);
    EXPECT_EQ(edit->setComponentState(nullptr), kResultFalse);
    EXPECT_EQ(savedState(), size300x523);
}

// --- processor state -------------------------------------------------------------------------

struct ComponentStateCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    tresult result;
    std::vector<double> after; // from 0.1, 0.2, 0.3, 0.4
};

class ComponentState : public ControllerTest,
                       public ::testing::WithParamInterface<ComponentStateCase> {};

TEST_P(ComponentState, AppliesTheProcessorsValues) {
    setValues({0.1, 0.2, 0.3, 0.4});
    EXPECT_EQ(setComponentState(GetParam().bytes), GetParam().result);
    EXPECT_EQ(values(), GetParam().after);
}

std::vector<std::uint8_t> cut(std::vector<std::uint8_t> bytes, std::size_t drop) {
    bytes.resize(bytes.size() - drop);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ComponentState,
    ::testing::Values(
        ComponentStateCase{
            "Pairs", words({2, 1, 0xFFFFFFFF, 3, 0}), kResultOk, {0.1, 1.0, 0.3, 0.0}},
        ComponentStateCase{"Defaults",
                           words({2, 0, 0, 1, 0x7FFFFFFF, 2, 0x7FFFFFFF, 3, 0xFFFFFFFF}),
                           kResultOk,
                           {0.0, 0.4999999998835847, 0.4999999998835847, 1.0}},
        ComponentStateCase{
            "Header1", words({1, 1, 0xFFFFFFFF}), kResultFalse, {0.1, 0.2, 0.3, 0.4}},
        ComponentStateCase{"Header3", words({3}), kResultFalse, {0.1, 0.2, 0.3, 0.4}},
        ComponentStateCase{"Empty", {}, kResultFalse, {0.1, 0.2, 0.3, 0.4}},
        ComponentStateCase{"ShortHeader", {2, 0, 0}, kResultFalse, {0.1, 0.2, 0.3, 0.4}},
        ComponentStateCase{"HeaderOnly", words({2}), kResultOk, {0.1, 0.2, 0.3, 0.4}},
        ComponentStateCase{
            "Index7Ignored", words({2, 7, 0, 2, 0xFFFFFFFF}), kResultOk, {0.1, 0.2, 1.0, 0.4}},
        ComponentStateCase{
            "LaterPairWins", words({2, 3, 0, 3, 0xFFFFFFFF}), kResultOk, {0.1, 0.2, 0.3, 1.0}},
        ComponentStateCase{
            "LoneIndex", words({2, 0, 0xFFFFFFFF, 1}), kResultOk, {1.0, 0.2, 0.3, 0.4}},
        ComponentStateCase{
            "CutValue", cut(words({2, 0, 0xFFFFFFFF, 1, 0}), 1), kResultOk, {1.0, 0.2, 0.3, 0.4}}),
    [](const auto& info) { return info.param.what; });

// The processor's state holds the stored parameters only: pairs naming
// Detect or a report (an edited or future file) leave them as they are.
TEST_F(ControllerTest, ComponentStateLeavesDetectAndItsReports) {
    const auto ids = fxparams::detect_layout();
    std::vector<double> before;
    for (ParamID id = ids.switch_id; id < ids.total(); ++id) {
        ASSERT_EQ(edit->setParamNormalized(id, 0.25), kResultOk);
        before.push_back(edit->getParamNormalized(id));
    }
    std::vector<std::uint32_t> pairs = {2, 1, 0xFFFFFFFF};
    for (ParamID id = ids.switch_id; id < ids.total(); ++id)
        pairs.insert(pairs.end(), {id, 0xFFFFFFFF});
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t w : pairs)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back((w >> shift) & 0xFF);
    EXPECT_EQ(setComponentState(bytes), kResultOk);
    EXPECT_EQ(edit->getParamNormalized(1), 1.0);
    std::vector<double> after;
    for (ParamID id = ids.switch_id; id < ids.total(); ++id)
        after.push_back(edit->getParamNormalized(id));
    EXPECT_EQ(after, before);
}

// --- view, knob mode ----------------------------------------------------------------------

TEST_F(ControllerTest, OnlyTheEditorViewAndKnobModeIsAccepted) {
    EXPECT_EQ(edit->createView(nullptr), nullptr);
    EXPECT_EQ(edit->createView("Editor"), nullptr);
    EXPECT_EQ(edit->createView("editor "), nullptr);
    auto* edit2 = static_cast<IEditController2*>(controller);
    EXPECT_EQ(edit2->setKnobMode(kLinearMode), kResultOk);
    EXPECT_EQ(edit2->setKnobMode(12345), kResultOk);
}

} // namespace
