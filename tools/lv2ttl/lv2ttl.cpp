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
#include <functional>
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
@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .
@prefix units: <http://lv2plug.in/ns/extensions/units#> .
@prefix urid: <http://lv2plug.in/ns/ext/urid#> .
@prefix work: <http://lv2plug.in/ns/ext/worker#> .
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

void audioPort(std::ostream& out, uint32_t index, bool input, const char* symbol, const char* name,
               bool sideChain = false) {
    out << "    [\n        a lv2:" << (input ? "InputPort" : "OutputPort") << " , lv2:AudioPort ;\n"
        << "        lv2:index " << index << " ;\n        lv2:symbol \"" << symbol << "\" ;\n"
        << "        lv2:name \"" << name << "\"";
    if (sideChain) out << " ;\n        lv2:portProperty lv2:isSideChain";
    out << "\n    ]";
}

// The LV2 unit for a parameter's units, where LV2 has one.
const char* unitFor(const std::string& units) {
    if (units == "ms") return "units:ms";
    if (units == "smp") return "units:frame";
    if (units == "%") return "units:pc";
    return nullptr;
}

void controlPort(std::ostream& out, const ControlPort& control) {
    out << "    [\n        a lv2:" << (control.output() ? "OutputPort" : "InputPort")
        << " , lv2:ControlPort ;\n"
        << "        lv2:index " << control.port << " ;\n"
        << "        lv2:symbol " << quoted(control.symbol) << " ;\n"
        << "        lv2:name " << quoted(control.name) << " ;\n"
        << "        lv2:default " << number(control.defaultValue) << " ;\n"
        << "        lv2:minimum " << number(control.minimum) << " ;\n"
        << "        lv2:maximum " << number(control.maximum);
    if (control.kind == PortKind::enabled)
        out << " ;\n        lv2:portProperty lv2:toggled , lv2:integer ;\n"
            << "        lv2:designation lv2:enabled";
    // Each change of Detect is a press, so a host shows it as a switch.
    if (control.kind == PortKind::trigger || (control.output() && control.steps == 1))
        out << " ;\n        lv2:portProperty lv2:toggled , lv2:integer";
    if (control.kind == PortKind::report && control.report == fxparams::detect_report::samples)
        out << " ;\n        lv2:portProperty lv2:integer";
    if (control.kind == PortKind::report && control.report == fxparams::detect_report::state) {
        out << " ;\n        lv2:portProperty lv2:integer , lv2:enumeration";
        for (std::size_t i = 0; i < fxparams::detect_state_names.size(); ++i)
            out << " ;\n        lv2:scalePoint [ rdfs:label "
                << quoted(fxparams::detect_state_names[i]) << " ; rdf:value " << i << " ]";
    }
    if (const char* unit = unitFor(control.units)) out << " ;\n        units:unit " << unit;
    out << "\n    ]";
}

void latencyPortText(std::ostream& out) {
    out << "    [\n        a lv2:OutputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << latencyPort << " ;\n"
        << "        lv2:symbol \"latency\" ;\n        lv2:name \"Latency\" ;\n"
        << "        lv2:minimum 0 ;\n        lv2:maximum 1000000 ;\n"
        << "        lv2:portProperty lv2:reportsLatency , lv2:integer ;\n"
        << "        lv2:designation lv2:latency ;\n        units:unit units:frame\n"
        << "    ]";
}

// Every parameter on a port of its own, the stored ones on the ports saved
// sessions name, every port described once.
void checkLayout(const std::vector<ControlPort>& controls) {
    const fxparams::detect_ids ids = fxparams::detect_layout();
    if (controls.size() != ids.total() || ids.switch_id == 0)
        throw std::runtime_error("the effect's parameters do not match the LV2 port layout");
    std::vector<int> seen(portCount, 0);
    for (uint32_t p : {audioInLeft, audioInRight, audioOutLeft, audioOutRight, latencyPort,
                       sideChainLeft, sideChainRight})
        ++seen.at(p);
    uint32_t stored = 0;
    for (std::size_t id = 0; id < controls.size(); ++id) {
        const ControlPort& c = controls[id];
        if (c.port >= portCount) throw std::runtime_error(c.name + " has no LV2 port");
        ++seen[c.port];
        const bool isStored = c.kind != PortKind::trigger && c.kind != PortKind::report;
        if (isStored && c.port != storedParameterPort(stored++))
            throw std::runtime_error(c.name + " left its saved port");
        if ((id == ids.switch_id) != (c.kind == PortKind::trigger))
            throw std::runtime_error("Detect is not where define_effect declares it");
    }
    if (stored != parameterPortCount)
        throw std::runtime_error("the effect's stored parameters do not fill their LV2 ports");
    for (uint32_t p = 0; p < portCount; ++p)
        if (seen[p] != 1)
            throw std::runtime_error("LV2 port " + std::to_string(p) + " is not described once");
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
    checkLayout(controls);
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
                << "    lv2:optionalFeature lv2:hardRTCapable , work:schedule ;\n"
                << "    lv2:extensionData work:interface ;\n    lv2:port\n";
    // In index order, as lv2info lists them.
    std::vector<std::function<void(std::ostream&)>> ports(portCount);
    ports[audioInLeft] = [](std::ostream& o) {
        audioPort(o, audioInLeft, true, "in_l", "Input L");
    };
    ports[audioInRight] = [](std::ostream& o) {
        audioPort(o, audioInRight, true, "in_r", "Input R");
    };
    ports[audioOutLeft] = [](std::ostream& o) {
        audioPort(o, audioOutLeft, false, "out_l", "Output L");
    };
    ports[audioOutRight] = [](std::ostream& o) {
        audioPort(o, audioOutRight, false, "out_r", "Output R");
    };
    ports[latencyPort] = latencyPortText;
    ports[sideChainLeft] = [](std::ostream& o) {
        audioPort(o, sideChainLeft, true, "sc_l", "Side-chain L", true);
    };
    ports[sideChainRight] = [](std::ostream& o) {
        audioPort(o, sideChainRight, true, "sc_r", "Side-chain R", true);
    };
    for (const ControlPort& c : controls)
        ports[c.port] = [&c](std::ostream& o) { controlPort(o, c); };
    for (uint32_t p = 0; p < portCount; ++p) {
        ports[p](description);
        description << (p + 1 < portCount ? " ,\n" : " .\n\n");
    }
    description << readText(uiTtl);
    // The UI shows every report: hosts that send only what a UI asks for
    // send these too.
    description << "\n<" TIDEWELL_LV2_UI_URI ">\n    ui:portNotification";
    bool first = true;
    for (const ControlPort& c : controls) {
        if (!c.output()) continue;
        description << (first ? " [\n" : " , [\n") << "        ui:plugin " << plugin << " ;\n"
                    << "        lv2:symbol " << quoted(c.symbol) << " ;\n"
                    << "        ui:protocol ui:floatProtocol\n    ]";
        first = false;
    }
    description << " .\n";

    std::ostringstream presetText;
    presetText << prefixes;
    for (const Preset& p : presets) {
        presetText << "<" TIDEWELL_LV2_PRESET_URI_PREFIX << presetSlug(p.name) << ">\n"
                   << "    a pset:Preset ;\n    lv2:appliesTo " << plugin << " ;\n"
                   << "    rdfs:label " << quoted(p.name) << " ;\n    lv2:port";
        // The stored parameters only: Detect and its reports are no setting.
        for (std::size_t id = 0; id < parameterPortCount; ++id)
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
