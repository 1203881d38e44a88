#pragma once

#include <string>

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/vst/ivstmessage.h"

// Messages from the host's connection between processor and controller. The
// SDK's own handling trusts the message: it follows a null attribute list and
// reads a text of 256 units up to a terminator that may not be there.
namespace tidewell {

// The most UTF-16 units of a text message, terminator included, as the SDK's
// sender cuts them.
inline constexpr Steinberg::uint32 textMessageUnits = 256;

// The text of a "TextMessage", as UTF-8, with every read bounded. kResultOk
// with text set; kInvalidArgument for no message; kResultFalse for another
// message and for a malformed one: no identifier, no attribute list, no
// "Text" string, no terminator within textMessageUnits, or a text that is not
// valid UTF-16. Throws std::bad_alloc like any string allocation.
Steinberg::tresult readTextMessage(Steinberg::Vst::IMessage* message, std::string& text);

// notify for a component: a well-formed text message goes to receive (its
// receiveText), everything else is answered as readTextMessage says. Never throws.
template <typename Receive>
Steinberg::tresult deliverTextMessage(Steinberg::Vst::IMessage* message, Receive&& receive) {
    try {
        std::string text;
        const Steinberg::tresult read = readTextMessage(message, text);
        return read == Steinberg::kResultOk ? receive(text.c_str()) : read;
    } catch (...) {
        return Steinberg::kResultFalse;
    }
}

} // namespace tidewell
