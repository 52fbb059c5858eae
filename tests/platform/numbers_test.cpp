/*
 * Pins down the number rules shared by rounding, parsing, formatting and tempo: halves go to the
 * even neighbour, and results that do not fit are either clamped or reported as nullopt, depending
 * on the function. Two parsers are contrasted: leadingNumber takes what it can from the front of a
 * text and ignores the user's decimal separator, while textToNumber needs the whole text to be a
 * number written with that separator. numberToText writes with the same separator, which a
 * DecimalSeparatorScope overrides for its lifetime.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "platform/Numbers.h"

using namespace platform;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The int version never fails: values too large either way clamp to the limits of int, and NaN
// becomes 0.
TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    const struct {
        double in;
        int out;
    } cases[] = {{0.5, 0},   {1.5, 2},   {2.5, 2},   {3.5, 4},   {-0.5, 0},         {-1.5, -2},
                 {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {-2.5001, -3}, {62.5, 62}, {37.5, 38},
                 {1e300, std::numeric_limits<int>::max()}, {-kInf, std::numeric_limits<int>::min()}};
    for (const auto& c : cases) EXPECT_EQ(roundHalfEven(c.in), c.out) << c.in;
    EXPECT_EQ(roundHalfEven(std::nan("")), 0);
    // Beyond 2^52 every double is whole and stays as it is.
    EXPECT_EQ(roundHalfEvenValue(4503599627370497.0), 4503599627370497.0);
}

// The range check has to follow the rounding. 32767.5 is below 32768 but rounds up to it and is
// refused, while -32768.5 lies outside the range yet rounds to -32768 and is accepted.
TEST(RoundHalfEven, SixteenAndThirtyTwoBitLimitsAreCheckedAfterRounding) {
    EXPECT_EQ(toInt16(32767.4), 32767);
    EXPECT_EQ(toInt16(32767.5), std::nullopt);  // rounds to 32768
    EXPECT_EQ(toInt16(-32768.5), -32768);       // rounds to the even -32768
    EXPECT_EQ(toInt16(-32769), std::nullopt);
    EXPECT_EQ(toInt16(9e9), std::nullopt);
    EXPECT_EQ(toInt16(std::nan("")), std::nullopt);
    EXPECT_EQ(toInt16(kInf), std::nullopt);
    EXPECT_EQ(toInt32(2147483647.4), 2147483647);
    EXPECT_EQ(toInt32(2147483647.5), std::nullopt);
    EXPECT_EQ(toInt32(-2147483648.5), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(toInt32(-2147483649.0), std::nullopt);
}

// Spaces, tabs and line feeds are skipped even between digits, so "1 2\t3\n4" is 1234, but a
// carriage return ends the number. An exponent without digits is dropped, leaving 1 for "1e". &H
// and &O read hexadecimal and octal, though a sign before them gives 0. Text with no number gives
// 0, not an error.
TEST(LeadingNumber, ReadsTheLeadingNumberAndStopsWhereItCannotGoOn) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"120", 120},          {" 96 ", 96},        {"97.5x", 97.5},      {"", 0},
        {"abc", 0},            {"-12", -12},        {"+7", 7},            {"- 5", -5},
        {"1 2\t3\n4", 1234},   {"12\r34", 12},      {"1.2.3", 1.2},       {".5", 0.5},
        {"5.", 5},             {".", 0},            {"-", 0},             {"--5", 0},
        {"1e3", 1000},         {"1E3", 1000},       {"2.5e-1", 0.25},     {"1E+2", 100},
        {"9e9", 9e9},          {"1e", 1},           {"1e+", 1},           {"1ex", 1},
        {"1d2", 1},            {"1 e 2", 100},      {"5]", 5},            {"100", 100},
        {"&H1F", 31},          {"&hff", 255},       {"&HFFFF", 65535},    {"&O17", 15},
        {"&o8", 0},            {"&H", 0},           {"&HG", 0},           {"&X1", 0},
        {"-&H10", 0},          {"& H10", 16},       {"0x10", 0},          {"-0", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(leadingNumber(c.text), c.value) << '"' << c.text << '"';
    // -0.0 compares equal to 0, so the table cannot tell them apart; only the sign bit shows that
    // the minus was dropped.
    EXPECT_FALSE(std::signbit(leadingNumber("-0")));
}

TEST(LeadingNumber, IgnoresTheLocaleAndSaturatesOutOfRange) {
    // A comma is set to show that it has no effect: "97,5" still stops at the comma and gives 97.
    DecimalSeparatorScope comma(",");
    EXPECT_EQ(leadingNumber("97.5"), 97.5);
    EXPECT_EQ(leadingNumber("97,5"), 97);
    EXPECT_EQ(leadingNumber("1e400"), kInf);
    EXPECT_EQ(leadingNumber("-1e400"), -kInf);
    EXPECT_EQ(leadingNumber("1e-400"), 0);
    // A zero mantissa stays 0 whatever the exponent, even one too large for 64 bits; with a
    // mantissa of 1, the same kind of exponent gives infinity.
    EXPECT_EQ(leadingNumber("0e99999999999999999999"), 0);
    EXPECT_EQ(leadingNumber("1e99999999999999999999"), kInf);
    EXPECT_EQ(leadingNumber("0.0001e4"), 1);
    // Four hundred leading zeros add nothing to the magnitude, so a long digit string alone must
    // not be taken for an overflow.
    EXPECT_EQ(leadingNumber(std::string(400, '0') + "1e-1"), 0.1);
}

TEST(TextToNumber, TakesNumbersWrittenWithTheUsersSeparator) {
    EXPECT_EQ(textToNumber("120"), 120);
    EXPECT_EQ(textToNumber("  120.5\t"), 120.5);
    EXPECT_EQ(textToNumber("-3"), -3);
    EXPECT_EQ(textToNumber("+.5"), 0.5);
    EXPECT_EQ(textToNumber("5."), 5);
    EXPECT_EQ(textToNumber("1E+16"), 1e16);
    EXPECT_EQ(textToNumber("1.5e-20"), 1.5e-20);
    // Too small is accepted as 0, but too large, as in "1e400" below, is refused.
    EXPECT_EQ(textToNumber("1e-400"), 0);
    // Much of what leadingNumber would read in part is refused here: trailing text, inner spaces,
    // &H and unfinished exponents all give nullopt. The words for infinity and NaN are refused
    // too, so those outputs of numberToText do not read back.
    for (const char* bad : {"", " ", "abc", "1 2", "12a", "1,5", "1.2.3", ".", "-", "1e", "1e+", "&H10", "1e400",
                            "Infinity", "NaN", "- 1"})
        EXPECT_EQ(textToNumber(bad), std::nullopt) << '"' << bad << '"';

    DecimalSeparatorScope comma(",");
    EXPECT_EQ(textToNumber("120,5"), 120.5);
    // With a comma set, the dot is no longer a separator, nor is it skipped as digit grouping.
    EXPECT_EQ(textToNumber("120.5"), std::nullopt);
    EXPECT_EQ(textToNumber("1,5E+2"), 150);
}

// Values are rounded to 15 significant digits before the notation is chosen, so 0.1 + 0.2 gives
// "0.3" and 999999999999999.9 becomes "1E+15". In these cases, magnitudes from 1e-15 up to but not
// including 1e15 are written out in full, and other finite nonzero ones get an exponent. Negative
// zero loses its sign.
TEST(NumberToText, WritesTheToolkitsStandardText) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {120, "120"},
        {97.5, "97.5"},
        {120.5, "120.5"},
        {-3, "-3"},
        {0, "0"},
        {-0.0, "0"},
        {0.5, "0.5"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {0.1 + 0.2, "0.3"},
        {100, "100"},
        {123456789012345, "123456789012345"},
        {999999999999999, "999999999999999"},
        {999999999999999.9, "1E+15"},  // rounds to 15 digits first
        {1e15, "1E+15"},
        {1e16, "1E+16"},
        {-1.5e20, "-1.5E+20"},
        {123456789012345678.0, "1.23456789012346E+17"},
        {1e300, "1E+300"},
        {1e-15, "0.000000000000001"},
        {1.5e-15, "0.0000000000000015"},
        {9.99e-16, "9.99E-16"},
        {1.5e-20, "1.5E-20"},
        {1e-300, "1E-300"},
        {0.0001, "0.0001"},
        {kInf, "Infinity"},
        {-kInf, "-Infinity"},
    };
    for (const auto& c : cases) EXPECT_EQ(numberToText(c.value), c.text) << c.value;
    EXPECT_EQ(numberToText(std::nan("")), "NaN");
}

TEST(NumberToText, UsesTheUsersSeparatorAndReadsBack) {
    DecimalSeparatorScope comma(",");
    EXPECT_EQ(numberToText(120.5), "120,5");
    EXPECT_EQ(numberToText(1.5e-20), "1,5E-20");
    EXPECT_EQ(numberToText(120), "120");
    // Texts are compared, not doubles: 1.0 / 3 is cut to 15 digits, so what is read back is a
    // slightly different number that must still be written the same way.
    for (double v : {120.5, 97.25, 0.001, 1e16, -2.5e-18, 1.0 / 3})
        EXPECT_EQ(numberToText(*textToNumber(numberToText(v))), numberToText(v)) << v;
}

TEST(DecimalSeparator, SetOneWinsAndScopesRestore) {
    EXPECT_EQ(decimalSeparator(), ".");  // the C locale of a test
    {
        DecimalSeparatorScope comma(",");
        EXPECT_EQ(decimalSeparator(), ",");
        {
            // Scopes nest, and each one must put back the separator it found rather than the
            // locale's, so the comma returns when this one ends.
            DecimalSeparatorScope stop(".");
            EXPECT_EQ(decimalSeparator(), ".");
        }
        EXPECT_EQ(decimalSeparator(), ",");
    }
    EXPECT_EQ(decimalSeparator(), ".");
}

TEST(DecimalSeparator, ComesFromTheEnvironmentsLocale) {
    const char* saved = std::setlocale(LC_NUMERIC, nullptr);
    // Copied into a string because a later setlocale call may overwrite the buffer the returned
    // pointer refers to.
    const std::string restore = saved ? saved : "C";
    bool found = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "pt_BR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name)) {
            found = true;
            break;
        }
    // Skipping here needs no restore, since a setlocale call that fails leaves the locale
    // unchanged.
    if (!found) GTEST_SKIP() << "no locale with a decimal comma is installed";
    EXPECT_EQ(decimalSeparator(), ",");
    EXPECT_EQ(numberToText(120.5), "120,5");
    EXPECT_EQ(textToNumber("120,5"), 120.5);
    std::setlocale(LC_NUMERIC, restore.c_str());
}

// The interval in milliseconds is 60000 / (tempo * 2^resolution), rounded half to even. For 120 at
// 3 that is 62.5, giving 62; for 100 at 4 it is 37.5, giving 38.
TEST(StepInterval, FollowsTheRuleOverTheDialsRange) {
    const struct {
        double tempo;
        int resolution;
        std::int32_t interval;
    } cases[] = {
        {40, 0, 1500}, {120, 2, 125}, {120, 3, 62}, {100, 4, 38}, {64, 0, 938}, {45, 2, 333}, {240, 4, 16},
        {60, 4, 62},   {90, 2, 167},  {120.5, 2, 124}, {300, 2, 50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stepInterval(c.tempo, c.resolution), c.interval) << c.tempo << " at " << c.resolution;

    // Twelve pairs of the dials' range land on a half, which the rounding decides.
    int halves = 0;
    for (int tempo = 40; tempo <= 240; ++tempo)
        for (int res = 0; res <= 4; ++res) {
            const double q = 60000.0 / (tempo * std::pow(2.0, res));
            // The exact comparison holds because a quotient ending in .5 is represented exactly at
            // this size; 64 at 0, for example, gives 937.5 and must become 938.
            if (q - std::floor(q) == 0.5) {
                ++halves;
                EXPECT_EQ(*stepInterval(tempo, res) % 2, 0) << tempo << " at " << res;
            }
        }
    // Without this count the parity check could pass by never meeting a half.
    EXPECT_EQ(halves, 12);
}

TEST(StepInterval, GivesNothingWhereTheRuleHasNoInterval) {
    EXPECT_EQ(stepInterval(0, 2), std::nullopt);
    EXPECT_EQ(stepInterval(-120, 2), std::nullopt);
    EXPECT_EQ(stepInterval(std::nan(""), 2), std::nullopt);
    EXPECT_EQ(stepInterval(1e-10, 0), std::nullopt);  // 6e14 ms does not fit 32 bits
    // The largest interval that fits: this tempo brings the quotient back to the 32-bit maximum.
    EXPECT_EQ(stepInterval(60000.0 / 2147483647.0, 0), 2147483647);
    // A huge or infinite tempo gives a real interval of 0, not nullopt, so callers have to tell
    // the two apart.
    EXPECT_EQ(stepInterval(1e300, 4), 0);
    EXPECT_EQ(stepInterval(kInf, 0), 0);
}

}  // namespace
