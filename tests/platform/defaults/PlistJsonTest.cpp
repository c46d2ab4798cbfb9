// The JSON form of property-list values: every kind reads back as the kind it was written, and
// text from an edited file that is not JSON, or nests without end, is refused with a reason.
#include "platform/defaults/PlistJson.h"

#include <gtest/gtest.h>

using platform::PlistValue;

namespace
{

// Holds the values most easily changed by a round trip: an integer beyond 32 bits, a double
// without a fraction, text that looks like a number, an empty array, and a string that needs
// escapes and UTF-8.
PlistValue EveryKind()
{
    return PlistValue(PlistValue::Dictionary{
        {"bool", PlistValue(true)},
        {"int", PlistValue(int64_t{-9000000000})},
        {"wholeDouble", PlistValue(5.0)},
        {"double", PlistValue(0.9)},
        {"string", PlistValue("Grüße \"quoted\"\n")},
        {"numberText", PlistValue("5")},
        {"array", PlistValue(PlistValue::Array{PlistValue(1), PlistValue(false),
                                               PlistValue(PlistValue::Array{})})},
        {"dictionary",
         PlistValue(PlistValue::Dictionary{{"ID", PlistValue(16)}, {"Enabled", PlistValue(true)}})},
    });
}

} // namespace

TEST(PlistJson, EveryKindRoundTripsWithItsKind)
{
    const PlistValue value = EveryKind();
    auto back = platform::ParsePlistJson(platform::WritePlistJson(value));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, value);
    // The kinds are asked for as well, so the test does not rest on how equality treats 5.0 beside
    // 5.
    EXPECT_TRUE(back->Find("wholeDouble")->IsDouble());
    EXPECT_TRUE(back->Find("int")->IsInteger());
    EXPECT_TRUE(back->Find("numberText")->IsString());
}

TEST(PlistJson, DoublesReadBackExactly)
{
    // Integers too large for 64 bits are doubles; those and awkward fractions survive a save.
    for (const char* text :
         {"11111111111111111111111", "0.30000000000000004", "2.2250738585072014e-308", "1e22"})
    {
        auto value = platform::ParsePlistJson(text);
        ASSERT_TRUE(value) << text;
        auto again = platform::ParsePlistJson(platform::WritePlistJson(*value));
        ASSERT_TRUE(again) << text;
        // Compared without tolerance: 0.30000000000000004 differs from 0.3 only in the last bit,
        // so a writer that rounds to fewer digits fails here.
        EXPECT_EQ(again->DoubleValue(), value->DoubleValue()) << text;
    }
}

TEST(PlistJson, BadTextIsRefusedWithAReason)
{
    // The less obvious ones are empty text, a lone surrogate escape in an unclosed string, and
    // 1e400, which is beyond the range of a double and must not turn into infinity.
    for (const char* text :
         {"", "{", "{\"a\":}", "[1,2", "{} trailing", "\"\\ud800", "{\"a\" 1}", "[1e400]"})
    {
        std::string error;
        EXPECT_FALSE(platform::ParsePlistJson(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(PlistJson, NestingBeyondTheLimitIsRefusedWithoutExhaustingTheStack)
{
    const int depth = 100000;
    // The brackets balance, so depth is the only thing wrong with this text.
    const std::string deep = std::string(depth, '[') + std::string(depth, ']');
    std::string error;
    EXPECT_FALSE(platform::ParsePlistJson(deep, &error));
    EXPECT_EQ(error, "nested too deeply");

    // Exactly the limit is still accepted, which fixes the bound as inclusive.
    const std::string allowed = std::string(platform::kMaxPlistJsonDepth, '[') +
                                std::string(platform::kMaxPlistJsonDepth, ']');
    EXPECT_TRUE(platform::ParsePlistJson(allowed));
}

TEST(PlistJson, NullReadsAsNothingAndUnwritableDoublesAsNull)
{
    auto value = platform::ParsePlistJson("{\"a\":null}");
    ASSERT_TRUE(value);
    // The key stays in the dictionary with a null value; it is not dropped.
    EXPECT_TRUE(value->Find("a")->IsNull());
    // 1.0 / 0.0 is infinity, for which JSON has no number.
    EXPECT_EQ(platform::WritePlistJson(PlistValue(PlistValue::Array{PlistValue(1.0 / 0.0)})),
              "[null]");
}

TEST(PlistValue, NumbersConvertAndOtherKindsReadAsZero)
{
    struct Case
    {
        PlistValue value;
        bool asBool;
        int64_t asInteger;
        double asDouble;
    };
    // The truth value is not taken from the integer: 0.5 is true though its integer is 0. 1e300
    // stops at INT64_MAX, NaN gives integer 0 yet counts as true, text is read up to the first
    // character that is not part of a number, and a filled array is still false and 0.
    const Case cases[] = {
        {PlistValue(true), true, 1, 1.0},
        {PlistValue(0.5), true, 0, 0.5},
        {PlistValue(int64_t{7}), true, 7, 7.0},
        {PlistValue("12abc"), true, 12, 12.0},
        {PlistValue(1e300), true, INT64_MAX, 1e300},
        {PlistValue(0.0 / 0.0), true, 0, 0.0 / 0.0},
        {PlistValue(PlistValue::Array{PlistValue(1)}), false, 0, 0.0},
        {PlistValue(), false, 0, 0.0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.value.BoolValue(), c.asBool) << platform::WritePlistJson(c.value);
        EXPECT_EQ(c.value.IntegerValue(), c.asInteger) << platform::WritePlistJson(c.value);
        // NaN is the one value unequal to itself, so its row skips a comparison that could never
        // hold.
        if (c.asDouble == c.asDouble)
        {
            EXPECT_EQ(c.value.DoubleValue(), c.asDouble) << platform::WritePlistJson(c.value);
        }
    }
}
