// UTF-8 inside, UTF-16 at the host interface.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sdk/string_convert.h"

namespace {

using tidewell::utf16ToUtf8;
using tidewell::utf16ToUtf8Lenient;
using tidewell::utf8ToUtf16;

struct Utf8Case {
    std::string utf8;
    std::optional<std::u16string> utf16; // empty: refused
};

class Utf8ToUtf16 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToUtf16, ConvertsValidTextAndLeavesTheBufferAloneOtherwise) {
    char16_t buffer[128];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    const bool ok = utf8ToUtf16(GetParam().utf8, buffer, 128);
    ASSERT_EQ(ok, GetParam().utf16.has_value());
    if (ok) {
        EXPECT_EQ(std::u16string(buffer), *GetParam().utf16);
    } else {
        EXPECT_EQ(buffer[0], u'#');
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Utf8ToUtf16,
    ::testing::Values(
        Utf8Case{"", u""}, Utf8Case{"Fine Offset", u"Fine Offset"},
        Utf8Case{"\xC2\xB5s", u"\u00B5s"}, Utf8Case{"\xE2\x82\xAC", u"\u20AC"},
        Utf8Case{"\xF0\x9F\x98\x80", u"\U0001F600"}, Utf8Case{"\xEF\xBF\xBF", u"\uFFFF"},
        Utf8Case{"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        // 127 units fit a String128 with its terminator; 128 do not.
        Utf8Case{std::string(127, 'a'), std::u16string(127, u'a')},
        Utf8Case{std::string(128, 'a'), {}},
        Utf8Case{std::string(125, 'a') + "\xF0\x9F\x98\x80",
                 std::u16string(125, u'a') + u"\U0001F600"},
        Utf8Case{std::string(126, 'a') + "\xF0\x9F\x98\x80", {}},
        // Malformed: stray continuation, truncated, overlong, surrogate, beyond U+10FFFF.
        Utf8Case{"\x80", {}}, Utf8Case{"a\xC3", {}}, Utf8Case{"\xE2\x82", {}},
        Utf8Case{"\xC0\xAF", {}}, Utf8Case{"\xE0\x80\xAF", {}}, Utf8Case{"\xF0\x80\x80\xAF", {}},
        Utf8Case{"\xED\xA0\x80", {}}, Utf8Case{"\xF4\x90\x80\x80", {}}, Utf8Case{"\xFF", {}},
        // An embedded zero would cut the text short on the host's side.
        Utf8Case{std::string("a\0b", 3), {}}));

TEST(Utf8ToUtf16Args, RefusesNoBufferOrNoRoom) {
    char16_t one[1] = {u'#'};
    EXPECT_FALSE(utf8ToUtf16("a", nullptr, 128));
    EXPECT_FALSE(utf8ToUtf16("", one, 0));
    EXPECT_TRUE(utf8ToUtf16("", one, 1));
    EXPECT_EQ(one[0], 0);
    EXPECT_FALSE(utf8ToUtf16("a", one, 1));
}

struct Utf16Case {
    std::u16string utf16;
    std::optional<std::string> utf8; // empty: refused
};

class Utf16ToUtf8 : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16ToUtf8, ConvertsPairsAndRefusesUnpairedSurrogates) {
    EXPECT_EQ(utf16ToUtf8(std::u16string_view(GetParam().utf16)), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Utf16ToUtf8,
    ::testing::Values(Utf16Case{u"", ""}, Utf16Case{u"5 ms", "5 ms"},
                      Utf16Case{u"\u00B5", "\xC2\xB5"}, Utf16Case{u"\u20AC", "\xE2\x82\xAC"},
                      Utf16Case{u"\U0001F600", "\xF0\x9F\x98\x80"},
                      Utf16Case{u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
                      Utf16Case{std::u16string(1, char16_t(0xD800)), {}},
                      Utf16Case{std::u16string{char16_t(0xD800), u'5'}, {}},
                      Utf16Case{std::u16string{u'5', char16_t(0xDC00)}, {}},
                      Utf16Case{std::u16string{char16_t(0xDBFF), char16_t(0xDBFF)}, {}},
                      Utf16Case{std::u16string{char16_t(0xDC00), char16_t(0xD800)}, {}}));

TEST(Utf16ToUtf8Args, ZeroTerminatedTextStopsAtTheZeroAndNullIsRefused) {
    const char16_t text[] = {u'1', u'2', 0, u'3', 0};
    EXPECT_EQ(utf16ToUtf8(text), "12");
    EXPECT_EQ(utf16ToUtf8(static_cast<const char16_t*>(nullptr)), std::nullopt);
}

struct LenientCase {
    std::u16string utf16;
    std::string utf8;
};

class Utf16ToUtf8Lenient : public ::testing::TestWithParam<LenientCase> {};

TEST_P(Utf16ToUtf8Lenient, ReplacesEachUnpairedSurrogateAndKeepsWhatFollows) {
    EXPECT_EQ(utf16ToUtf8Lenient(std::u16string_view(GetParam().utf16)), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Utf16ToUtf8Lenient,
    ::testing::Values(LenientCase{u"", ""}, LenientCase{u"5\u20AC", "5\xE2\x82\xAC"},
                      LenientCase{u"\U0001F600", "\xF0\x9F\x98\x80"},
                      LenientCase{std::u16string(1, char16_t(0xD800)), "\xEF\xBF\xBD"},
                      LenientCase{std::u16string{char16_t(0xD800), u'-'}, "\xEF\xBF\xBD-"},
                      LenientCase{std::u16string{u'5', char16_t(0xDC00)}, "5\xEF\xBF\xBD"},
                      // A high surrogate before a pair: only the first unit is unpaired.
                      LenientCase{
                          std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)},
                          "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
                      LenientCase{std::u16string{char16_t(0xDC00), char16_t(0xD800)},
                                  "\xEF\xBF\xBD\xEF\xBF\xBD"}));

TEST(Utf16ToUtf8LenientArgs, BufferStopsAtItsFirstZeroOrItsEnd) {
    const char16_t text[] = {u'1', u'2', 0, u'3'};
    EXPECT_EQ(utf16ToUtf8Lenient(text, 4), "12");
    EXPECT_EQ(utf16ToUtf8Lenient(text, 1), "1");
    // A pair cut by the buffer's end leaves its first half unpaired.
    const char16_t pair[] = {char16_t(0xD83D), char16_t(0xDE00)};
    EXPECT_EQ(utf16ToUtf8Lenient(pair, 1), "\xEF\xBF\xBD");
    EXPECT_EQ(utf16ToUtf8Lenient(nullptr, 128), "");
}

} // namespace
