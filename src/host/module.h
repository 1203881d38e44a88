#pragma once

// A VST 3 module loaded as a Linux host loads it: the shared object inside the
// bundle opened, ModuleEntry called with its handle, the factory obtained; and
// on the way out the factory released, ModuleExit called and the code unloaded.

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/vsttypes.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace tidewell::host {

// A module or plug-in that cannot be loaded or refuses to work; the message
// is one line for the user.
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Contents/<machine>-linux/<bundle name>.so inside a bundle directory.
std::filesystem::path bundleBinary(const std::filesystem::path& bundle);

// The shared object of the bundle at path, or path itself when it is not a
// directory. Throws HostError when there is none.
std::string moduleBinary(const std::string& path);

std::string toUtf8(const Steinberg::Vst::TChar* text);
std::u16string toUtf16(const std::string& text);

class Module {
public:
    using EntryProc = bool (*)(void*);
    using ExitProc = bool (*)();

    // Loads the bundle (or binary) at path and enters it once. Throws HostError.
    explicit Module(const std::string& path);
    // The same without throwing: null with the reason in error.
    static std::unique_ptr<Module> load(const std::filesystem::path& path, std::string& error);
    // Drops the factory, balances the entry and unloads, as a host does last.
    // Everything created from the factory must be released before.
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    Steinberg::IPluginFactory* factory() const { return pluginFactory.get(); }
    const std::string& binary() const { return binaryPath; }
    void* libraryHandle() const { return handle; }

    // The raw entry points, for tests of the module's own counting.
    bool moduleEntry() const { return entryProc(handle); }
    bool moduleExit() const { return exitProc ? exitProc() : true; }
    Steinberg::IPluginFactory* getPluginFactory() const { return factoryProc(); }

    // createInstance as a host calls it; null when the factory refuses.
    template <class Interface> Steinberg::IPtr<Interface> create(const Steinberg::TUID cid) const {
        void* obj = nullptr;
        if (pluginFactory->createInstance(cid, Interface::iid, &obj) != Steinberg::kResultOk ||
            !obj)
            return nullptr;
        return Steinberg::owned(static_cast<Interface*>(obj));
    }

private:
    void unload();

    std::string binaryPath;
    void* handle = nullptr;
    bool entered = false;
    EntryProc entryProc = nullptr;
    ExitProc exitProc = nullptr;
    GetFactoryProc factoryProc = nullptr;
    Steinberg::IPtr<Steinberg::IPluginFactory> pluginFactory;
};

// queryInterface into a counted reference; null when the object says no.
template <class Interface> Steinberg::IPtr<Interface> queryInterface(Steinberg::FUnknown* object) {
    void* obj = nullptr;
    if (!object || object->queryInterface(Interface::iid, &obj) != Steinberg::kResultOk || !obj)
        return nullptr;
    return Steinberg::owned(static_cast<Interface*>(obj));
}

} // namespace tidewell::host
