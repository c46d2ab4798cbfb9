/*
 * Drives a CConfigCenter through its plain, conditional and counter stores, and checks the number
 * scanners behind the typed reads against regular expressions. The conditional tests hand the
 * centre a TableInquiry, store values under property lists, then swap the table's answers to steer
 * which list LocalGet picks. Read turns either lookup into a string, while ExpectTypedReads puts
 * one table row through the bool, integer and float getters. Tests that need a centre build their
 * own, so no stored value or counter passes from one test to the next.
 */
#include "framework/ConfigCenter.h"
#include "framework/ConfigValueText.h"
#include "CaptureLogMgr.h"
#include "CountingOuter.h"

#include <gtest/gtest.h>

// libstdc++ 12's <regex> trips a false maybe-uninitialized warning inside std::function; the
// regex here is only the reference the scanners are checked against.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <atomic>
#include <cmath>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A property inquiry answering from a table, counting the questions.
class TableInquiry : public IGetClientProperty
{
public:
    // On entry length holds the buffer's capacity; on a hit it becomes the text length without the
    // terminator. An unknown name returns false and leaves buffer and length alone.
    bool GetPropertyValue(const char* name, char* buffer, uint32_t* length) override
    {
        // Counted before the lookup, so a question without an answer counts too.
        ++asked[name];
        // Uses find because operator[] would add an empty entry, and the next question for that
        // name would then be answered.
        auto found = values.find(name);
        if (found == values.end())
            return false;
        std::snprintf(buffer, *length, "%s", found->second.c_str());
        *length = static_cast<uint32_t>(found->second.size());
        return true;
    }

    // Tests assign a whole new map between reads, which changes the answers without setting the
    // inquiry again.
    std::map<std::string, std::string> values;
    // Running totals per name; nothing resets them, so a test compares sums over all its reads.
    std::map<std::string, int> asked;
};

std::string Read(CConfigCenter& centre, const char* key, bool local, bool* ok = nullptr)
{
    char buffer[256] = {};
    // The capacity includes the terminator, so 255 characters is the longest value a plain read
    // can return here.
    uint32_t length = sizeof(buffer);
    const bool got = local ? centre.LocalGet(key, buffer, &length) : centre.Get(key, buffer, &length);
    if (ok)
        *ok = got;
    return got ? std::string(buffer) : std::string("<none>");
}

// One row of the typed-read table; nullopt-like "fails" is encoded by the has* flags.
struct TypedCase
{
    const char* text;
    // When a has flag is false, the value beside it is filler: ExpectTypedReads then checks that
    // the output kept its starting value.
    bool hasBool;
    bool boolValue;
    bool hasInt;
    int64_t intValue;
    bool hasFloat;
    double floatValue;
};

// The rows fix the grammar. A bool is "true" or "false" in any letter case with no spaces around
// it, and "1" is not a bool. Numbers take no plus sign, exponent or extra leading zero, and a
// decimal point needs digits on both sides. Integer text also reads as a float, but "12.5" fails
// as an integer.
const TypedCase kTypedCases[] = {
    {"true", true, true, false, 0, false, 0},
    {"False", true, false, false, 0, false, 0},
    {"tRuE", true, true, false, 0, false, 0},
    {" TRUE", false, false, false, 0, false, 0},
    {"TRUE ", false, false, false, 0, false, 0},
    {"1", false, false, true, 1, true, 1.0},
    {"0", false, false, true, 0, true, 0.0},
    {"-0", false, false, true, 0, true, -0.0},
    {"-42", false, false, true, -42, true, -42.0},
    {"007", false, false, false, 0, false, 0},
    {"+5", false, false, false, 0, false, 0},
    {"12.5", false, false, false, 0, true, 12.5},
    {"-0.25", false, false, false, 0, true, -0.25},
    {".5", false, false, false, 0, false, 0},
    {"5.", false, false, false, 0, false, 0},
    {"1e3", false, false, false, 0, false, 0},
    {"00.5", false, false, false, 0, false, 0},
    {"-", false, false, false, 0, false, 0},
    {"1.2.3", false, false, false, 0, false, 0},
    {"", false, false, false, 0, false, 0},
    {"9223372036854775807", false, false, true, INT64_MAX, true, 9223372036854775807.0},
    {"-9223372036854775808", false, false, true, INT64_MIN, true, -9223372036854775808.0},
    // Out of the 64-bit range: refused rather than clamped to a wrong limit.
    {"9223372036854775808", false, false, false, 0, true, 9223372036854775808.0},
};

void ExpectTypedReads(CConfigCenter& centre, const char* key, const TypedCase& c, bool local)
{
    SCOPED_TRACE(std::string("value '") + c.text + (local ? "' conditional" : "' plain"));
    // Starting values that show whether a failed read wrote its output. No row expects 77 or 7.5,
    // and b starts as true so that a failing GetBool which cleared it to false would be noticed.
    bool b = true;
    int64_t i = 77;
    double f = 7.5;
    const bool gotBool = local ? centre.LocalGetBool(key, &b) : centre.GetBool(key, &b);
    const bool gotInt = local ? centre.LocalGetInt(key, &i) : centre.GetInt(key, &i);
    const bool gotFloat = local ? centre.LocalGetFloat(key, &f) : centre.GetFloat(key, &f);
    EXPECT_EQ(gotBool, c.hasBool);
    EXPECT_EQ(b, c.hasBool ? c.boolValue : true);
    EXPECT_EQ(gotInt, c.hasInt);
    EXPECT_EQ(i, c.hasInt ? c.intValue : 77);
    EXPECT_EQ(gotFloat, c.hasFloat);
    // Exact comparison works because 12.5 and -0.25 have exact binary forms. The literals ending
    // in 807 and 808 both round to 2^63, so those two positive rows expect the same double.
    EXPECT_EQ(f, c.hasFloat ? c.floatValue : 7.5);
    if (c.hasFloat)
    {
        // -0.0 == 0.0 holds, so the comparison above cannot see a lost minus sign; the "-0" row
        // needs this check.
        EXPECT_EQ(std::signbit(f), std::signbit(c.floatValue));
    }
}

} // namespace

// "hello" takes six bytes with its terminator: a capacity of 5 is refused, 6 is accepted, and the
// length reported back is 5.
TEST(ConfigCenterPlain, GetReportsLengthAndNeedsRoomForTerminator)
{
    CConfigCenter centre(nullptr);
    ASSERT_TRUE(centre.Set("avcore.name", "hello"));
    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    // Smaller than the real array on purpose: the centre must go by the capacity it is told.
    uint32_t length = 5;
    EXPECT_FALSE(centre.Get("avcore.name", buffer, &length));
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(buffer[0], 'x') << "a value that does not fit leaves the buffer untouched";
    length = 6;
    EXPECT_TRUE(centre.Get("avcore.name", buffer, &length));
    EXPECT_EQ(length, 5u);
    EXPECT_STREQ(buffer, "hello");

    // The successful read left length at 5, so it is raised again; otherwise the calls below could
    // fail for lack of room instead of for their bad arguments.
    length = 6;
    EXPECT_FALSE(centre.Get("absent", buffer, &length));
    EXPECT_FALSE(centre.Get(nullptr, buffer, &length));
    EXPECT_FALSE(centre.Get("avcore.name", nullptr, &length));
    EXPECT_FALSE(centre.Get("avcore.name", buffer, nullptr));
}

TEST(ConfigCenterPlain, SetReplacesRemoveAndClearEmpty)
{
    CConfigCenter centre(nullptr);
    // Set reports success even for a null key or value, unlike LocalSet, which returns false for
    // them.
    EXPECT_TRUE(centre.Set(nullptr, "v"));
    EXPECT_TRUE(centre.Set("k", nullptr));
    EXPECT_EQ(centre.GetCount(), 0u) << "null key or value stores nothing";

    centre.Set("a", "1");
    centre.Set("a", "2");
    centre.Set("b", "3");
    // Three calls leave two entries because the second "a" overwrote the first.
    EXPECT_EQ(centre.GetCount(), 2u);
    EXPECT_EQ(Read(centre, "a", false), "2");
    EXPECT_TRUE(centre.Remove("a"));
    EXPECT_FALSE(centre.Remove("a"));
    EXPECT_EQ(centre.GetCount(), 1u);
    EXPECT_TRUE(centre.Clear());
    EXPECT_EQ(centre.GetCount(), 0u);
    EXPECT_EQ(Read(centre, "b", false), "<none>");
}

TEST(ConfigCenterPlain, KeysAreCaseSensitive)
{
    CConfigCenter centre(nullptr);
    centre.Set("Key", "upper");
    centre.Set("key", "lower");
    EXPECT_EQ(Read(centre, "Key", false), "upper");
    EXPECT_EQ(Read(centre, "key", false), "lower");
}

TEST(ConfigCenterTyped, PlainAndConditionalReadsCheckTheWholeText)
{
    for (const TypedCase& c : kTypedCases)
    {
        // A fresh centre per row, so a value left by the previous row cannot answer for this one.
        CConfigCenter centre(nullptr);
        centre.Set("k", c.text);
        ExpectTypedReads(centre, "k", c, false);
        // The centre's own inquiry answers nothing, so the default is what LocalGet finds.
        ASSERT_TRUE(centre.LocalSet("k", nullptr, 0, c.text));
        ExpectTypedReads(centre, "k", c, true);
    }
}

TEST(ConfigCenterTyped, MissingKeyOrNullOutputFails)
{
    CConfigCenter centre(nullptr);
    centre.Set("k", "1");
    centre.LocalSet("k", nullptr, 0, "1");
    int64_t i = 5;
    EXPECT_FALSE(centre.GetInt("absent", &i));
    EXPECT_FALSE(centre.GetInt(nullptr, &i));
    EXPECT_FALSE(centre.GetInt("k", nullptr));
    EXPECT_FALSE(centre.LocalGetInt("absent", &i));
    EXPECT_FALSE(centre.LocalGetInt("k", nullptr));
    bool b = false;
    EXPECT_FALSE(centre.GetBool("k", nullptr));
    EXPECT_FALSE(centre.LocalGetBool(nullptr, &b));
    // One check covers the failed integer reads above: none of them may have touched i.
    EXPECT_EQ(i, 5);
}

// The hand-written scanners must accept exactly what the ECMAScript patterns accept.
TEST(ConfigValueText, ScannersAgreeWithThePatterns)
{
    // The pattern judges only the shape, not the 64-bit range, so the two can be compared only on
    // short texts.
    const std::regex integer("^-?([1-9]\\d*|0)$");
    const std::regex decimal("^-?([1-9]\\d*\\.\\d+|0\\.\\d+|[1-9]\\d*|0)$");
    // Mostly digits, so that many texts are valid, plus characters such as 'e', '+' and space that
    // the patterns must refuse.
    const char alphabet[] = "-0123456789.e+ x";
    // The fixed seed gives the same texts on each run, so a disagreement can be reproduced.
    std::mt19937 random(12345);
    for (int n = 0; n < 20000; ++n)
    {
        std::string text;
        // Zero to six characters: the empty text is covered, and no integer comes near the 64-bit
        // limits.
        const int length = static_cast<int>(random() % 7);
        // sizeof counts the array's terminator; without the -1 a zero byte could enter the text,
        // and c_str() would end earlier than the string the regex sees.
        for (int k = 0; k < length; ++k)
            text += alphabet[random() % (sizeof(alphabet) - 1)];
        int64_t i;
        double f;
        ASSERT_EQ(FRAMEWORKSDK::ParseConfigInt(text.c_str(), &i), std::regex_match(text, integer))
            << "'" << text << "'";
        ASSERT_EQ(FRAMEWORKSDK::ParseConfigFloat(text.c_str(), &f), std::regex_match(text, decimal))
            << "'" << text << "'";
    }
}

// Matching in libstdc++'s std::regex recurses along the text, so inputs of this length could
// exhaust the stack there; the scanners must take them in their stride.
TEST(ConfigValueText, VeryLongValuesAreScannedWithoutRecursion)
{
    std::string decimal = "0." + std::string(200000, '5');
    double f = 0;
    EXPECT_TRUE(FRAMEWORKSDK::ParseConfigFloat(decimal.c_str(), &f));
    EXPECT_NEAR(f, 0.5555, 1e-3);
    // The shape is valid but the number is far beyond 64 bits, so the parse must fail on range and
    // leave i at 3.
    std::string integer = "1" + std::string(200000, '0');
    int64_t i = 3;
    EXPECT_FALSE(FRAMEWORKSDK::ParseConfigInt(integer.c_str(), &i));
    EXPECT_EQ(i, 3);
    // The bad character comes last, so the scanner has to pass 200000 good digits before it can
    // refuse.
    std::string broken = std::string(200000, '1') + "x";
    EXPECT_FALSE(FRAMEWORKSDK::ParseConfigFloat(broken.c_str(), &f));
}

// Trace lines name what is set and read, never the values: a value may be a secret.
TEST(ConfigCenterLocal, TraceLinesShowNamesNotValues)
{
    frametest::CaptureLogMgr log;
    CConfigCenter centre(nullptr);
    TableInquiry inquiry;
    centre.SetPropInquiryInterface(&inquiry);
    const CONFIG_CONDITION a[] = {{"vendor", "acme-device"}};
    ASSERT_TRUE(centre.LocalSet("proxy.password", a, 1, "hunter2-secret"));
    inquiry.values = {{"vendor", "acme-device"}};
    EXPECT_EQ(Read(centre, "proxy.password", true), "hunter2-secret");
    // Shows that trace lines were really captured; with an empty log the two zero counts below
    // would pass without proving anything.
    EXPECT_GT(log.Count("proxy.password"), 0u);
    EXPECT_EQ(log.Count("hunter2-secret"), 0u);
    EXPECT_EQ(log.Count("acme-device"), 0u);
}

TEST(ConfigCenterLocal, LongerPropertyListsWinAndDefaultComesLast)
{
    CConfigCenter centre(nullptr);
    TableInquiry inquiry;
    centre.SetPropInquiryInterface(&inquiry);
    const CONFIG_CONDITION a[] = {{"A", "1"}};
    const CONFIG_CONDITION ab[] = {{"A", "1"}, {"B", "2"}};
    ASSERT_TRUE(centre.LocalSet("key", a, 1, "from-A"));
    ASSERT_TRUE(centre.LocalSet("key", ab, 2, "from-AB"));
    ASSERT_TRUE(centre.LocalSet("key", nullptr, 0, "default"));

    inquiry.values = {{"A", "1"}, {"B", "2"}};
    EXPECT_EQ(Read(centre, "key", true), "from-AB");
    // The (A, B) list now fails on B, so the search falls back to the shorter list, whose only
    // condition still holds.
    inquiry.values = {{"A", "1"}, {"B", "9"}};
    EXPECT_EQ(Read(centre, "key", true), "from-A");
    // B still matches, but no list consists of B alone, and both stored lists need A to be "1".
    inquiry.values = {{"A", "0"}, {"B", "2"}};
    EXPECT_EQ(Read(centre, "key", true), "default");
    inquiry.values = {};
    EXPECT_EQ(Read(centre, "key", true), "default") << "unanswered properties skip their lists";
    // The count is of keys, not of lists: three values under "key" count once.
    EXPECT_EQ(centre.LocalGetCount(), 1u);
}

// Both conditions name the same property with different values. They must be kept side by side:
// the second LocalSet may not replace the first.
TEST(ConfigCenterLocal, AlternativesUnderOneListFollowTheCurrentAnswer)
{
    CConfigCenter centre(nullptr);
    TableInquiry inquiry;
    centre.SetPropInquiryInterface(&inquiry);
    const CONFIG_CONDITION intel[] = {{"gpu", "intel"}};
    const CONFIG_CONDITION nvidia[] = {{"gpu", "nvidia"}};
    centre.LocalSet("avcore.video.gpu.enc.num", intel, 1, "2");
    centre.LocalSet("avcore.video.gpu.enc.num", nvidia, 1, "4");

    int64_t n = 0;
    inquiry.values = {{"gpu", "nvidia"}};
    ASSERT_TRUE(centre.LocalGetInt("avcore.video.gpu.enc.num", &n));
    EXPECT_EQ(n, 4);
    inquiry.values = {{"gpu", "intel"}};
    ASSERT_TRUE(centre.LocalGetInt("avcore.video.gpu.enc.num", &n));
    EXPECT_EQ(n, 2);
    inquiry.values = {{"gpu", "amd"}};
    EXPECT_FALSE(centre.LocalGetInt("avcore.video.gpu.enc.num", &n));
    // The miss for "amd" leaves n at the 2 from the previous read.
    EXPECT_EQ(n, 2);
}

TEST(ConfigCenterLocal, ListOrderMattersAndEachListMatchesItsOwnText)
{
    CConfigCenter centre(nullptr);
    TableInquiry inquiry;
    centre.SetPropInquiryInterface(&inquiry);
    const CONFIG_CONDITION ab[] = {{"A", "1"}, {"B", "2"}};
    const CONFIG_CONDITION ba[] = {{"B", "2"}, {"A", "1"}};
    centre.LocalSet("k", ba, 2, "from-BA");
    inquiry.values = {{"A", "1"}, {"B", "2"}};
    // Checked while (B, A) is the only list, to show that it matches by itself before the rival
    // list is added.
    EXPECT_EQ(Read(centre, "k", true), "from-BA");
    // Now both lists match and are equally long. The property names decide, not the order of
    // insertion, since (B, A) was stored first and still loses.
    centre.LocalSet("k", ab, 2, "from-AB");
    EXPECT_EQ(Read(centre, "k", true), "from-AB") << "(A, B) sorts before (B, A)";
}

TEST(ConfigCenterLocal, InquiryIsAskedAfreshForEveryList)
{
    CConfigCenter centre(nullptr);
    TableInquiry inquiry;
    centre.SetPropInquiryInterface(&inquiry);
    const CONFIG_CONDITION ab[] = {{"A", "1"}, {"B", "2"}};
    const CONFIG_CONDITION a[] = {{"A", "1"}};
    centre.LocalSet("k", ab, 2, "x");
    centre.LocalSet("k", a, 1, "y");
    inquiry.values = {{"A", "1"}, {"B", "0"}};
    EXPECT_EQ(Read(centre, "k", true), "y");
    // One read asks for A twice: the (A, B) list matches on A and fails on B, then the (A) list
    // asks for A again. The second read brings the total to 4.
    EXPECT_EQ(inquiry.asked["A"], 2);
    EXPECT_EQ(Read(centre, "k", true), "y");
    EXPECT_EQ(inquiry.asked["A"], 4) << "answers are not kept between calls";
}

TEST(ConfigCenterLocal, FirstMatchTooLargeEndsTheSearch)
{
    CConfigCenter centre(nullptr);
    TableInquiry inquiry;
    inquiry.values = {{"A", "1"}};
    centre.SetPropInquiryInterface(&inquiry);
    const CONFIG_CONDITION a[] = {{"A", "1"}};
    centre.LocalSet("k", a, 1, "a-long-value");
    // This default would fit the eight-byte buffer, so a search that went on after the oversized
    // match would wrongly succeed.
    centre.LocalSet("k", nullptr, 0, "s");
    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    uint32_t length = sizeof(buffer);
    EXPECT_FALSE(centre.LocalGet("k", buffer, &length));
    // After this failure length holds the size of the refused text, 12 characters without the
    // terminator.
    EXPECT_EQ(length, 12u);
    EXPECT_EQ(buffer[0], 'x');
}

TEST(ConfigCenterLocal, OwnInquiryGivesDefaultsOnlyAndNullInquiryNothing)
{
    CConfigCenter centre(nullptr);
    IGetClientProperty* inquiry = nullptr;
    // A new centre already has an inquiry of its own; asked directly, it returns false and leaves
    // the probe buffer and its length unchanged.
    ASSERT_TRUE(centre.GetPropInquiryInterface(&inquiry));
    ASSERT_NE(inquiry, nullptr);
    char probe[4] = "abc";
    uint32_t probeLength = 4;
    EXPECT_FALSE(inquiry->GetPropertyValue("A", probe, &probeLength));
    EXPECT_STREQ(probe, "abc");
    EXPECT_EQ(probeLength, 4u);

    const CONFIG_CONDITION a[] = {{"A", "1"}};
    centre.LocalSet("k", a, 1, "conditional");
    EXPECT_EQ(Read(centre, "k", true), "<none>");
    centre.LocalSet("k", nullptr, 0, "first");
    centre.LocalSet("k", nullptr, 0, "default");
    EXPECT_EQ(Read(centre, "k", true), "default") << "a later default replaces the earlier";

    // Null is accepted and handed back as null. Without an inquiry even the default is not found,
    // although it has no condition to ask about.
    EXPECT_TRUE(centre.SetPropInquiryInterface(nullptr));
    EXPECT_EQ(Read(centre, "k", true), "<none>");
    EXPECT_TRUE(centre.GetPropInquiryInterface(&inquiry));
    EXPECT_EQ(inquiry, nullptr);
    EXPECT_FALSE(centre.GetPropInquiryInterface(nullptr));
}

TEST(ConfigCenterLocal, BadArgumentsStoreNothing)
{
    CConfigCenter centre(nullptr);
    const CONFIG_CONDITION nullName[] = {{nullptr, "1"}};
    const CONFIG_CONDITION nullValue[] = {{"A", nullptr}};
    EXPECT_FALSE(centre.LocalSet(nullptr, nullptr, 0, "v"));
    EXPECT_FALSE(centre.LocalSet("k", nullptr, 0, nullptr));
    // A null list is valid only with a count of 0, which is how a default is stored.
    EXPECT_FALSE(centre.LocalSet("k", nullptr, 1, "v"));
    EXPECT_FALSE(centre.LocalSet("k", nullName, 1, "v"));
    EXPECT_FALSE(centre.LocalSet("k", nullValue, 1, "v"));
    EXPECT_FALSE(centre.LocalSet("k", nullValue, -1, "v"));
    EXPECT_EQ(centre.LocalGetCount(), 0u);
}

// An inquiry that fills the whole buffer without a terminator must not be read past its end.
TEST(ConfigCenterLocal, UnterminatedAnswerIsNotOverRead)
{
    struct Flooding : IGetClientProperty
    {
        bool GetPropertyValue(const char*, char* buffer, uint32_t* length) override
        {
            // Fills the buffer to its last byte and leaves length unchanged, so the answer is
            // exactly as long as the buffer and has no terminator.
            std::memset(buffer, 'z', *length);
            return true;
        }
    } flooding;
    CConfigCenter centre(nullptr);
    centre.SetPropInquiryInterface(&flooding);
    const CONFIG_CONDITION a[] = {{"A", "z"}};
    centre.LocalSet("k", a, 1, "v");
    // The answer begins with "z" but is longer, so a match here would mean that only a prefix was
    // compared.
    EXPECT_EQ(Read(centre, "k", true), "<none>");
    // A condition exactly as long as the centre's answer buffer; it matches only if all of the
    // unterminated answer is compared and nothing beyond it.
    const std::string full(CConfigCenter::kValueBufferSize, 'z');
    const CONFIG_CONDITION all[] = {{"A", full.c_str()}};
    centre.LocalSet("k", all, 1, "matched");
    EXPECT_EQ(Read(centre, "k", true), "matched");
}

TEST(ConfigCenterLocal, RemoveAndClear)
{
    CConfigCenter centre(nullptr);
    EXPECT_FALSE(centre.LocalRemove("never"));
    centre.LocalSet("a", nullptr, 0, "1");
    centre.LocalSet("b", nullptr, 0, "2");
    EXPECT_EQ(centre.LocalGetCount(), 2u);
    EXPECT_TRUE(centre.LocalRemove("a"));
    // Removing a key again returns false, so the result tells whether something was there.
    EXPECT_FALSE(centre.LocalRemove("a"));
    EXPECT_EQ(Read(centre, "a", true), "<none>");
    EXPECT_TRUE(centre.LocalClear());
    EXPECT_EQ(centre.LocalGetCount(), 0u);
    EXPECT_EQ(Read(centre, "b", true), "<none>");
}

TEST(ConfigCenterStores, PlainConditionalAndCounterAreSeparate)
{
    CConfigCenter centre(nullptr);
    centre.Set("k", "plain");
    centre.LocalSet("k", nullptr, 0, "local");
    // The same key is used in all three stores; the counter starts at 0 and must ignore the text
    // "plain".
    EXPECT_EQ(centre.Increase("k", 3), 3);
    EXPECT_EQ(Read(centre, "k", false), "plain");
    EXPECT_EQ(Read(centre, "k", true), "local");
    centre.Clear();
    centre.LocalClear();
    // Adding 0 is how these tests read a counter without changing it.
    EXPECT_EQ(centre.Increase("k", 0), 3) << "counters are never removed";
}

TEST(ConfigCenterCounters, IncreaseAndDecrease)
{
    CConfigCenter centre(nullptr);
    EXPECT_EQ(centre.Increase("up", 5), 5);
    // A key first seen by Decrease also starts at 0, hence -5.
    EXPECT_EQ(centre.Decrease("down", 5), -5);
    EXPECT_EQ(centre.Increase("up", 0), 5);
    EXPECT_EQ(centre.Decrease("up", 2), 3);
    // A null key yields 0, the same result as a counter that stands at zero.
    EXPECT_EQ(centre.Increase(nullptr, 5), 0);
    EXPECT_EQ(centre.Decrease(nullptr, 5), 0);
}

TEST(ConfigCenterCounters, SaturateInsteadOfWrapping)
{
    CConfigCenter centre(nullptr);
    EXPECT_EQ(centre.Increase("k", INT64_MAX), INT64_MAX);
    EXPECT_EQ(centre.Increase("k", 1), INT64_MAX);
    // 0 - INT64_MIN would be 2^63, one more than INT64_MAX. Negating the step and adding it would
    // overflow before any clamping, so Decrease needs its own range check.
    EXPECT_EQ(centre.Decrease("n", INT64_MIN), INT64_MAX);
    EXPECT_EQ(centre.Decrease("m", 1), -1);
    // -1 - INT64_MAX is exactly INT64_MIN, so this result sits on the limit without being clamped.
    EXPECT_EQ(centre.Decrease("m", INT64_MAX), INT64_MIN);
}

TEST(ConfigCenterCounters, ConcurrentUseCountsEveryStep)
{
    CConfigCenter centre(nullptr);
    // Atomic because the worker threads share it.
    std::atomic<int> overLimit{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int n = 0; n < 2000; ++n)
            {
                // Each thread holds at most one unit, so four threads can never see more than 4.
                // This relies on Increase returning the total from its own step, not from a later
                // read.
                if (centre.Increase("avcore.video.gpu.enc.num", 1) > 4)
                    ++overLimit;
                centre.Decrease("avcore.video.gpu.enc.num", 1);
            }
        });
    // The threads use centre and overLimit by reference, so they must finish before the totals are
    // read and the locals go away.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(centre.Increase("avcore.video.gpu.enc.num", 0), 0);
    EXPECT_EQ(overLimit.load(), 0) << "four users can never hold more than four";
}

TEST(ConfigCenterComponent, HandsOutConfigCentreThroughTheOwner)
{
    // Declared before the centre so that it outlives it; its count starts at 0.
    CountingOuter outer;
    CConfigCenter centre(&outer);
    void* out = nullptr;
    ASSERT_EQ(centre.NonDelegatingQueryInterface(IID_IConfigCenter, &out), S_OK);
    EXPECT_EQ(out, static_cast<IConfigCenter*>(&centre));
    EXPECT_EQ(outer.refs, 1u) << "the reference goes to the outer object";
    // Releasing through the interface must lower the outer object's count, which shows that both
    // halves of the pair are forwarded.
    static_cast<IConfigCenter*>(out)->Release();
    EXPECT_EQ(outer.refs, 0u);
    EXPECT_EQ(centre.NonDelegatingQueryInterface(IID_IConfigCenter, nullptr), E_POINTER);
    // {11111111-...}: no such interface; IGetClientProperty has no identifier to ask for.
    const IID other = {0x11111111, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    // Starts non-null so that the check below proves the failed query cleared it.
    out = &outer;
    EXPECT_EQ(centre.NonDelegatingQueryInterface(other, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}
