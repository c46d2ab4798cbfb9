/*
 * Checks Base64 encoding and decoding against known pairs, round trips and exact buffer sizes. Two
 * helpers run the codec on a buffer of a chosen capacity and turn a negative result into
 * "<error>", so tests can tell a lack of room from an empty result. Too little room is an error,
 * while malformed text decodes to zero bytes.
 */
#include "wnetwork/proxy/base64.h"

#include <gtest/gtest.h>

#include <string>

using WNET_NETWORK::CBase64;

namespace {

// The capacity is passed on as given, so a test can set it one byte short. The result is cut to
// the returned count, which includes no terminator.
std::string Encode(const std::string& in, int capacity = 4096)
{
    std::string out(static_cast<size_t>(capacity), '\0');
    const int n = CBase64().Encode(reinterpret_cast<const unsigned char*>(in.data()),
                                   static_cast<int>(in.size()), out.data(), capacity);
    return n < 0 ? "<error>" : out.substr(0, static_cast<size_t>(n));
}

// Decoded bytes, or "<error>" for a negative result.
std::string Decode(const std::string& in, int capacity = 4096)
{
    std::string out(static_cast<size_t>(capacity), '\0');
    const int n = CBase64().Decode(in.data(), static_cast<int>(in.size()),
                                   reinterpret_cast<unsigned char*>(out.data()), capacity);
    return n < 0 ? "<error>" : out.substr(0, static_cast<size_t>(n));
}

struct Vector
{
    const char* plain;
    const char* encoded;
};

// RFC 4648, section 10.
const Vector kRfc4648[] = {
    {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
};

} // namespace

TEST(Base64, EncodesAndDecodesTheRfc4648Vectors)
{
    for (const auto& v : kRfc4648)
    {
        EXPECT_EQ(Encode(v.plain), v.encoded) << v.plain;
        EXPECT_EQ(Decode(v.encoded), v.plain) << v.encoded;
    }
}

TEST(Base64, RoundTripsEveryByteValueAtEveryTailLength)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    // A step of 37 leaves remainder 1 when divided by 3, so the lengths 1, 38, 75 and so on pass
    // through tails of one, two and no bytes in turn.
    for (size_t n = 1; n <= all.size(); n += 37)
    {
        const std::string part = all.substr(all.size() - n);
        const std::string text = Encode(part);
        EXPECT_EQ(static_cast<int>(text.size()), CBase64::GetEncodedLength(static_cast<int>(n)));
        EXPECT_EQ(Decode(text), part) << n;
    }
    // These two bytes split into the six-bit values 62, 63 and 60, which reach the last two
    // characters of the alphabet.
    EXPECT_EQ(Encode("\xfb\xff"), "+/8=");
}

TEST(Base64, PadsTheLastGroupByItsLength)
{
    EXPECT_EQ(Encode("a"), "YQ==");
    EXPECT_EQ(Encode("ab"), "YWI=");
    EXPECT_EQ(Encode("abc"), "YWJj");
}

TEST(Base64, EncodedLengthIsFourPerStartedGroup)
{
    const int cases[][2] = {{0, 0}, {1, 4},    {2, 4},    {3, 4},
                            {4, 8}, {75, 100}, {76, 104}, {2048, 2732}};
    for (const auto& c : cases)
        EXPECT_EQ(CBase64::GetEncodedLength(c[0]), c[1]) << c[0];
}

TEST(Base64, EncodeNeedsRoomForTheWholeText)
{
    const std::string input(75, 'x');
    // 75 bytes are 25 groups and need exactly 100 characters, with no extra room for a NUL.
    EXPECT_EQ(Encode(input, 100).size(), 100u);
    EXPECT_EQ(Encode(input, 99), "<error>");
    EXPECT_EQ(Encode("", 0), "");
    char out[4];
    // A negative input length yields 0, not an error.
    EXPECT_EQ(CBase64().Encode(reinterpret_cast<const unsigned char*>("abc"), -1, out, 4), 0);
}

TEST(Base64, DecodeNeedsThreeQuartersOfTheTextAsRoom)
{
    EXPECT_EQ(Decode("Zm9vYmFy", 6), "foobar");
    EXPECT_EQ(Decode("Zm9vYmFy", 5), "<error>");
    // The room is reckoned from the whole text, padding included.
    EXPECT_EQ(Decode("Zg==", 3), "f");
    EXPECT_EQ(Decode("Zg==", 2), "<error>");
    // 683 * 3 / 4 rounds down to 512, which just fits; the 170 complete groups give 510 bytes and
    // the three characters left over are dropped. One more character needs 513.
    EXPECT_EQ(Decode(std::string(683, 'A'), 512).size(), 510u);
    EXPECT_EQ(Decode(std::string(684, 'A'), 512), "<error>");
}

TEST(Base64, DecodesCompleteGroupsOnly)
{
    EXPECT_EQ(Decode("YWJj").size(), 3u);
    EXPECT_EQ(Decode("YQ=="), "a");
    EXPECT_EQ(Decode("YWJjYW"), "abc");
}

// The expected result is empty and not "<error>", so the codec answers 0 here. Valid groups next
// to the fault yield nothing either, and line breaks are not skipped.
TEST(Base64, RefusesTextThatIsNotBase64)
{
    const char* bad[] = {"YW*j", "Y===", "====", "YQ==YWJj", "Y=Jj", "YW\r\nJj"};
    for (const char* text : bad)
        EXPECT_EQ(Decode(text), "") << text;
}
