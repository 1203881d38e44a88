/*
 * Loads a VST 3 plug-in from disk and runs one instance of its audio effect. A Vst3Module resolves
 * a bundle to its shared object, opens it and holds the class factory; a PluginInstance uses that
 * factory to create, initialize and connect the component and its controller, and must be gone
 * before the module unloads the code behind them. Flags record how far setup came, so that
 * teardown undoes just the steps that were done. Parameter lookups go through the controller, with
 * UTF-8 on the caller's side and UTF-16 on the plug-in's. Failures leave as a Failure carrying
 * exitPlugin.
 */
#include "vst3_module.h"

#include "failure.h"

#include "public.sdk/source/common/memorystream.h"
#include "sdk/module_loading.h"
#include "sdk/string_convert.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <sys/utsname.h>

namespace render {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Being noreturn, it lets callers use a pointer or result right after the check that calls it.
[[noreturn]] void fail(const std::string& message) {
    throw Failure(exitPlugin, message);
}

// Builds the architecture folder of a bundle from the running machine, so "x86_64" gives
// "x86_64-linux"; that same name is the fallback when uname fails.
std::string archFolder() {
    utsname u{};
    if (uname(&u) == 0) return std::string(u.machine) + "-linux";
    return "x86_64-linux";
}

// Decodes UTF-8 by the lead byte. A byte that cannot start a sequence, or a sequence cut off by
// the end of the text, becomes U+FFFD and advances by one byte, so the loop makes progress on
// malformed input.
std::u16string toUtf16(const std::string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 0x6 && i + 1 < text.size()) {
            // The bytes C2 B0 give (0x02 << 6) | 0x30 = 0xB0, the degree sign.
            cp = ((c & 0x1Fu) << 6) | (text[i + 1] & 0x3Fu);
            len = 2;
        } else if ((c >> 4) == 0xE && i + 2 < text.size()) {
            cp = ((c & 0x0Fu) << 12) | ((text[i + 1] & 0x3Fu) << 6) | (text[i + 2] & 0x3Fu);
            len = 3;
        } else if ((c >> 3) == 0x1E && i + 3 < text.size()) {
            cp = ((c & 0x07u) << 18) | ((text[i + 1] & 0x3Fu) << 12) |
                 ((text[i + 2] & 0x3Fu) << 6) | (text[i + 3] & 0x3Fu);
            len = 4;
        }
        i += len;
        if (cp >= 0x10000) {
            // Code points above the basic plane need a surrogate pair: U+1F600 leaves 0xF600,
            // whose upper ten bits give D83D and whose lower ten give DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

} // namespace

// The limit of 128 matches the size of the SDK's String128, the type of the titles and units
// passed in here.
std::string toUtf8(const TChar* text) {
    return tidewell::utf16ToUtf8Lenient(text, 128);
}

// Prefers the build tree's bundle, but only when moduleBinary finds a loadable file for this
// machine in it; otherwise falls back to the user's VST 3 folder. The fallback is returned
// unchecked, so a missing plug-in is reported later, when it is opened.
std::string defaultPlugin(const char* buildBundle) {
    if (buildBundle) {
        try {
            moduleBinary(buildBundle); // throws unless the module is there
            return buildBundle;
        } catch (const Failure&) {
        }
    }
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.vst3/Tidewell.vst3";
}

// Accepts either a shared object, returned as it is, or a bundle directory. For a bundle
// /x/Tidewell.vst3 on x86_64 the result is /x/Tidewell.vst3/Contents/x86_64-linux/Tidewell.so.
std::string moduleBinary(const std::string& path) {
    namespace fs = std::filesystem;
    // The error_code overloads keep filesystem errors from throwing their own exception type; an
    // unreadable path then simply counts as absent.
    std::error_code ec;
    if (!fs::exists(path, ec)) fail("no plug-in at " + path);
    if (!fs::is_directory(path, ec)) return path;
    const fs::path bundle = fs::path(path).lexically_normal();
    // A trailing slash leaves the path without a filename, so the name is taken from the parent
    // path; "Tidewell.vst3/" and "Tidewell.vst3" both yield the stem "Tidewell".
    const fs::path name = (bundle.has_filename() ? bundle : bundle.parent_path()).stem();
    const fs::path binary = bundle / "Contents" / archFolder() / (name.string() + ".so");
    if (!fs::is_regular_file(binary, ec))
        fail(path + " is not a VST 3 bundle for this machine (no " + binary.string() + ")");
    return binary.string();
}

// A destructor does not run for an object whose constructor throws, so each failure below has to
// close the library itself before it reports.
Vst3Module::Vst3Module(const std::string& path) : binaryPath(moduleBinary(path)) {
    handle = tidewell::openModule(binaryPath.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        fail("cannot load " + binaryPath + ": " + (why ? why : "unknown error"));
    }
    using EntryFn = bool (*)(void*);
    using FactoryFn = IPluginFactory* (*)();
    // Both symbols are looked up before either is called, so a library that is no VST 3 module is
    // closed without running its entry point.
    auto entry = reinterpret_cast<EntryFn>(dlsym(handle, "ModuleEntry"));
    auto getFactory = reinterpret_cast<FactoryFn>(dlsym(handle, "GetPluginFactory"));
    if (!entry || !getFactory) {
        dlclose(handle);
        fail(binaryPath + " is not a VST 3 module (ModuleEntry or GetPluginFactory missing)");
    }
    if (!entry(handle)) {
        dlclose(handle);
        fail(binaryPath + ": ModuleEntry failed");
    }
    // Set only after ModuleEntry succeeded, because unload calls ModuleExit on the strength of
    // this flag.
    entered = true;
    // GetPluginFactory hands over a reference, which owned takes without adding another.
    pluginFactory = owned(getFactory());
    if (!pluginFactory) {
        unload();
        fail(binaryPath + ": GetPluginFactory returned nothing");
    }
}

Vst3Module::~Vst3Module() {
    unload();
}

// The order matters: the factory's code lives in the library, so it is released first, then
// ModuleExit runs, and dlclose comes last. The flag and the handle are cleared, which makes a
// second call harmless.
void Vst3Module::unload() {
    pluginFactory = nullptr;
    if (entered) {
        using ExitFn = bool (*)();
        if (auto exitFn = reinterpret_cast<ExitFn>(dlsym(handle, "ModuleExit"))) exitFn();
        entered = false;
    }
    if (handle) dlclose(handle);
    handle = nullptr;
}

// Setup runs inside a try block because the destructor would not run after a throw; teardown then
// releases whatever had been created so far, and the error travels on.
PluginInstance::PluginInstance(const Vst3Module& module, FUnknown* hostContext) {
    try {
        IPluginFactory& factory = module.factory();
        TUID processorCid{};
        bool found = false;
        // The first class in the audio effect category wins; a factory's controller classes carry
        // another category and are passed over.
        for (int32 i = 0; i < factory.countClasses() && !found; ++i) {
            PClassInfo info{};
            if (factory.getClassInfo(i, &info) == kResultOk &&
                std::strncmp(info.category, kVstAudioEffectClass, PClassInfo::kCategorySize) == 0) {
                std::memcpy(processorCid, info.cid, sizeof(TUID));
                // The name is a fixed-size field, so strnlen bounds the copy even if no terminator
                // is present.
                className.assign(info.name, strnlen(info.name, PClassInfo::kNameSize));
                processorClassId = FUID::fromTUID(info.cid);
                found = true;
            }
        }
        if (!found) fail(module.binary() + " offers no audio effect");

        IComponent* rawComponent = nullptr;
        if (factory.createInstance(processorCid, IComponent::iid,
                                   reinterpret_cast<void**>(&rawComponent)) != kResultOk ||
            !rawComponent)
            fail("cannot create the audio effect of " + module.binary());
        component = owned(rawComponent);
        // Queries the component for its processing interface; the pointer is null when the
        // component does not implement it.
        audioProcessor = FUnknownPtr<IAudioProcessor>(component);
        if (!audioProcessor) fail(className + " is not an audio processor");
        if (component->initialize(hostContext) != kResultOk)
            fail(className + ": the processor failed to initialize");
        // Set after initialize succeeded, so that terminate is called only on a component that was
        // initialized.
        componentInitialized = true;

        TUID controllerCid{};
        if (component->getControllerClassId(controllerCid) == kResultOk &&
            FUID::fromTUID(controllerCid).isValid()) {
            IEditController* rawController = nullptr;
            if (factory.createInstance(controllerCid, IEditController::iid,
                                       reinterpret_cast<void**>(&rawController)) != kResultOk ||
                !rawController)
                fail(className + ": cannot create its edit controller");
            editController = owned(rawController);
            // Marks that two objects exist and need connecting. When one object plays both roles,
            // controllerInitialized stays unset as well, so teardown terminates that object once,
            // through component.
            separateController = true;
            if (editController->initialize(hostContext) != kResultOk)
                fail(className + ": the edit controller failed to initialize");
            controllerInitialized = true;
        } else {
            // A single-component effect is its own controller.
            editController = FUnknownPtr<IEditController>(component);
            if (!editController) fail(className + " has no edit controller");
        }

        if (separateController) {
            componentPoint = FUnknownPtr<IConnectionPoint>(component);
            controllerPoint = FUnknownPtr<IConnectionPoint>(editController);
            if (componentPoint && controllerPoint) {
                componentPoint->connect(controllerPoint);
                controllerPoint->connect(componentPoint);
            } else {
                // With only one side offering a connection point nothing was connected, so both
                // are cleared.
                componentPoint = nullptr;
                controllerPoint = nullptr;
            }
            // The controller learns the processor's parameter values from its state.
            MemoryStream state;
            if (component->getState(&state) == kResultOk) {
                // getState left the stream at its end; without the rewind the controller would
                // read nothing.
                state.seek(0, IBStream::kIBSeekSet, nullptr);
                editController->setComponentState(&state);
            }
        }
    } catch (...) {
        teardown();
        throw;
    }
}

PluginInstance::~PluginInstance() {
    teardown();
}

// Works from any stage of a half-finished setup, since each step checks its flag or pointer.
// Processing stops first, then the two halves are disconnected, then terminated, and only then are
// the references dropped.
void PluginInstance::teardown() {
    stop();
    if (componentPoint && controllerPoint) {
        componentPoint->disconnect(controllerPoint);
        controllerPoint->disconnect(componentPoint);
    }
    componentPoint = nullptr;
    controllerPoint = nullptr;
    if (controllerInitialized) editController->terminate();
    controllerInitialized = false;
    if (componentInitialized) component->terminate();
    componentInitialized = false;
    editController = nullptr;
    audioProcessor = nullptr;
    component = nullptr;
}

// Returns the sample size the caller must use for its buffers, kSample64 when the processor takes
// it and kSample32 otherwise. Buses, sample size and setup are settled while the component is
// inactive, as VST 3 requires, and activation follows.
int32 PluginInstance::start(double sampleRate, int32 maxBlock) {
    SpeakerArrangement in = SpeakerArr::kStereo;
    SpeakerArrangement out = SpeakerArr::kStereo;
    if (audioProcessor->setBusArrangements(&in, 1, &out, 1) != kResultOk)
        fail(className + " does not take one stereo input and one stereo output");
    component->activateBus(kAudio, kInput, 0, true);
    component->activateBus(kAudio, kOutput, 0, true);
    const int32 size =
        audioProcessor->canProcessSampleSize(kSample64) == kResultOk ? kSample64 : kSample32;
    if (size == kSample32 && audioProcessor->canProcessSampleSize(kSample32) != kResultOk)
        fail(className + " processes neither 32-bit nor 64-bit samples");
    setup = ProcessSetup{kOffline, size, maxBlock, sampleRate};
    if (audioProcessor->setupProcessing(setup) != kResultOk)
        fail(className + " refuses to process at " + std::to_string(sampleRate) + " Hz");
    if (component->setActive(true) != kResultOk) fail(className + " cannot be activated");
    // Recorded at once, so that a failure in the next step still leads to setActive(false) in
    // teardown.
    active = true;
    // Some processors answer kNotImplemented here and simply process.
    const tresult r = audioProcessor->setProcessing(true);
    if (r != kResultOk && r != kNotImplemented) fail(className + " cannot start processing");
    processing = true;
    return size;
}

// Switches the effect off and on again without a new setupProcessing, so the rate and block size
// given to start stay in force; start must have run before.
void PluginInstance::restart() {
    stop();
    if (component->setActive(true) != kResultOk) fail(className + " cannot be activated");
    active = true;
    audioProcessor->setProcessing(true);
    processing = true;
}

// Leaves in the reverse order of start: processing off before the component is deactivated. The
// flags make repeated calls do nothing.
void PluginInstance::stop() {
    if (processing) audioProcessor->setProcessing(false);
    processing = false;
    if (active) component->setActive(false);
    active = false;
}

// Returns the first parameter that match accepts, in the controller's order. Match is a plain
// function pointer and so cannot capture, which is why the title travels as an argument.
std::optional<ParameterInfo> PluginInstance::findIf(bool (*match)(const ParameterInfo&,
                                                                  std::string_view),
                                                    std::string_view title) const {
    const int32 count = editController->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        Vst::ParameterInfo info{};
        if (editController->getParameterInfo(i, info) != kResultOk) continue;
        ParameterInfo p{info.id, toUtf8(info.title), toUtf8(info.units), info.stepCount,
                        info.flags};
        if (match(p, title)) return p;
    }
    return std::nullopt;
}

std::optional<ParameterInfo> PluginInstance::findParameter(std::string_view title) const {
    return findIf([](const ParameterInfo& p, std::string_view t) { return p.title == t; }, title);
}

// The bypass flag is the reliable mark; a parameter titled "Bypass" serves only when none carries
// the flag.
std::optional<ParameterInfo> PluginInstance::findBypass() const {
    if (auto p =
            findIf([](const ParameterInfo& p,
                      std::string_view) { return (p.flags & Vst::ParameterInfo::kIsBypass) != 0; },
                   {}))
        return p;
    return findParameter("Bypass");
}

// Lets the plug-in interpret the text, so units and ranges follow its own rules; the result is a
// normalized value, or nullopt when the text is refused.
std::optional<double> PluginInstance::valueFromText(ParamID id, const std::string& text) const {
    // A named, writable copy is needed because the SDK call takes a non-const pointer.
    std::u16string wide = toUtf16(text);
    ParamValue value = 0.0;
    if (editController->getParamValueByString(id, reinterpret_cast<TChar*>(wide.data()), value) !=
        kResultOk)
        return std::nullopt;
    return value;
}

std::optional<std::string> PluginInstance::textFromValue(ParamID id, double normalized) const {
    String128 text{};
    if (editController->getParamStringByValue(id, normalized, text) != kResultOk)
        return std::nullopt;
    // Ends the text within the buffer even if the plug-in filled all 128 units.
    text[127] = 0;
    return toUtf8(text);
}

} // namespace render
