/*
 * Runs text conversions in both directions: UTF-8 bytes and wide strings into QString, QString
 * back into bytes, and lists of both kinds. Two case tables each feed one parameterized test,
 * which hands a prepared target to the converter and compares what it holds afterwards; the plain
 * tests take null targets, a round trip and the lists. What matters throughout is the difference
 * between an empty QString and a null one: an empty target is filled, a null one is refused.
 */
#include "bridge/converters/TextConverters.h"
#include "bridge/objects/ValueObject.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

struct Utf8Case
{
    // Becomes the suffix of the test name through the lambda below, so it must be unique in its
    // table and made of letters and digits.
    const char* name;
    std::string bytes;
    QString before; // the target's text before the call
    QString after;  // its text after; the result is true for every non-null target
    // GoogleTest finds this through the argument's type and prints the case name in place of the
    // struct's raw bytes.
    friend void PrintTo(const Utf8Case& c, std::ostream* out) { *out << c.name; }
};

class Utf8ToTextTest : public testing::TestWithParam<Utf8Case>
{
};

// The s suffix keeps what follows an embedded zero: "ab\0cd"s holds five bytes, where the plain
// literal would end after "ab".
const Utf8Case kUtf8Cases[] = {
    {"StopsAtTheFirstZeroByte", "ab\0cd"s, NewText(), "ab"},
    {"EmptyCoreTextKeepsTheTarget", "", "kept", "kept"},
    {"ZeroFirstKeepsTheTarget", "\0ab"s, "kept", "kept"},
    {"ReplacesText", "new", "old", "new"},
    {"Cjk", "\xe4\xbc\x9a\xe8\xae\xae", NewText(), QString::fromUtf8("\xe4\xbc\x9a\xe8\xae\xae")},
    {"EmojiOutsideTheBmp", "\xf0\x9f\x98\x80", NewText(), QString::fromUtf8("\xf0\x9f\x98\x80")},
    {"ByteOrderMarkIsKept", "\xef\xbb\xbf" "a", NewText(), QString(QChar(0xFEFF)) + 'a'},
    {"LoneContinuationByte", "a\x80z", "kept", "kept"},
    {"OverlongSlash", "\xc0\xaf", "kept", "kept"},
    {"EncodedSurrogate", "\xed\xa0\x80", "kept", "kept"},
    {"PastTheLastCodePoint", "\xf4\x90\x80\x80", "kept", "kept"},
    {"SequenceCutShort", "ab\xe4\xb8", "kept", "kept"},
    {"InvalidBeforeZeroCounts", "\xff\0ok"s, "kept", "kept"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Utf8ToTextTest, testing::ValuesIn(kUtf8Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(Utf8ToTextTest, FillsOnlyWithNonEmptyValidText)
{
    QString target = GetParam().before;
    // True even in the rows that keep the old text, so the result says nothing about bad input;
    // only the text comparison shows it.
    EXPECT_TRUE(CPPTOOC_String(GetParam().bytes, &target));
    EXPECT_EQ(target, GetParam().after);
    EXPECT_FALSE(target.isNull());
}

struct WideCase
{
    const char* name;
    std::wstring wide;
    // Unlike the byte converter, this one answers false when empty or invalid input left the
    // target alone.
    bool result;
    QString after; // the target held "kept" before
    friend void PrintTo(const WideCase& c, std::ostream* out) { *out << c.name; }
};

class WideToTextTest : public testing::TestWithParam<WideCase>
{
};

// One wchar_t holds a whole code point here: with a 16-bit wchar_t, 0x1F600 would be cut to 0xF600
// and the emoji row would compare another character.
const WideCase kWideCases[] = {
    {"Ascii", L"ab", true, "ab"},
    {"Cjk", std::wstring{wchar_t(0x4F1A), wchar_t(0x8BAE)}, true, QString::fromUtf8("\xe4\xbc\x9a\xe8\xae\xae")},
    {"EmojiOutsideTheBmp", std::wstring{wchar_t(0x1F600)}, true, QString::fromUtf8("\xf0\x9f\x98\x80")},
    {"EmptyKeepsTheTarget", L"", false, "kept"},
    {"HighSurrogate", std::wstring{L'a', wchar_t(0xD800)}, false, "kept"},
    {"LowSurrogate", std::wstring{wchar_t(0xDFFF)}, false, "kept"},
    {"PastTheLastCodePoint", std::wstring{wchar_t(0x110000)}, false, "kept"},
    {"NegativeCharacter", std::wstring{wchar_t(-1)}, false, "kept"},
};

INSTANTIATE_TEST_SUITE_P(Cases, WideToTextTest, testing::ValuesIn(kWideCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(WideToTextTest, FillsOnlyWithNonEmptyValidText)
{
    QString target = "kept";
    EXPECT_EQ(CPPTOOC_WString(GetParam().wide, &target), GetParam().result);
    EXPECT_EQ(target, GetParam().after);
}

// A default-constructed QString is null and is refused just like a null pointer, which is why
// targets elsewhere start from NewText() or a literal.
TEST(TextConverters, NullTargetsStayNullAndAnswerFalse)
{
    QString nullText;
    EXPECT_FALSE(CPPTOOC_String("text", &nullText));
    EXPECT_TRUE(nullText.isNull());
    EXPECT_FALSE(CPPTOOC_String("text", nullptr));
    EXPECT_FALSE(CPPTOOC_WString(L"text", &nullText));
    EXPECT_TRUE(nullText.isNull());
    EXPECT_FALSE(CPPTOOC_WString(L"text", nullptr));
    EXPECT_FALSE(CPPTOOC_StringList({"a"}, nullptr));
    EXPECT_FALSE(OCTOCPP_StringList({"a"}, nullptr));
    EXPECT_FALSE(OCTOCPP_String("a", nullptr));
}

TEST(TextConverters, TextToBytesTakesTheWholeTextAndNeverReadsANullOne)
{
    std::string bytes = "old";
    EXPECT_TRUE(OCTOCPP_String(NewText(), &bytes));
    EXPECT_EQ(bytes, "");

    // An empty text has just cleared the bytes; a null one leaves them alone and answers false.
    bytes = "old";
    EXPECT_FALSE(OCTOCPP_String(QString(), &bytes));
    EXPECT_EQ(bytes, "old");

    const std::string mixed = "\xe4\xbc\x9a \xf0\x9f\x98\x80 x";
    EXPECT_TRUE(OCTOCPP_String(QString::fromUtf8(mixed), &bytes));
    EXPECT_EQ(bytes, mixed);

    QString back = NewText();
    EXPECT_TRUE(CPPTOOC_String(bytes, &back));
    EXPECT_EQ(back, QString::fromUtf8(mixed));
}

TEST(TextConverters, BytesListReplacesTheTextsInOrderKeepingEmptyOnes)
{
    // Four old texts against three new ones: overwriting by position without shrinking would leave
    // "w" behind.
    QStringList texts{"x", "y", "z", "w"};
    EXPECT_TRUE(CPPTOOC_StringList({"one", "", "\xe4\xb8\x89"}, &texts));
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0], "one");
    EXPECT_TRUE(texts[1].isEmpty());
    EXPECT_FALSE(texts[1].isNull());
    EXPECT_EQ(texts[2], QString::fromUtf8("\xe4\xb8\x89"));

    // An empty list does clear the target, although an empty single text keeps it.
    EXPECT_TRUE(CPPTOOC_StringList({}, &texts));
    EXPECT_TRUE(texts.isEmpty());
}

TEST(TextConverters, TextListAppendsAfterWhatTheListHolds)
{
    // The opposite of CPPTOOC_StringList, which replaces: a caller who wants just the new texts
    // must pass an empty list.
    std::list<std::string> bytes{"first"};
    EXPECT_TRUE(OCTOCPP_StringList({"a", NewText(), QString::fromUtf8("\xf0\x9f\x98\x80")}, &bytes));
    EXPECT_EQ(bytes, (std::list<std::string>{"first", "a", "", "\xf0\x9f\x98\x80"}));
}

} // namespace
