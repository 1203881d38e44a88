#pragma once

// The class factory a host gets from GetPluginFactory: factory information,
// class records and one create function per class. Answers the three factory
// interfaces, with Unicode class information for IPluginFactory3.

#include "pluginterfaces/base/ipluginbase.h"

#include <atomic>
#include <vector>

namespace tidewell {

class CPluginFactory : public Steinberg::IPluginFactory3 {
public:
    // Returns a new object carrying one reference, or null.
    using CreateFunction = Steinberg::FUnknown* (*)(void* context);

    explicit CPluginFactory(const Steinberg::PFactoryInfo& info);
    virtual ~CPluginFactory();

    CPluginFactory(const CPluginFactory&) = delete;
    CPluginFactory& operator=(const CPluginFactory&) = delete;

    // False (and nothing registered) for a null create function, a class id
    // already registered or a failed allocation.
    bool registerClass(const Steinberg::PClassInfo2& info, CreateFunction create,
                       void* context = nullptr);
    bool isRegistered(const Steinberg::TUID cid) const;

    // Adds a reference unless the count already reached zero (the object is
    // then on its way out); used to hand out the module's shared factory.
    bool tryAddRef();

    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IPluginFactory
    Steinberg::tresult PLUGIN_API getFactoryInfo(Steinberg::PFactoryInfo* info) override;
    Steinberg::int32 PLUGIN_API countClasses() override;
    Steinberg::tresult PLUGIN_API getClassInfo(Steinberg::int32 index,
                                               Steinberg::PClassInfo* info) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::FIDString cid, Steinberg::FIDString iid,
                                                 void** obj) override;

    // IPluginFactory2
    Steinberg::tresult PLUGIN_API getClassInfo2(Steinberg::int32 index,
                                                Steinberg::PClassInfo2* info) override;

    // IPluginFactory3
    Steinberg::tresult PLUGIN_API getClassInfoUnicode(Steinberg::int32 index,
                                                      Steinberg::PClassInfoW* info) override;
    Steinberg::tresult PLUGIN_API setHostContext(Steinberg::FUnknown* context) override;

private:
    struct Entry {
        Steinberg::PClassInfo2 info;
        CreateFunction create;
        void* context;
    };

    const Entry* entryAt(Steinberg::int32 index) const;

    std::atomic<Steinberg::uint32> refCount{1};
    Steinberg::PFactoryInfo factoryInfo;
    std::vector<Entry> classes;
};

// The module's one factory. Returns it with a new reference for the caller; the
// first call (or the first after the factory was destroyed) builds it with
// `build`, whose creation reference goes to the caller. A destroyed factory
// clears itself from here. Null when `build` fails or throws.
using FactoryBuilder = CPluginFactory* (*)();
Steinberg::IPluginFactory* sharedFactory(FactoryBuilder build);

} // namespace tidewell
