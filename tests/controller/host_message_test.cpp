// What a well-formed text message delivers: its text as UTF-8, and the
// receiver's answer. The refusals are tested on the built module.
#include <gtest/gtest.h>

#include <string>

#include "sdk/host_message.h"
#include "support/host_objects.h"

using namespace Steinberg;
using tidewell::testing::HostAttributes;
using tidewell::testing::HostMessage;

TEST(HostMessage, TextArrivesAsUtf8AndTheReceiversAnswerIsReturned) {
    // The first text covers two-byte sequences and a surrogate pair that becomes one four-byte
    // sequence. The second fills 256 units including its terminator. The third shows that the text
    // ends at the first zero, so "after" is not delivered.
    const struct {
        std::u16string text;
        std::string utf8;
    } cases[] = {
        {std::u16string(u"gr\u00fc\u00df \U0001F30A") + u'\0',
         "gr\xC3\xBC\xC3\x9F \xF0\x9F\x8C\x8A"},
        {std::u16string(255, u'x') + u'\0', std::string(255, 'x')},
        {std::u16string(u"cut") + u'\0' + u"after", "cut"},
    };
    for (const auto& c : cases) {
        HostAttributes attributes(c.text);
        HostMessage message("TextMessage", &attributes);
        std::string received;
        // The same message is delivered three times, so reading it must not use it up. Differing
        // answers prove that the result comes from the receiver.
        for (tresult answer : {kResultOk, kResultFalse, kNotImplemented}) {
            // Without this, text left from the previous round could hide a receiver that was not
            // called.
            received.clear();
            EXPECT_EQ(tidewell::deliverTextMessage(&message,
                                                   [&](const char8* text) {
                                                       received = text;
                                                       return answer;
                                                   }),
                      answer);
            EXPECT_EQ(received, c.utf8);
        }
    }
}
