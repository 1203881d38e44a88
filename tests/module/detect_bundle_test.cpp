// Detect in the built bundle as a host drives it (see detect_host.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "align/setting.h"
#include "align/signals.h"
#include "detect_host.h"
#include "public.sdk/source/common/memorystream.h"

using namespace tidewell::testing;

// A found detection: the processor's new values are exactly what typing
// the setting's text into the controller gives, the controller follows the
// output changes (Detect back off, Gain's sign), the saved state holds the
// setting, and the track plays moved by the shift.
TEST_F(DetectBundle, FoundSettingIsTheTypedOneAndTheHostSeesIt) {
    using namespace align::testing;
    const struct {
        double rate;
        std::int64_t shift;
        bool invert;
        int32 sampleSize;
        int32 block;
    } cases[] = {{48000.0, 264, true, kSample64, 512}, {44100.0, -301, false, kSample32, 128}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz, shift " << c.shift);
        PluginInstance p(*module, &host);
        const Ids ids(p);
        p.start(c.rate, 8192, true, c.sampleSize);
        const auto n = static_cast<std::size_t>(3.2 * c.rate);
        const Pair pair =
            shiftedPair(source(Kind::DrumHit, n + 4000, c.rate, 2), 2000, -c.shift, c.invert);
        const std::string state =
            c.sampleSize == kSample64
                ? detect<Sample64>(p, ids, pair.track, pair.reference, c.block, c.sampleSize)
                : detect<Sample32>(p, ids, pair.track, pair.reference, c.block, c.sampleSize);
        ASSERT_EQ(state, "Found");

        const auto setting = align::settingFor(c.shift, c.invert, c.rate);
        ASSERT_TRUE(setting);
        char offsetText[32], fineText[32];
        std::snprintf(offsetText, sizeof offsetText, "%.1f", setting->offsetMs);
        std::snprintf(fineText, sizeof fineText, "%.*f", setting->fineDecimals, setting->fineMs);
        IEditController& edit = p.controller();
        EXPECT_EQ(edit.getParamNormalized(ids.offset),
                  p.valueFromText(ids.offset, offsetText).value_or(-1.0));
        EXPECT_EQ(edit.getParamNormalized(ids.fine),
                  p.valueFromText(ids.fine, fineText).value_or(-1.0));
        EXPECT_EQ(p.textFromValue(ids.gain, edit.getParamNormalized(ids.gain)),
                  c.invert ? "-1.00" : "1.00");
        EXPECT_EQ(edit.getParamNormalized(ids.detect), 0.0);
        EXPECT_EQ(p.textFromValue(ids.samples, edit.getParamNormalized(ids.samples)),
                  std::to_string(c.shift));

        // What the processor saves, as a host hands it to a new controller.
        Steinberg::MemoryStream saved;
        ASSERT_EQ(p.processorComponent().getState(&saved), kResultOk);
        EXPECT_EQ(saved.getSize(), 36);
        PluginInstance reopened(*module, &host);
        saved.seek(0, IBStream::kIBSeekSet, nullptr);
        ASSERT_EQ(reopened.processorComponent().setState(&saved), kResultOk);
        saved.seek(0, IBStream::kIBSeekSet, nullptr);
        ASSERT_EQ(reopened.controller().setComponentState(&saved), kResultOk);
        // The saved words hold the values to within their 32-bit step.
        for (ParamID id : {ids.offset, ids.fine, ids.gain})
            EXPECT_NEAR(edit.getParamNormalized(id), reopened.controller().getParamNormalized(id),
                        1e-9);

        const Heard h = heardShift(p, c.sampleSize);
        EXPECT_EQ(h.shift, c.shift);
        EXPECT_EQ(h.inverted, c.invert);
        reopened.start(c.rate, 8192, true, c.sampleSize);
        const Heard r = heardShift(reopened, c.sampleSize);
        EXPECT_EQ(r.shift, c.shift) << "reopened from the saved state";
        EXPECT_EQ(r.inverted, c.invert);
    }
}

// Ardour lines the side-chain up with the plug-in's output, so the reference
// reaches the processor late by its latency. Known by its name, it gets the
// move it would have got on time; the same audio under another host's name
// is taken as it arrives.
TEST_F(DetectBundle, ReferenceLateByTheLatencyInArdour) {
    using namespace align::testing;
    constexpr double rate = 48000.0;
    constexpr std::int64_t shift = -240; // the track 240 samples late
    const auto n = static_cast<std::size_t>(3.2 * rate);
    Pair pair = shiftedPair(source(Kind::NoiseBursts, n + 4000, rate, 5), 2000, -shift, true);
    const struct {
        const char* hostName;
        std::int64_t detected;
    } cases[] = {{"Ardour", shift}, {"Tidewell test host", shift + 528}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hostName);
        HostApplication named(c.hostName);
        PluginInstance p(*module, &named);
        const Ids ids(p);
        p.start(rate, 8192, true, kSample32);
        const auto latency = static_cast<std::size_t>(p.processor().getLatencySamples());
        ASSERT_EQ(latency, 528u);
        std::vector<double> late(latency, 0.0);
        late.insert(late.end(), pair.reference.begin(), pair.reference.end());
        ASSERT_EQ(detect<Sample32>(p, ids, pair.track, late, 512, kSample32), "Found");
        EXPECT_EQ(p.textFromValue(ids.samples, p.controller().getParamNormalized(ids.samples)),
                  std::to_string(c.detected));
        EXPECT_EQ(p.textFromValue(ids.gain, p.controller().getParamNormalized(ids.gain)), "-1.00");
        const Heard h = heardShift(p, kSample32);
        EXPECT_EQ(h.shift, c.detected);
        EXPECT_TRUE(h.inverted);
    }
}
