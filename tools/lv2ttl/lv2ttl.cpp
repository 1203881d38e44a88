// tidewell-lv2ttl OUTDIR UI_TTL PRESET.vstpreset...
//
// Writes Tidewell.lv2's manifest.ttl, tidewell.ttl and presets.ttl. The
// ports come from define_effect through the same table the plug-in converts
// its port values with, the presets from the factory .vstpreset files, and
// the UI's triples from UI_TTL, appended as they are. Nothing is listed by
// hand, so the description cannot drift from the code.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "entry/class_ids.h"
#include "fx/defaults.h"
#include "lv2/port_table.h"
#include "lv2/ports.h"
#include "lv2/uris.h"
#include "processor/processor_state.h"
#include "public.sdk/source/vst/vstpresetfile.h"

using namespace tidewell::lv2;

namespace {

constexpr const char* prefixes = R"(@prefix doap: <http://usefulinc.com/ns/doap#> .
@prefix foaf: <http://xmlns.com/foaf/0.1/> .
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix opts: <http://lv2plug.in/ns/ext/options#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .
@prefix units: <http://lv2plug.in/ns/extensions/units#> .
@prefix urid: <http://lv2plug.in/ns/ext/urid#> .
@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .

)";

// A decimal that Turtle reads as xsd:decimal: always with a point.
std::string number(double v) {
    v = std::round(v * 1e6) / 1e6;
    if (v == 0.0) v = 0.0; // no "-0"
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", v);
    std::string s = text;
    while (s.size() > 1 && s.back() == '0' && s[s.size() - 2] != '.')
        s.pop_back();
    return s;
}

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// A preset's name as the end of its URI: lower case words joined by dashes,
// with the signs of numbers spelt out ("Pull -5 ms" gives pull-minus-5-ms).
std::string presetSlug(const std::string& name) {
    std::string slug;
    const auto separate = [&] {
        if (!slug.empty() && slug.back() != '-') slug += '-';
    };
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool signOfNumber = (c == '+' || c == '-') && i + 1 < name.size() &&
                                  name[i + 1] >= '0' && name[i + 1] <= '9' &&
                                  (i == 0 || name[i - 1] == ' ');
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            slug += c;
        } else if (c >= 'A' && c <= 'Z') {
            slug += static_cast<char>(c - 'A' + 'a');
        } else if (signOfNumber) {
            separate();
            slug += c == '+' ? "plus-" : "minus-";
        } else {
            separate();
        }
    }
    while (!slug.empty() && slug.back() == '-')
        slug.pop_back();
    return slug;
}

void audioPort(std::ostream& out, uint32_t index, bool input, const char* symbol,
               const char* name) {
    out << "    [\n        a lv2:" << (input ? "InputPort" : "OutputPort") << " , lv2:AudioPort ;\n"
        << "        lv2:index " << index << " ;\n        lv2:symbol \"" << symbol << "\" ;\n"
        << "        lv2:name \"" << name << "\"\n    ]";
}

void controlPort(std::ostream& out, uint32_t index, const ControlPort& control) {
    out << "    [\n        a lv2:InputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << quoted(control.symbol) << " ;\n"
        << "        lv2:name " << quoted(control.name) << " ;\n"
        << "        lv2:default " << number(control.defaultValue) << " ;\n"
        << "        lv2:minimum " << number(control.minimum) << " ;\n"
        << "        lv2:maximum " << number(control.maximum);
    if (control.kind == PortKind::enabled)
        out << " ;\n        lv2:portProperty lv2:toggled , lv2:integer ;\n"
            << "        lv2:designation lv2:enabled";
    if (control.units == "ms") out << " ;\n        units:unit units:ms";
    out << "\n    ]";
}

struct Preset {
    std::string name;
    std::vector<double> normalized;
};

// The processor state in a factory preset, over the defaults: a value the
// file leaves out keeps its default, as when a VST 3 host loads it.
Preset readPreset(const std::filesystem::path& path) {
    using namespace Steinberg;
    using namespace Steinberg::Vst;
    Preset preset{path.stem().string(), fxparams::default_values()};
    IBStream* stream = FileStream::open(path.c_str(), "rb");
    if (stream == nullptr) throw std::runtime_error("cannot read " + path.string());
    PresetFile file(stream);
    const PresetFile::Entry* entry =
        file.readChunkList() ? file.getEntry(kComponentState) : nullptr;
    bool ok = entry != nullptr && file.getClassID() == tidewell::processorClassId;
    if (ok) {
        auto* state = new ReadOnlyBStream(stream, entry->offset, entry->size);
        ok = tidewell::readProcessorState(state, preset.normalized);
        state->release();
    }
    stream->release();
    if (!ok) throw std::runtime_error(path.string() + " is not a Tidewell preset");
    return preset;
}

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

void run(const std::filesystem::path& dir, const std::filesystem::path& uiTtl,
         const std::vector<std::filesystem::path>& presetFiles) {
    const std::vector<ControlPort> controls = controlPorts();
    if (controls.size() != parameterPortCount)
        throw std::runtime_error("the effect's parameters do not match the LV2 port layout");
    const std::string plugin = "<" TIDEWELL_LV2_URI ">";

    std::vector<std::filesystem::path> files = presetFiles;
    std::sort(files.begin(), files.end());
    std::vector<Preset> presets;
    for (const auto& p : files)
        presets.push_back(readPreset(p));

    std::ostringstream manifest;
    manifest << prefixes << plugin << "\n    a lv2:Plugin ;\n    lv2:binary <Tidewell.so> ;\n"
             << "    rdfs:seeAlso <tidewell.ttl> .\n";
    for (const Preset& p : presets)
        manifest << "\n<" TIDEWELL_LV2_PRESET_URI_PREFIX << presetSlug(p.name) << ">\n"
                 << "    a pset:Preset ;\n    lv2:appliesTo " << plugin << " ;\n"
                 << "    rdfs:seeAlso <presets.ttl> .\n";

    std::ostringstream description;
    description << prefixes << plugin << "\n    a lv2:Plugin , lv2:DelayPlugin , doap:Project ;\n"
                << "    doap:name \"Tidewell\" ;\n"
                << "    doap:license <http://opensource.org/licenses/GPL-3.0> ;\n"
                << "    doap:maintainer [\n        foaf:name \"Quillmoor\" ;\n"
                << "        foaf:homepage <" TIDEWELL_LV2_HOME_PAGE ">\n    ] ;\n"
                << "    lv2:minorVersion " << TIDEWELL_LV2_MINOR_VERSION << " ;\n"
                << "    lv2:microVersion " << TIDEWELL_LV2_MICRO_VERSION << " ;\n"
                << "    lv2:optionalFeature lv2:hardRTCapable ;\n    lv2:port\n";
    audioPort(description, audioInLeft, true, "in_l", "Input L");
    description << " ,\n";
    audioPort(description, audioInRight, true, "in_r", "Input R");
    description << " ,\n";
    audioPort(description, audioOutLeft, false, "out_l", "Output L");
    description << " ,\n";
    audioPort(description, audioOutRight, false, "out_r", "Output R");
    for (std::size_t id = 0; id < controls.size(); ++id) {
        description << " ,\n";
        controlPort(description, portForParameter(static_cast<uint32_t>(id)), controls[id]);
    }
    description << " ,\n    [\n        a lv2:OutputPort , lv2:ControlPort ;\n"
                << "        lv2:index " << latencyPort << " ;\n"
                << "        lv2:symbol \"latency\" ;\n        lv2:name \"Latency\" ;\n"
                << "        lv2:minimum 0 ;\n        lv2:maximum 1000000 ;\n"
                << "        lv2:portProperty lv2:reportsLatency , lv2:integer ;\n"
                << "        lv2:designation lv2:latency ;\n        units:unit units:frame\n"
                << "    ] .\n\n"
                << readText(uiTtl);

    std::ostringstream presetText;
    presetText << prefixes;
    for (const Preset& p : presets) {
        presetText << "<" TIDEWELL_LV2_PRESET_URI_PREFIX << presetSlug(p.name) << ">\n"
                   << "    a pset:Preset ;\n    lv2:appliesTo " << plugin << " ;\n"
                   << "    rdfs:label " << quoted(p.name) << " ;\n    lv2:port";
        for (std::size_t id = 0; id < controls.size(); ++id)
            presetText << (id == 0 ? " [\n" : " , [\n") << "        lv2:symbol "
                       << quoted(controls[id].symbol) << " ;\n        pset:value "
                       << number(portFromNormalized(controls[id], p.normalized[id])) << "\n    ]";
        presetText << " .\n\n";
    }

    std::filesystem::create_directories(dir);
    write(dir / "manifest.ttl", manifest.str());
    write(dir / "tidewell.ttl", description.str());
    write(dir / "presets.ttl", presetText.str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: tidewell-lv2ttl OUTDIR UI_TTL PRESET.vstpreset...\n";
        return 2;
    }
    try {
        std::vector<std::filesystem::path> presets(argv + 3, argv + argc);
        run(argv[1], argv[2], presets);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "tidewell-lv2ttl: " << e.what() << "\n";
        return 1;
    }
}
