#include "host/module.h"

#include "sdk/module_loading.h"
#include "sdk/string_convert.h"

#include <dlfcn.h>
#include <sys/utsname.h>

namespace tidewell::host {

using namespace Steinberg;

namespace {

[[noreturn]] void fail(const std::string& message) {
    throw HostError(message);
}

std::string archFolder() {
    utsname u{};
    if (uname(&u) == 0) return std::string(u.machine) + "-linux";
    return "x86_64-linux";
}

} // namespace

std::filesystem::path bundleBinary(const std::filesystem::path& bundle) {
    const std::filesystem::path b = bundle.lexically_normal();
    const std::filesystem::path name = (b.has_filename() ? b : b.parent_path()).stem();
    return b / "Contents" / archFolder() / (name.string() + ".so");
}

std::string moduleBinary(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(path, ec)) fail("no plug-in at " + path);
    if (!fs::is_directory(path, ec)) return path;
    const fs::path binary = bundleBinary(path);
    if (!fs::is_regular_file(binary, ec))
        fail(path + " is not a VST 3 bundle for this machine (no " + binary.string() + ")");
    return binary.string();
}

std::string toUtf8(const Vst::TChar* text) {
    return utf16ToUtf8Lenient(text, 128);
}

std::u16string toUtf16(const std::string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 0x6 && i + 1 < text.size()) {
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
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

Module::Module(const std::string& path) : binaryPath(moduleBinary(path)) {
    handle = openModule(binaryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        fail("cannot load " + binaryPath + ": " + (why ? why : "unknown error"));
    }
    entryProc = reinterpret_cast<EntryProc>(dlsym(handle, "ModuleEntry"));
    exitProc = reinterpret_cast<ExitProc>(dlsym(handle, "ModuleExit"));
    factoryProc = reinterpret_cast<GetFactoryProc>(dlsym(handle, "GetPluginFactory"));
    if (!entryProc || !factoryProc) {
        unload();
        fail(binaryPath + " is not a VST 3 module (ModuleEntry or GetPluginFactory missing)");
    }
    if (!entryProc(handle)) {
        unload();
        fail(binaryPath + ": ModuleEntry failed");
    }
    entered = true;
    pluginFactory = owned(factoryProc());
    if (!pluginFactory) {
        unload();
        fail(binaryPath + ": GetPluginFactory returned nothing");
    }
}

std::unique_ptr<Module> Module::load(const std::filesystem::path& path, std::string& error) {
    try {
        return std::make_unique<Module>(path.string());
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
}

Module::~Module() {
    unload();
}

void Module::unload() {
    pluginFactory = nullptr;
    if (entered && exitProc) exitProc();
    entered = false;
    if (handle) dlclose(handle);
    handle = nullptr;
}

} // namespace tidewell::host
