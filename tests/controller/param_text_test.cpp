// Parameter metadata and the text converters: what the host shows and reads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale>
#include <optional>
#include <string>

#include "fx/effect.h"
#include "fx/param_meta.h"
#include "fx/signal_visitors.h"
#include "fx/value_text.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

enum Id { bypassId = 0, offsetId = 1, fineId = 2, gainId = 3 };

// --- format_fixed -------------------------------------------------------------

struct FormatCase {
    double value;
    int decimals;
    const char* text;
};

class FormatFixed : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatFixed, FormatsLikeFixedPointWithCorrectRounding) {
    EXPECT_EQ(fxparams::format_fixed(GetParam().value, GetParam().decimals), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FormatFixed,
    ::testing::Values(
        // Ties of the exact binary value go to the even digit.
        FormatCase{0.125, 2, "0.12"}, FormatCase{0.375, 2, "0.38"}, FormatCase{0.25, 1, "0.2"},
        FormatCase{0.75, 1, "0.8"}, FormatCase{-0.25, 1, "-0.2"}, FormatCase{2.5, 0, "2"},
        // Decimal-looking ties are not ties in binary: rounding follows the exact value.
        FormatCase{0.145, 2, "0.14"}, FormatCase{1.005, 2, "1.00"}, FormatCase{2.675, 2, "2.67"},
        FormatCase{0.15, 1, "0.1"}, FormatCase{0.35, 1, "0.3"},
        // Negative zero, and negatives that round to zero, keep their sign.
        FormatCase{-0.0, 2, "-0.00"}, FormatCase{-0.0, 1, "-0.0"}, FormatCase{-0.04, 1, "-0.0"},
        FormatCase{-2.3e-12, 1, "-0.0"}, FormatCase{0.0, 1, "0.0"},
        // No exponent, no grouping, however large.
        FormatCase{1e21, 2, "1000000000000000000000.00"}, FormatCase{-10.0, 1, "-10.0"},
        FormatCase{nan, 2, "nan"}, FormatCase{-nan, 1, "nan"}, FormatCase{inf, 2, "inf"},
        FormatCase{-inf, 1, "-inf"}));

TEST(FormatFixedRange, LargestDoubleIsWrittenInFull) {
    const std::string text = fxparams::format_fixed(std::numeric_limits<double>::max(), 2);
    EXPECT_EQ(text.size(), 309u + 3u);
    EXPECT_EQ(text.substr(0, 5), "17976");
    EXPECT_EQ(text.substr(text.size() - 3), ".00");
}

// --- read_number ------------------------------------------------------------

struct ReadCase {
    const char* text;
    std::optional<double> value; // empty: no number
};

class ReadNumber : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadNumber, ReadsTheLeadingNumberOrFails) {
    const std::optional<double> got = fxparams::read_number(GetParam().text);
    const std::optional<double> want = GetParam().value;
    ASSERT_EQ(got.has_value(), want.has_value()) << '"' << GetParam().text << '"';
    if (!want) return;
    if (std::isnan(*want)) {
        EXPECT_TRUE(std::isnan(*got));
    } else {
        EXPECT_EQ(*got, *want) << '"' << GetParam().text << '"';
        EXPECT_EQ(std::signbit(*got), std::signbit(*want)) << '"' << GetParam().text << '"';
    }
}

const std::string manyZeros(400, '0');
const std::string hugeMantissa = "1" + manyZeros;        // 1e400
const std::string tinyFraction = "0." + manyZeros + "1"; // 1e-401

INSTANTIATE_TEST_SUITE_P(
    Numbers, ReadNumber,
    ::testing::Values(ReadCase{"5", 5.0}, ReadCase{"5 ms", 5.0}, ReadCase{"  -2.5e1xyz", -25.0},
                      ReadCase{" \t\n\v\f\r1", 1.0}, ReadCase{"+.5", 0.5}, ReadCase{"1.", 1.0},
                      ReadCase{"00012", 12.0}, ReadCase{"-0", -0.0}, ReadCase{"1,5", 1.0},
                      // An exponent without digits is not part of the number.
                      ReadCase{"1e", 1.0}, ReadCase{"1.5e+", 1.5}, ReadCase{"2E-1", 0.2},
                      ReadCase{"1e308", 1e308},
                      ReadCase{"4.9e-324", std::numeric_limits<double>::denorm_min()},
                      // Hexadecimal floats, and "0x" without a mantissa read as the 0 before it.
                      ReadCase{"0x1.8p1", 3.0}, ReadCase{"0X1P-2", 0.25}, ReadCase{"-0x10", -16.0},
                      ReadCase{"0x.8", 0.5}, ReadCase{"0x1p", 1.0}, ReadCase{"0x", 0.0},
                      ReadCase{"0xg", 0.0}, ReadCase{"0x-1", 0.0}, ReadCase{"0xinf", 0.0},
                      // Infinities and NaNs in the C library's spellings.
                      ReadCase{"inf", inf}, ReadCase{"-Infinity", -inf}, ReadCase{"infinit", inf},
                      ReadCase{"nan", nan}, ReadCase{"NaN(123)x", nan}, ReadCase{"-nan(", nan},
                      // Too small for a double: zero of the number's sign.
                      ReadCase{"1e-400", 0.0}, ReadCase{"-1e-400", -0.0},
                      ReadCase{"0x1p-1080", 0.0}, ReadCase{"1e-99999999999999999999", 0.0},
                      ReadCase{tinyFraction.c_str(), 0.0}));

INSTANTIATE_TEST_SUITE_P(
    Failures, ReadNumber,
    ::testing::Values(ReadCase{"", {}}, ReadCase{"   ", {}}, ReadCase{"abc", {}},
                      ReadCase{"x5", {}}, ReadCase{"+", {}}, ReadCase{"-", {}}, ReadCase{"+-5", {}},
                      ReadCase{"--5", {}}, ReadCase{"- 5", {}}, ReadCase{".", {}},
                      ReadCase{".e1", {}}, ReadCase{"e5", {}},
                      // Too large for a double.
                      ReadCase{"1e400", {}}, ReadCase{"-1e400", {}},
                      ReadCase{"1.7976931348623159e308", {}}, ReadCase{"0x1p2000", {}},
                      ReadCase{"1e99999999999999999999", {}}, ReadCase{hugeMantissa.c_str(), {}}));

// --- param_data ---------------------------------------------------------------

TEST(ParamData, CollectsTheParameterTableBypassFirst) {
    fxparams::param_data data;
    fxops::nothing graph;
    define_effect(data, graph);

    using fxparams::param_role;
    struct Row {
        const char* name;
        const char* units;
        const char* shortName;
        double def;
        param_role role;
        int steps;
    };
    // The stored parameters, then Detect and its reports (never saved).
    const Row rows[] = {{"Bypass", "", "Bypass", 0.0, param_role::stored, 0},
                        {"Offset", "ms", "Offset", 0.5, param_role::stored, 0},
                        {"Fine Offset", "ms", "Fine", 0.5, param_role::stored, 0},
                        {"Gain", "", "Gain", 1.0, param_role::stored, 0},
                        {"Detect", "", "Detect", 0.0, param_role::trigger, 1},
                        {"Detected Offset", "ms", "Found", 0.5, param_role::report, 0},
                        {"Detected Samples", "smp", "Samples", 0.5, param_role::report, 0},
                        {"Detected Polarity", "", "Polarity", 0.0, param_role::report, 1},
                        {"Match", "", "Match", 0.0, param_role::report, 0},
                        {"Detect State", "", "State", 0.0, param_role::report, 11},
                        {"Listening", "%", "Listen", 0.0, param_role::report, 0}};
    ASSERT_EQ(data.entries.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(data.entries[i].name.name, rows[i].name);
        EXPECT_EQ(data.entries[i].name.units, rows[i].units);
        EXPECT_EQ(data.entries[i].name.short_name, rows[i].shortName);
        EXPECT_EQ(data.entries[i].default_normalized, rows[i].def);
        EXPECT_EQ(data.entries[i].role, rows[i].role);
        EXPECT_EQ(data.entries[i].steps, rows[i].steps);
    }
}

// Defaults outside the range: param_data keeps them as computed, param_str
// answers like fxparams::nothing.
TEST(ParamVisitors, DataKeepsUnlimitedDefaultsAndStrAnswersLimited) {
    fxparams::param_data data;
    fxparams::param_str str;

    EXPECT_EQ(data.time({"T", "s", "T"}, -1.0, 1.0, 5.0), 3.0);
    EXPECT_EQ(str.time({"T", "s", "T"}, -1.0, 1.0, 5.0), 1.0);
    EXPECT_EQ(data.bi({"B", "", "B"}, -3.0), -1.0);
    EXPECT_EQ(str.bi({"B", "", "B"}, -3.0), -1.0);
    EXPECT_EQ(data.amount({"A", "", "A"}, 1.5), 1.5);
    EXPECT_EQ(str.amount({"A", "", "A"}, 1.5), 1.0);
    EXPECT_EQ(data.bypass(), 0.0);
    EXPECT_EQ(str.bypass(), 0.0);

    ASSERT_EQ(data.entries.size(), 4u);
    EXPECT_EQ(data.entries[1].default_normalized, 3.0);
    EXPECT_EQ(data.entries[2].default_normalized, -1.0);
    EXPECT_EQ(data.entries[3].default_normalized, 1.5);
    EXPECT_EQ(str.to_text.size(), 4u);
    EXPECT_EQ(str.from_text.size(), 4u);
    // The amount kind, which the effect does not use: two decimals, limited to [0, 1].
    EXPECT_EQ(str.to_text[3](0.125), "0.12");
    EXPECT_EQ(str.from_text[3]("-3"), 0.0);
    EXPECT_EQ(str.from_text[3]("0.25"), 0.25);
}

// --- param_str over the effect ------------------------------------------------

class EffectText : public ::testing::Test {
protected:
    EffectText() {
        fxops::nothing graph;
        define_effect(str, graph);
    }
    fxparams::param_str str;
};

struct ToTextCase {
    int id;
    double value;
    const char* text;
};

class ValueToText : public EffectText, public ::testing::WithParamInterface<ToTextCase> {};

TEST_P(ValueToText, ShowsTheParameterInItsUnits) {
    EXPECT_EQ(str.to_text.at(GetParam().id)(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ValueToText,
    ::testing::Values(ToTextCase{offsetId, 0.0, "-10.0"}, ToTextCase{offsetId, 1.0, "10.0"},
                      ToTextCase{offsetId, 0.25, "-5.0"}, ToTextCase{offsetId, 0.5, "0.0"},
                      // The default after a save and reload.
                      ToTextCase{offsetId, 0.4999999998835847, "-0.0"},
                      ToTextCase{fineId, 0.75, "0.5"}, ToTextCase{fineId, 0.5, "0.0"},
                      ToTextCase{gainId, 0.0, "-1.00"}, ToTextCase{gainId, 0.5, "0.00"},
                      ToTextCase{gainId, 0.75, "0.50"}, ToTextCase{gainId, 1.0, "1.00"},
                      // 2 x 0.5625 - 1 = 0.125 exactly: a tie, to the even digit.
                      ToTextCase{gainId, 0.5625, "0.12"}, ToTextCase{gainId, 0.6875, "0.38"},
                      ToTextCase{gainId, nan, "nan"}, ToTextCase{offsetId, inf, "inf"},
                      ToTextCase{bypassId, 0.0, "off"}, ToTextCase{bypassId, 0.5, "off"},
                      ToTextCase{bypassId, 0.5000001, "on"}, ToTextCase{bypassId, 1.0, "on"},
                      ToTextCase{bypassId, nan, "on"}));

struct FromTextCase {
    int id;
    const char* text;
    std::optional<double> value; // empty: refused
};

class TextToValue : public EffectText, public ::testing::WithParamInterface<FromTextCase> {};

TEST_P(TextToValue, ReadsTheNumberAndLimitsIt) {
    const std::optional<double> got = str.from_text.at(GetParam().id)(GetParam().text);
    ASSERT_EQ(got.has_value(), GetParam().value.has_value());
    if (got) {
        EXPECT_DOUBLE_EQ(*got, *GetParam().value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextToValue,
    ::testing::Values(FromTextCase{offsetId, "5", 0.75}, FromTextCase{offsetId, "5 ms", 0.75},
                      FromTextCase{offsetId, " +5", 0.75}, FromTextCase{offsetId, "0x5", 0.75},
                      FromTextCase{offsetId, "-20", 0.0}, FromTextCase{offsetId, "10", 1.0},
                      FromTextCase{offsetId, "0", 0.5}, FromTextCase{offsetId, "1e-400", 0.5},
                      FromTextCase{fineId, "10.4", 1.0}, FromTextCase{fineId, "0.5", 0.75},
                      FromTextCase{gainId, "0.5", 0.75}, FromTextCase{gainId, "2", 1.0},
                      FromTextCase{gainId, "-1", 0.0}, FromTextCase{gainId, "0x1.8p-1", 0.875},
                      // NaN is limited to 1, infinities to the ends.
                      FromTextCase{offsetId, "nan", 1.0}, FromTextCase{fineId, "NAN", 1.0},
                      FromTextCase{gainId, "nan", 1.0}, FromTextCase{gainId, "-inf", 0.0},
                      FromTextCase{offsetId, "inf", 1.0},
                      // Only the exact text "on" switches bypass on; it never refuses.
                      FromTextCase{bypassId, "on", 1.0}, FromTextCase{bypassId, "ON", 0.0},
                      FromTextCase{bypassId, "On", 0.0}, FromTextCase{bypassId, "true", 0.0},
                      FromTextCase{bypassId, "1", 0.0}, FromTextCase{bypassId, " on", 0.0},
                      FromTextCase{bypassId, "on ", 0.0}, FromTextCase{bypassId, "", 0.0},
                      // No number, or one beyond double's range: refused.
                      FromTextCase{offsetId, "abc", {}}, FromTextCase{gainId, "", {}},
                      FromTextCase{fineId, "ms", {}}, FromTextCase{offsetId, "1e400", {}},
                      FromTextCase{gainId, "-1e999", {}}));

// --- process locale -------------------------------------------------------------

// Hosts run with the user's locale, often one with a decimal comma.
class CommaLocale : public EffectText {
protected:
    void SetUp() override {
        saved = std::setlocale(LC_ALL, nullptr);
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
            if (std::setlocale(LC_ALL, name)) {
                std::locale::global(std::locale(name));
                return;
            }
        }
        FAIL() << "no locale with a decimal comma is installed; run scripts/install-deps";
    }
    void TearDown() override {
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, saved.c_str());
    }
    std::string saved;
};

TEST_F(CommaLocale, TextUsesAFullStopWhateverTheLocale) {
    // The locale really is in force: the C library now writes and reads commas.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.1f", 0.5);
    ASSERT_STREQ(printed, "0,5");
    ASSERT_EQ(std::strtod("0,5", nullptr), 0.5);

    EXPECT_EQ(fxparams::format_fixed(-1234.5678, 2), "-1234.57");
    EXPECT_EQ(str.to_text[fineId](0.75), "0.5");
    EXPECT_EQ(str.to_text[gainId](0.75), "0.50");
    EXPECT_EQ(fxparams::read_number("0.5"), 0.5);
    EXPECT_EQ(fxparams::read_number("0,5"), 0.0);
    EXPECT_EQ(fxparams::read_number("0x1.8p1"), 3.0);
    EXPECT_DOUBLE_EQ(*str.from_text[gainId]("0.5"), 0.75);
}

} // namespace
