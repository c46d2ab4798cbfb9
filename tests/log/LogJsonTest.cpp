// The one-line JSON statistics record: compact text, key order, growth and refused calls.
#include "log/LogJson.h"

#include <gtest/gtest.h>

#include <string>

using Kestrune::LogJson;

namespace {

// Pairs come out in the order of the calls, with commas between them and no spaces, so the whole
// text can be compared literally.
TEST(LogJsonTest, EncoderRecordIsCompactWithKeysInWrittenOrder)
{
    LogJson json;
    ASSERT_TRUE(json.StartObject());
    EXPECT_TRUE(json.AddString("title", "audioenc"));
    EXPECT_TRUE(json.AddInt("codid", 1));
    EXPECT_TRUE(json.AddUInt("encbr", 25));
    EXPECT_TRUE(json.AddUInt("aveng", 35));
    ASSERT_TRUE(json.EndObject());
    EXPECT_STREQ(json.GetText(), R"({"title":"audioenc","codid":1,"encbr":25,"aveng":35})");
    // The log prints the record through the printable-object interface.
    Kestrune::IPrintableObject* printable = &json;
    // Both ways of reading the record must give the same text.
    EXPECT_STREQ(printable->ToString(), json.GetText());
}

// A single pair must bring no comma with it.
TEST(LogJsonTest, TitleOnlyRecord)
{
    LogJson json;
    json.StartObject();
    json.AddString("title", "audioenc");
    json.EndObject();
    EXPECT_STREQ(json.GetText(), R"({"title":"audioenc"})");
}

// INT32_MIN has no positive counterpart in 32 bits, so printing it by negating first would
// overflow. UINT32_MAX must not pass through a signed type, where it would show as -1.
TEST(LogJsonTest, NumbersAtTheirLimits)
{
    LogJson json;
    json.StartObject();
    json.AddInt("codid", -1);
    json.AddInt("min", INT32_MIN);
    json.AddUInt("max", UINT32_MAX);
    json.EndObject();
    EXPECT_STREQ(json.GetText(), R"({"codid":-1,"min":-2147483648,"max":4294967295})");
}

TEST(LogJsonTest, StringsAreEscaped)
{
    LogJson json;
    json.StartObject();
    json.AddString("k\"ey", "a\"b\\c\n\x01");
    json.EndObject();
    EXPECT_STREQ(json.GetText(), R"({"k\"ey":"a\"b\\c\n\u0001"})");
}

TEST(LogJsonTest, LongRecordGrowsTheBufferAndPrintsWhole)
{
    LogJson json;
    std::string expected = "{";
    json.StartObject();
    for (int i = 0; i < 40; ++i)
    {
        const std::string key = "key" + std::to_string(i);
        // Seven digits for each value make the record 631 characters long: 10 pairs of 14, 30
        // pairs of 15, 39 commas and 2 braces.
        ASSERT_TRUE(json.AddUInt(key.c_str(), 1000000u + i));
        expected += (i ? "," : "") + ("\"" + key + "\":" + std::to_string(1000000 + i));
    }
    json.EndObject();
    expected += "}";
    // Guards the test itself: a shorter record would not show the growth it is about.
    ASSERT_GT(expected.size(), 256u);
    EXPECT_EQ(std::string(json.GetText()), expected);
}

// Calls the writer cannot take are refused and leave the text as it was.
TEST(LogJsonTest, RefusedCallsWriteNothing)
{
    LogJson notOpened;
    EXPECT_FALSE(notOpened.AddInt("codid", 1));
    EXPECT_FALSE(notOpened.AddString("title", "x"));
    EXPECT_FALSE(notOpened.EndObject());
    // Before the first StartObject the text is an empty string, not null.
    EXPECT_STREQ(notOpened.GetText(), "");

    LogJson json;
    ASSERT_TRUE(json.StartObject());
    EXPECT_FALSE(json.StartObject());
    EXPECT_FALSE(json.AddString(nullptr, "x"));
    // The key is valid here, so the value has to be checked before any of the key is written.
    EXPECT_FALSE(json.AddString("title", nullptr));
    EXPECT_FALSE(json.AddUInt(nullptr, 1));
    // Had a refused call left a key or a comma behind, it would show before this pair in the final
    // text.
    EXPECT_TRUE(json.AddString("title", "audiodec"));
    ASSERT_TRUE(json.EndObject());
    // Once closed, the object takes neither a second end nor further pairs.
    EXPECT_FALSE(json.EndObject());
    EXPECT_FALSE(json.AddInt("late", 2));
    EXPECT_STREQ(json.GetText(), R"({"title":"audiodec"})");
}

} // namespace

namespace {

// Integer arrays, as the render's decode record carries its origin and draw rectangle.
TEST(LogJsonTest, IntegerArraysAreWrittenInPlace)
{
    LogJson json;
    ASSERT_TRUE(json.StartObject());
    const int32_t org[] = {0, -3};
    const int32_t rect[] = {0, 0, 1280, 720};
    EXPECT_TRUE(json.AddIntArray("VideoOrg", org, 2));
    // Null is accepted when the count is 0 and gives an empty array; with a count of 2 it is
    // refused.
    EXPECT_TRUE(json.AddIntArray("none", nullptr, 0));
    EXPECT_FALSE(json.AddIntArray("bad", nullptr, 2)) << "a count without values";
    EXPECT_FALSE(json.AddIntArray(nullptr, rect, 4));
    // Follows two refused calls, so the expected text also proves that they left no stray comma.
    EXPECT_TRUE(json.AddIntArray("DrawRect", rect, 4));
    ASSERT_TRUE(json.EndObject());
    EXPECT_STREQ(json.GetText(), R"({"VideoOrg":[0,-3],"none":[],"DrawRect":[0,0,1280,720]})");
}

} // namespace
