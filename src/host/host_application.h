#pragma once

#include "host/counted.h"

#include "pluginterfaces/vst/ivsthostapplication.h"

#include <memory>
#include <string>
#include <utility>

namespace tidewell::host {

// The host context handed to initialize: the host's name and, when it offers
// them, the SDK's message and attribute-list objects and its interface support.
// A host that offers none is what the tests use to see that a plug-in copes.
class HostApplication final : public Steinberg::Vst::IHostApplication {
public:
    enum class Objects { none, offered };

    explicit HostApplication(std::string name = "Tidewell test host",
                             Objects objects = Objects::none);
    ~HostApplication();
    HostApplication(const HostApplication&) = delete;
    HostApplication& operator=(const HostApplication&) = delete;

    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid,
                                                 void** obj) override;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    TIDEWELL_HOST_COUNTED

private:
    std::string hostName;
    // The SDK's example host, which makes the objects; null when none are
    // offered. Not reference counted: this object owns it.
    struct DeleteObjectMaker {
        void operator()(Steinberg::Vst::IHostApplication* maker) const;
    };
    std::unique_ptr<Steinberg::Vst::IHostApplication, DeleteObjectMaker> objectMaker;
};

} // namespace tidewell::host
