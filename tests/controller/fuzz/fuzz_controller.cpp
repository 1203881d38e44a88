// libFuzzer entry: the edit controller's calls that take what a host or a
// project file hands over: its own state, the processor's state, values and
// text in any UTF-16.
//
// Input: two length bytes, the controller state (first length, up to 15
// bytes), the processor state (second length), a raw 64-bit value, and the
// rest as UTF-16 units (little-endian pairs), terminated by the target.
//
// Oracles: every stored and converted value is in [0, 1]; every text is
// terminated within 128 units; the controller state round-trips unchanged,
// the text of a value after one step.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "controller/plugin_controller.h"
#include "public.sdk/source/common/memorystream.h"
#include "support/host_objects.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using tidewell::testing::HostApplication;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

using Bytes = std::vector<std::uint8_t>;

bool inUnitRange(double v) {
    return v >= 0.0 && v <= 1.0;
}

Bytes savedState(IEditController& c) {
    MemoryStream stream;
    check(c.getState(&stream) == kResultOk);
    const auto* data = reinterpret_cast<const std::uint8_t*>(stream.getData());
    return Bytes(data, data + stream.getSize());
}

tresult load(IEditController& c, Bytes bytes, bool component) {
    MemoryStream stream(bytes.data(), static_cast<TSize>(bytes.size()));
    return component ? c.setComponentState(&stream) : c.setState(&stream);
}

// Value to text, checked for a terminator within the String128; empty when refused.
bool textOf(IEditController& c, ParamID id, double value, std::u16string& text) {
    String128 buffer;
    std::fill(std::begin(buffer), std::end(buffer), char16(0xFFFF));
    if (c.getParamStringByValue(id, value, buffer) != kResultOk) return false;
    const char16* end = std::find(std::begin(buffer), std::end(buffer), char16(0));
    check(end != std::end(buffer));
    text.assign(static_cast<const char16*>(buffer), end);
    return true;
}

// Text to value, checked for the unit range.
bool valueOf(IEditController& c, ParamID id, std::u16string text, double& value) {
    text.push_back(0);
    if (c.getParamValueByString(id, text.data(), value) != kResultOk) return false;
    check(inUnitRange(value));
    return true;
}

// Shown text, read back and shown again, is stable after one step: a value a
// hair below a rounding boundary may first show as "-0.0", then as "0.0".
void checkTextRoundTrip(IEditController& c, ParamID id, double value) {
    std::u16string shown;
    if (!textOf(c, id, value, shown)) return;
    double read = 0.0;
    check(valueOf(c, id, shown, read));
    std::u16string settled;
    check(textOf(c, id, read, settled));
    check(valueOf(c, id, settled, read));
    std::u16string again;
    check(textOf(c, id, read, again));
    check(again == settled);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t ownLength = data[0] % 16;
    const std::size_t componentLength = data[1];
    std::size_t at = 2;
    if (size < at + ownLength + componentLength) return 0;
    const Bytes own(data + at, data + at + ownLength);
    at += ownLength;
    const Bytes component(data + at, data + at + componentLength);
    at += componentLength;
    double value = 0.5;
    if (size >= at + 8) {
        std::memcpy(&value, data + at, 8);
        at += 8;
    }
    std::u16string text;
    for (; at + 1 < size; at += 2)
        text.push_back(static_cast<char16>(data[at] | (data[at + 1] << 8)));
    text = text.substr(0, text.find(char16(0)));

    HostApplication host;
    IPtr<PluginController> controller = Steinberg::owned(new PluginController());
    IEditController& c = *controller;
    check(c.initialize(&host) == kResultOk);

    // The controller's own state: read when 9 bytes or more, kept as it is;
    // an empty one (saved before any editor size was known) is accepted too.
    check((load(c, own, false) == kResultOk) == (own.empty() || own.size() >= 9));
    const Bytes saved = savedState(c);
    if (own.size() >= 9 && own[0] == 1) {
        std::int32_t width = 0, height = 0;
        std::memcpy(&width, own.data() + 1, 4);
        std::memcpy(&height, own.data() + 5, 4);
        if (width >= 1 && height >= 1) check(saved == Bytes(own.begin(), own.begin() + 9));
    }
    check(saved.empty() || saved.size() == 9);
    if (!saved.empty()) {
        IPtr<PluginController> other = Steinberg::owned(new PluginController());
        check(load(*other, saved, false) == kResultOk);
        check(savedState(*other) == saved);
    }

    // The processor's state: accepted with version 2, values in [0, 1] either way.
    const bool versionTwo = component.size() >= 4 && component[0] == 2 && component[1] == 0 &&
                            component[2] == 0 && component[3] == 0;
    check((load(c, component, true) == kResultOk) == versionTwo);
    const int32 count = c.getParameterCount();
    for (ParamID id = 0; id < static_cast<ParamID>(count); ++id)
        check(inUnitRange(c.getParamNormalized(id)));

    for (ParamID id = 0; id <= static_cast<ParamID>(count); ++id) {
        const bool exists = id < static_cast<ParamID>(count);
        check(inUnitRange(c.normalizedParamToPlain(id, value)));
        check(inUnitRange(c.plainParamToNormalized(id, value)));
        check((c.setParamNormalized(id, value) == kResultOk) == exists);
        check(inUnitRange(c.getParamNormalized(id)) || !exists);

        std::u16string shown;
        check(textOf(c, id, value, shown) ? exists : true);
        double read = 0.0;
        if (valueOf(c, id, text, read)) {
            check(exists);
            checkTextRoundTrip(c, id, read);
        }
        if (exists) checkTextRoundTrip(c, id, c.getParamNormalized(id));
    }
    controller->terminate();
    return 0;
}
