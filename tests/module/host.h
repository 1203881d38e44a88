#pragma once

// A minimal VST 3 host-side module loader for Linux: opens a .vst3 bundle the
// way a DAW does (dlopen of Contents/<arch>-linux/<name>.so, ModuleEntry with
// the library handle, GetPluginFactory) and creates objects through the
// factory. Header-only so other tools and tests can reuse it.

#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"
#include "sdk/module_loading.h"

namespace tidewell::host {

// Contents/<machine>-linux/<bundle name>.so inside a bundle directory.
inline std::filesystem::path bundleBinary(const std::filesystem::path& bundle,
                                          const std::string& machine = "x86_64") {
    std::filesystem::path b = bundle;
    if (!b.has_filename()) b = b.parent_path(); // a trailing slash
    return b / "Contents" / (machine + "-linux") / (b.stem().string() + ".so");
}

class Module {
public:
    using EntryProc = bool (*)(void*);
    using ExitProc = bool (*)();

    // Loads the bundle and calls ModuleEntry once; null with a reason in error
    // when the binary cannot be loaded, lacks an entry point or refuses to start.
    static std::unique_ptr<Module> load(const std::filesystem::path& bundle, std::string& error) {
        const std::filesystem::path binary = bundleBinary(bundle);
        void* handle = openModule(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            error = "cannot load " + binary.string() + ": " + (why ? why : "?");
            return nullptr;
        }
        std::unique_ptr<Module> m(new Module(handle));
        m->entryProc = reinterpret_cast<EntryProc>(dlsym(handle, "ModuleEntry"));
        m->exitProc = reinterpret_cast<ExitProc>(dlsym(handle, "ModuleExit"));
        m->factoryProc = reinterpret_cast<GetFactoryProc>(dlsym(handle, "GetPluginFactory"));
        if (!m->entryProc || !m->exitProc || !m->factoryProc) {
            error = binary.string() + " lacks ModuleEntry, ModuleExit or GetPluginFactory";
            return nullptr;
        }
        if (!m->entryProc(handle)) {
            error = "ModuleEntry failed";
            return nullptr;
        }
        m->entered = true;
        return m;
    }

    // Drops the factory, balances the entry and unloads, as a host does last.
    ~Module() {
        factoryRef = nullptr;
        if (entered) exitProc();
        dlclose(handle);
    }

    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    void* libraryHandle() const { return handle; }

    // The raw entry points, for tests of the module's own counting.
    bool moduleEntry() const { return entryProc(handle); }
    bool moduleExit() const { return exitProc(); }
    Steinberg::IPluginFactory* getPluginFactory() const { return factoryProc(); }

    // The factory, fetched once and held until the module is unloaded.
    Steinberg::IPluginFactory* factory() {
        if (!factoryRef) factoryRef = Steinberg::owned(factoryProc());
        return factoryRef.get();
    }

    // createInstance as a host calls it; null when the factory refuses.
    template <class Interface> Steinberg::IPtr<Interface> create(const Steinberg::TUID cid) {
        void* obj = nullptr;
        Steinberg::IPluginFactory* f = factory();
        if (!f || f->createInstance(cid, Interface::iid, &obj) != Steinberg::kResultOk || !obj)
            return nullptr;
        return Steinberg::owned(static_cast<Interface*>(obj));
    }

private:
    explicit Module(void* h) : handle(h) {}

    void* handle;
    bool entered = false;
    EntryProc entryProc = nullptr;
    ExitProc exitProc = nullptr;
    GetFactoryProc factoryProc = nullptr;
    Steinberg::IPtr<Steinberg::IPluginFactory> factoryRef;
};

// queryInterface into a counted reference; null when the object says no.
template <class Interface> Steinberg::IPtr<Interface> queryInterface(Steinberg::FUnknown* object) {
    void* obj = nullptr;
    if (!object || object->queryInterface(Interface::iid, &obj) != Steinberg::kResultOk || !obj)
        return nullptr;
    return Steinberg::owned(static_cast<Interface*>(obj));
}

} // namespace tidewell::host
