/*
 * Pins how GUIDs are read from text and written to it. A table of texts goes through OCTOCPP_Guid,
 * each time with a target preset to kUnchanged, so a refused text must also leave the target
 * alone. Separate tests cover CPPTOOC_Guid appending to existing text, null texts and targets, and
 * random GUIDs that are written and read back.
 */
#include "bridge/converters/GuidConverters.h"
#include "bridge/objects/ValueObject.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

namespace {

GUID MakeGuid(uint32_t d1, uint16_t d2, uint16_t d3, std::array<uint8_t, 8> d4)
{
    GUID guid{d1, d2, d3, {}};
    std::copy(d4.begin(), d4.end(), guid.Data4);
    return guid;
}

// Each field and byte has its own value, so a swapped field or byte order shows in a comparison.
// It stands above the table because the table copies it during initialisation, which runs in order
// of definition.
const GUID kOneToEleven = MakeGuid(1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11});
const GUID kUnchanged = MakeGuid(0xAAAAAAAA, 0xBBBB, 0xCCCC, {0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD});

struct GuidTextCase
{
    const char* name;
    const char* text;
    bool result;
    GUID guid; // after the call; kUnchanged when the text is refused
    // GoogleTest finds this by argument lookup and prints the case's name instead of the struct's
    // raw bytes.
    friend void PrintTo(const GuidTextCase& c, std::ostream* out) { *out << c.name; }
};

class GuidTextTest : public testing::TestWithParam<GuidTextCase>
{
};

// The first three groups may be short or long: "12345" keeps its low 16 bits, 0x2345. The fourth
// and fifth need at least 4 and 12 characters, read in pairs. A pair stops at a non-hex character,
// so "0g05" gives 0 and 5, while a group that starts with one gives 0.
const GuidTextCase kGuidTextCases[] = {
    {"LowerCase", "00000001-0002-0003-0405-060708090a0b", true, kOneToEleven},
    {"UpperCase", "00000001-0002-0003-0405-060708090A0B", true, kOneToEleven},
    {"ShortGroups", "1-2-3-0405-060708090a0b", true, kOneToEleven},
    {"SixthGroupIgnored", "1-2-3-0a0b-0c0d0e0f1011-ff", true, MakeGuid(1, 2, 3, {10, 11, 12, 13, 14, 15, 16, 17})},
    {"BracesGiveZeroFirstValue", "{00000001-0002-0003-0405-060708090a0b}", true, MakeGuid(0, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11})},
    {"LongGroupsCutToTheirFields", "1ffffffff-12345-3-0405-060708090a0bcc", true, MakeGuid(0xFFFFFFFF, 0x2345, 3, {4, 5, 6, 7, 8, 9, 10, 11})},
    {"NonHexEndsAPiece", "1z-2-3-0g05-0607080x0a0b", true, MakeGuid(1, 2, 3, {0, 5, 6, 7, 8, 0, 10, 11})},
    {"NoSign", "+1-2-3-0405-060708090a0b", true, MakeGuid(0, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11})},
    {"NoWhiteSpace", " 1-2-3-0405-060708090a0b", true, MakeGuid(0, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11})},
    {"NoHexPrefix", "0x1-2-3-0405-060708090a0b", true, MakeGuid(0, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11})},
    {"TooManyDigitsSaturate", "123456789abcdef0123-2-3-0405-060708090a0b", true, MakeGuid(0xFFFFFFFF, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11})},
    {"FullWidthDigitIsNoDigit", "\xef\xbc\x91-2-3-0405-060708090a0b", true, MakeGuid(0, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11})},
    {"FourGroups", "a-b-c-d", false, kUnchanged},
    {"ShortFourthGroup", "1-2-3-0a-0c0d0e0f1011", false, kUnchanged},
    {"ShortFifthGroup", "1-2-3-0405-060708090a", false, kUnchanged},
    {"Empty", "", false, kUnchanged},
};

// The case name becomes part of the test's name, so it must be unique and hold no spaces or
// hyphens.
INSTANTIATE_TEST_SUITE_P(Cases, GuidTextTest, testing::ValuesIn(kGuidTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(GuidTextTest, Parses)
{
    GUID guid = kUnchanged;
    EXPECT_EQ(OCTOCPP_Guid(QString::fromUtf8(GetParam().text), &guid), GetParam().result);
    EXPECT_EQ(guid, GetParam().guid);
}

TEST(GuidConverters, TextIsAppendedInLowerCase)
{
    // Starts with a character so that replacing the text would fail where appending passes.
    QString text = "x";
    EXPECT_TRUE(CPPTOOC_Guid(kOneToEleven, &text));
    EXPECT_EQ(text, "x00000001-0002-0003-0405-060708090a0b");
}

TEST(GuidConverters, NullTextsAndTargets)
{
    QString nullText;
    EXPECT_TRUE(CPPTOOC_Guid(kOneToEleven, &nullText));
    EXPECT_TRUE(nullText.isNull());
    EXPECT_TRUE(CPPTOOC_Guid(kOneToEleven, nullptr));

    GUID guid = kUnchanged;
    EXPECT_FALSE(OCTOCPP_Guid(QString(), &guid));
    EXPECT_EQ(guid, kUnchanged);
    EXPECT_FALSE(OCTOCPP_Guid("00000001-0002-0003-0405-060708090a0b", nullptr));
}

TEST(GuidConverters, TextReadsBackToTheSameGuid)
{
    // The fixed seed repeats the same 200 GUIDs on each run.
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i)
    {
        GUID guid{static_cast<uint32_t>(random()), static_cast<uint16_t>(random()), static_cast<uint16_t>(random()), {}};
        for (uint8_t& b : guid.Data4)
            b = static_cast<uint8_t>(random());
        // A null QString would stay null, as the test above shows, so the text has to come from
        // NewText. The 36 characters are 32 digits and 4 hyphens.
        QString text = NewText();
        CPPTOOC_Guid(guid, &text);
        ASSERT_EQ(text.size(), 36);
        GUID back = kUnchanged;
        ASSERT_TRUE(OCTOCPP_Guid(text, &back));
        EXPECT_EQ(back, guid) << text.toStdString();
    }
}

} // namespace
