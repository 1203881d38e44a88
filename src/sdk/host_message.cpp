#include "sdk/host_message.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "pluginterfaces/vst/ivstattributes.h"
#include "sdk/string_convert.h"

namespace tidewell {

using namespace Steinberg;

tresult readTextMessage(Vst::IMessage* message, std::string& text) {
    if (message == nullptr) return kInvalidArgument;
    static constexpr char textMessageId[] = "TextMessage";
    // strncmp stops at the first difference or terminator, so the host's
    // identifier is read no further than our own is long.
    const FIDString id = message->getMessageID();
    if (id == nullptr || std::strncmp(id, textMessageId, sizeof textMessageId) != 0)
        return kResultFalse;
    Vst::IAttributeList* attributes = message->getAttributes();
    if (attributes == nullptr) return kResultFalse;
    Vst::TChar buffer[textMessageUnits] = {};
    if (attributes->getString("Text", buffer, sizeof buffer) != kResultOk) return kResultFalse;
    const Vst::TChar* end = std::find(buffer, buffer + textMessageUnits, Vst::TChar(0));
    if (end == buffer + textMessageUnits) return kResultFalse;
    std::optional<std::string> utf8 =
        utf16ToUtf8(std::u16string_view(buffer, static_cast<std::size_t>(end - buffer)));
    if (!utf8) return kResultFalse;
    text = std::move(*utf8);
    return kResultOk;
}

} // namespace tidewell
