#pragma once

// Host-side objects for driving the plug-in the way a VST 3 host does: the
// host kit's context, parameter changes and audio blocks, and messages with
// attribute lists as careless hosts hand them over. They live on the test's
// stack or in a fixture, so reference counting is a formality: addRef and
// release only count, nothing deletes itself.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

#include "host/audio_block.h"
#include "host/counted.h"
#include "host/host_application.h"
#include "host/parameter_changes.h"
#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivstmessage.h"

namespace tidewell::testing {

using host::AudioBlock;
using host::HostApplication;
using host::ParameterChanges;
using host::ParamValueQueue;

// An attribute list holding at most one string, "Text", exactly as given:
// with or without a terminator. getString copies what fits the size it is
// told, as a careful host does, and remembers that size.
class HostAttributes final : public Steinberg::Vst::IAttributeList {
public:
    explicit HostAttributes(std::u16string text_, bool hasText_ = true)
        : text(std::move(text_)), hasText(hasText_) {}

    Steinberg::tresult PLUGIN_API getString(AttrID id, Steinberg::Vst::TChar* string,
                                            Steinberg::uint32 sizeInBytes) override {
        askedBytes = sizeInBytes;
        if (!hasText || id == nullptr || std::strcmp(id, "Text") != 0)
            return Steinberg::kResultFalse;
        const std::size_t units = std::min<std::size_t>(sizeInBytes / 2, text.size());
        std::memcpy(string, text.data(), units * 2);
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API setInt(AttrID, Steinberg::int64) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API getInt(AttrID, Steinberg::int64&) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API setFloat(AttrID, double) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API getFloat(AttrID, double&) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API setString(AttrID, const Steinberg::Vst::TChar*) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API setBinary(AttrID, const void*, Steinberg::uint32) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API getBinary(AttrID, const void*&, Steinberg::uint32&) override {
        return Steinberg::kResultFalse;
    }
    TIDEWELL_HOST_FUNKNOWN(Steinberg::Vst::IAttributeList)

    std::u16string text; // copied as it is: include the terminator to send one
    bool hasText;
    Steinberg::uint32 askedBytes = 0;
};

// A message as a host hands it over; the identifier and the attribute list
// may be null.
class HostMessage final : public Steinberg::Vst::IMessage {
public:
    HostMessage(Steinberg::FIDString id_, Steinberg::Vst::IAttributeList* attributes_)
        : id(id_), attributes(attributes_) {}

    Steinberg::FIDString PLUGIN_API getMessageID() override { return id; }
    void PLUGIN_API setMessageID(Steinberg::FIDString id_) override { id = id_; }
    Steinberg::Vst::IAttributeList* PLUGIN_API getAttributes() override { return attributes; }
    TIDEWELL_HOST_FUNKNOWN(Steinberg::Vst::IMessage)

    Steinberg::FIDString id;
    Steinberg::Vst::IAttributeList* attributes;
};

} // namespace tidewell::testing
