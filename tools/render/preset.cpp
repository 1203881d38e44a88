#include "preset.h"

#include "failure.h"
#include "file_writer.h"

#include "host/plugin_instance.h"

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/vstpresetfile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace render {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Far above any real preset of this plug-in (a few hundred bytes), and still
// small enough to read whole; /dev/zero or a huge file given by mistake stops here.
constexpr std::size_t maxPresetBytes = std::size_t{1} << 20;

std::vector<char> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure(exitInput, "cannot read " + path + ": " + std::strerror(errno));
    std::vector<char> bytes(maxPresetBytes + 1);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) throw Failure(exitInput, "cannot read " + path);
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > maxPresetBytes)
        throw Failure(exitInput, path + " is too large for a preset (more than 1 MiB)");
    return bytes;
}

[[noreturn]] void badPreset(const std::string& path, const std::string& why) {
    throw Failure(exitInput, path + ": " + why);
}

std::string classIdText(const FUID& id) {
    char text[40] = {};
    id.toString(text);
    return text;
}

// Bytes from a file as text for a message, with anything unprintable escaped.
std::string printable(const char* bytes, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (std::isprint(c) && c != '\\' && c != '"') {
            text += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += escaped;
        }
    }
    return text;
}

// Little-endian words of the file, as the format stores them.
std::int64_t wordAt(const std::vector<char>& bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return static_cast<std::int64_t>(value);
}

// The SDK's reader takes a list cut short as far as it goes; a preset whose
// chunk list (the end of the file) is not all there is refused instead.
void checkFraming(const std::vector<char>& bytes, const std::string& path) {
    constexpr std::size_t headerSize = 48; // "VST3", version, class id, list offset
    if (bytes.size() < headerSize || std::memcmp(bytes.data(), "VST3", 4) != 0)
        badPreset(path, "not a VST 3 preset file (no VST3 header)");
    // The SDK reads a class id that is not hex as zeros: say what is wrong instead.
    const bool hexId = std::all_of(bytes.begin() + 8, bytes.begin() + 40, [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c));
    });
    if (!hexId)
        badPreset(path, "not a valid VST 3 preset file (its class id \"" +
                            printable(bytes.data() + 8, 32) +
                            "\" is malformed: not 32 hex digits)");
    const std::int64_t list = wordAt(bytes, 40, 8);
    const auto size = static_cast<std::int64_t>(bytes.size());
    if (list < static_cast<std::int64_t>(headerSize) || list > size - 8 ||
        std::memcmp(bytes.data() + list, "List", 4) != 0)
        badPreset(path, "cut short or damaged (no chunk list where the header points)");
    const std::int64_t count = wordAt(bytes, static_cast<std::size_t>(list) + 4, 4);
    if (count < 1 || count > (size - list - 8) / 20)
        badPreset(path, "cut short or damaged (the chunk list is incomplete)");
}

} // namespace

void loadPreset(PluginInstance& plugin, const std::string& path) {
    std::vector<char> bytes = readAll(path);
    checkFraming(bytes, path);
    // Not owning the bytes keeps every read within them.
    MemoryStream stream(bytes.data(), static_cast<TSize>(bytes.size()));
    PresetFile file(&stream);
    if (!file.readChunkList())
        badPreset(path, "not a VST 3 preset file (no valid header and chunk list)");
    if (file.getClassID() != plugin.classId())
        badPreset(path, "a preset for another plug-in (class " + classIdText(file.getClassID()) +
                            "), not for " + plugin.name() + " (class " +
                            classIdText(plugin.classId()) + ")");
    // The SDK reads chunks where the list points: they must lie in the file.
    const auto size = static_cast<TSize>(bytes.size());
    for (int32 i = 0; i < file.getEntryCount(); ++i) {
        const PresetFile::Entry& e = file.at(i);
        if (e.offset < 0 || e.size < 0 || e.offset > size || e.size > size - e.offset)
            badPreset(path, "cut short or damaged (a chunk lies outside the file)");
    }
    if (!file.contains(kComponentState)) badPreset(path, "holds no processor state");
    if (!file.restoreComponentState(&plugin.processorComponent()))
        badPreset(path, plugin.name() + " refuses the processor state it holds");
    if (!file.restoreComponentState(&plugin.controller()))
        badPreset(path, plugin.name() + "'s controller refuses the processor state it holds");
    if (file.contains(kControllerState) && !file.restoreControllerState(&plugin.controller()))
        badPreset(path, plugin.name() + "'s controller refuses the controller state it holds");
}

void savePreset(PluginInstance& plugin, const std::string& path) {
    MemoryStream componentState;
    MemoryStream controllerState;
    if (plugin.processorComponent().getState(&componentState) != kResultOk)
        throw Failure(exitPlugin, plugin.name() + " cannot save its processor state");
    if (plugin.controller().getState(&controllerState) != kResultOk)
        throw Failure(exitPlugin, plugin.name() + " cannot save its controller state");
    componentState.seek(0, IBStream::kIBSeekSet, nullptr);
    controllerState.seek(0, IBStream::kIBSeekSet, nullptr);
    MemoryStream preset;
    if (!PresetFile::savePreset(&preset, plugin.classId(), &componentState, &controllerState))
        throw Failure(exitOutput, "cannot write " + path + ": the preset could not be assembled");
    FileWriter out(path);
    out.write(preset.getData(), static_cast<std::size_t>(preset.getSize()));
    out.commit();
}

} // namespace render
