// The codec's payload form: the plain/zlib threshold, the size limits, every way a received
// payload can be bad, header-less deflate data and the parse of the command element.
#include "FakeSessionManager.h"

#include "confproto/ConfMsgCodec.h"
#include "confproto/ConfXmlMsg.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

using conftest::FakeSessionManager;

namespace {

// Puts a payload together from its leading flag byte, given as the head, and the data behind it.
std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> head, const std::vector<uint8_t>& tail = {})
{
    std::vector<uint8_t> out(head);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

std::string Compressible(size_t n)
{
    // Repeats a 19-character element and cuts the last copy to size: for 256, fourteen copies make
    // 266 characters, and ten are dropped. The cut can fall inside an element, so the result is
    // for packing and not for parsing.
    std::string text;
    while (text.size() < n)
        text += "<User val=\"12345\"/>";
    text.resize(n);
    return text;
}

std::string Incompressible(size_t n)
{
    // The fixed seed gives the same bytes in every run. They may include zeros, so the text has to
    // travel by its length and not by a terminator.
    std::mt19937 random(7);
    std::string text(n, '\0');
    for (char& c : text)
        c = static_cast<char>(random() & 0xFF);
    return text;
}

std::vector<uint8_t> ZlibOf(const std::string& text)
{
    // Goes in as the room available and comes back as the length used, hence the resize after the
    // call.
    uLongf size = compressBound(text.size());
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size()), Z_OK);
    out.resize(size);
    return out;
}

// Deflate data with the Adler-32 of the text behind it, but no zlib header in front.
std::vector<uint8_t> HeaderlessOf(const std::string& text, uint32_t adlerDelta = 0)
{
    std::vector<uint8_t> z = ZlibOf(text);
    // Drops the two header bytes that zlib puts in front of the deflate data.
    std::vector<uint8_t> out(z.begin() + 2, z.end());
    // The inner call gives Adler-32's starting value. A delta other than zero makes the checksum
    // wrong while the deflate data stays intact.
    const uint32_t adler = static_cast<uint32_t>(
                               adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(text.data()),
                                       static_cast<uInt>(text.size()))) +
                           adlerDelta;
    // The checksum is stored with its highest byte first: i = 0 shifts by 24 and i = 3 by 0. With
    // a zero delta this rewrites the bytes zlib had already put there.
    for (int i = 0; i < 4; ++i)
        out[out.size() - 4 + i] = static_cast<uint8_t>(adler >> (24 - 8 * i));
    return out;
}

class CodecTest : public ::testing::Test
{
protected:
    // Copies the text out at once, so no test depends on the codec's pointer after a later call.
    bool Unpack(const std::vector<uint8_t>& payload, std::string* text = nullptr)
    {
        const char* out = nullptr;
        uint32_t length = 0;
        if (!codec.UnpackMsg(payload.data(), static_cast<uint32_t>(payload.size()), &out, &length))
            return false;
        // The terminator lies just past the reported length and is not counted in it, which lets
        // the text be used as a C string.
        EXPECT_EQ(out[length], '\0');
        if (text)
            text->assign(out, length);
        return true;
    }
    // A refusal comes back as an empty vector, which no packed text can be, since a payload has at
    // least its flag byte.
    std::vector<uint8_t> Pack(const std::string& text)
    {
        const uint8_t* payload = nullptr;
        uint32_t length = 0;
        if (!codec.PackMsg(text.data(), static_cast<uint32_t>(text.size()), &payload, &length))
            return {};
        return std::vector<uint8_t>(payload, payload + length);
    }

    // New for each test, so switching compression off in one does not reach the next.
    ConfMsgCodec codec;
    FakeSessionManager sessions;
};

TEST_F(CodecTest, TextsAbove256BytesAreCompressed)
{
    std::vector<uint8_t> at = Pack(Compressible(256));
    // One flag byte and the 256 bytes of text.
    ASSERT_EQ(at.size(), 257u);
    EXPECT_EQ(at[0], ConfMsgCodec::kFlagPlain);

    std::vector<uint8_t> above = Pack(Compressible(257));
    ASSERT_FALSE(above.empty());
    EXPECT_EQ(above[0], ConfMsgCodec::kFlagZlib);
    EXPECT_LT(above.size(), 257u);
    std::string back;
    ASSERT_TRUE(Unpack(above, &back));
    EXPECT_EQ(back, Compressible(257));

    // With compression off the length no longer matters: 257 bytes go out plain, as 258 with the
    // flag.
    codec.SetCompress(false);
    EXPECT_EQ(Pack(Compressible(257)).size(), 258u);
}

TEST_F(CodecTest, LargestTextGoesOutPlainWhenItDoesNotCompress)
{
    // Random bytes do not shrink under deflate, so the codec has to fall back to plain although
    // the text is far above the threshold. The flag makes the payload one byte longer than the
    // text, which is exactly the payload limit.
    const std::string text = Incompressible(ConfMsgCodec::kMaxTextLength);
    std::vector<uint8_t> payload = Pack(text);
    ASSERT_EQ(payload.size(), ConfMsgCodec::kMaxPayloadLength);
    EXPECT_EQ(payload[0], ConfMsgCodec::kFlagPlain);
    std::string back;
    ASSERT_TRUE(Unpack(payload, &back));
    EXPECT_EQ(back, text);

    EXPECT_TRUE(Pack(Incompressible(ConfMsgCodec::kMaxTextLength + 1)).empty());
    // A large text that compresses well goes out compressed.
    EXPECT_EQ(Pack(Compressible(ConfMsgCodec::kMaxTextLength))[0], ConfMsgCodec::kFlagZlib);
}

TEST_F(CodecTest, BadPayloadsAreRefused)
{
    const std::string text = Compressible(600);
    std::vector<uint8_t> corrupt = ZlibOf(text);
    // Damages the deflate data in the middle, away from the header and the checksum.
    corrupt[corrupt.size() / 2] ^= 0x5A;
    std::vector<uint8_t> badAdler = ZlibOf(text);
    // The last byte belongs to the checksum, so the data still inflates in full and only the final
    // comparison can refuse it.
    badAdler.back() ^= 1;
    std::vector<uint8_t> truncated = ZlibOf(text);
    // Six bytes take away the four of the checksum and the last two of the deflate data.
    truncated.resize(truncated.size() - 6);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> payload;
    } cases[] = {
        {"empty", {}},
        {"flag alone", Bytes({0})},
        {"zlib flag alone", Bytes({1})},
        {"flag 2", Bytes({2, 'a', 'b'})},
        {"flag 0xFF", Bytes({0xFF, 'a'})},
        {"corrupt zlib", Bytes({1}, corrupt)},
        {"zlib with a wrong Adler-32", Bytes({1}, badAdler)},
        {"truncated zlib", Bytes({1}, truncated)},
        {"header-less with a wrong Adler-32", Bytes({1}, HeaderlessOf(text, 1))},
        {"zlib of 65,536 bytes", Bytes({1}, ZlibOf(Compressible(ConfMsgCodec::kMaxTextLength + 1)))},
        {"plain text of 65,536 bytes", Bytes({0}, std::vector<uint8_t>(65536, 'x'))},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(Unpack(c.payload)) << c.what;
    const char* out = nullptr;
    uint32_t length = 0;
    // A null payload is refused even when the length claims five bytes.
    EXPECT_FALSE(codec.UnpackMsg(nullptr, 5, &out, &length));
}

TEST_F(CodecTest, AcceptsDeflateDataWithoutTheZlibHeader)
{
    const std::string text = Compressible(1000);
    std::vector<uint8_t> headerless = HeaderlessOf(text);
    // A zlib header read as one big-endian number is a multiple of 31. If the bare data happened
    // to pass that test, it could be taken for a header and this case would prove nothing.
    ASSERT_NE((headerless[0] * 256 + headerless[1]) % 31, 0) << "the first bytes must not form a header";
    std::string back;
    ASSERT_TRUE(Unpack(Bytes({1}, headerless), &back));
    EXPECT_EQ(back, text);

    // The accepting side of the limit: 65,535 bytes inflate, while the bad payloads above include
    // one byte more.
    std::string largest;
    ASSERT_TRUE(Unpack(Bytes({1}, ZlibOf(Compressible(ConfMsgCodec::kMaxTextLength))), &largest));
    EXPECT_EQ(largest.size(), ConfMsgCodec::kMaxTextLength);
}

TEST_F(CodecTest, ParseTakesTheCommandElementAlone)
{
    // The command has to be the very first node. A declaration or comment in front of it, another
    // element name or a missing end tag each give null.
    struct Case
    {
        const char* text;
        bool ok;
    } cases[] = {
        {R"(<cmd id="6601"><Result val="0"/></cmd>)", true},
        {R"(<cmd id="1"/>)", true},
        {R"(<?xml version="1.0"?><cmd id="1"/>)", false},
        {R"(<!-- c --><cmd id="1"/>)", false},
        {R"(<msg id="1"/>)", false},
        {R"(<cmd id="1">)", false},
        {"not xml", false},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> payload = Pack(c.text);
        // Declared outside the codec because the returned element belongs to the document and
        // lives no longer than it.
        tinyxml2::XMLDocument doc;
        tinyxml2::XMLElement* cmd = codec.ParseMsg(payload.data(), static_cast<uint32_t>(payload.size()), &doc);
        EXPECT_EQ(cmd != nullptr, c.ok) << c.text;
    }
}

TEST_F(CodecTest, SendMsgPrintsPacksAndSendsOnTheSession)
{
    ASSERT_TRUE(codec.Init(&sessions, 1));
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* cmd = XmlMsg_NewCmd(&doc, 6501, "1.2");
    XmlMsg_AddValString(cmd, "UserName", "a <b> & \"c\"");
    // The value is written as a signed 32-bit number, so 4294967295 appears as -1 in the text
    // below.
    XmlMsg_AddValInt(cmd, "UserID", 4294967295u);
    ASSERT_EQ(codec.SendMsg(cmd, 9), S_OK);
    ASSERT_EQ(sessions.Sent().size(), 1u);
    const conftest::SentPayload sent = sessions.Sent()[0];
    EXPECT_EQ(sent.session, 9);
    // The text is shorter than 257 bytes, so it is sent plain and can be compared directly after
    // skipping the flag.
    ASSERT_EQ(sent.bytes[0], 0);
    const std::string text(sent.bytes.begin() + 1, sent.bytes.end());
    EXPECT_EQ(text, R"(<cmd id="6501" ver="1.2"><UserName val="a &lt;b&gt; &amp; &quot;c&quot;"/>)"
                    R"(<UserID val="-1"/></cmd>)");

    // A second codec, never bound to a session manager: parsing needs none.
    ConfMsgCodec receiver;
    tinyxml2::XMLDocument in;
    tinyxml2::XMLElement* parsed =
        receiver.ParseMsg(sent.bytes.data(), static_cast<uint32_t>(sent.bytes.size()), &in);
    ASSERT_NE(parsed, nullptr);
    uint16_t id = 0;
    EXPECT_NE(XmlMsg_GetCmdID(parsed, &id), nullptr);
    EXPECT_EQ(id, 6501);
    EXPECT_STREQ(XmlMsg_GetValString(parsed, "UserName", nullptr, 0), "a <b> & \"c\"");
}

TEST_F(CodecTest, SendMsgFailsWithoutSendingWhenTheTextIsTooLong)
{
    ASSERT_TRUE(codec.Init(&sessions, 1));
    // Keeps the result from depending on how well 70,000 repetitive bytes would compress.
    codec.SetCompress(false);
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* cmd = XmlMsg_NewCmd(&doc, 6512);
    XmlMsg_AddValString(cmd, "Text", Compressible(70000).c_str());
    EXPECT_EQ(codec.SendMsg(cmd, 1), E_FAIL);
    EXPECT_EQ(sessions.Attempts(), 0u);

    // Without a successful Init there is no session to send on, so even a short command fails.
    ConfMsgCodec unbound;
    EXPECT_EQ(unbound.SendMsg(XmlMsg_NewCmd(&doc, 1), 1), E_FAIL);
    EXPECT_FALSE(unbound.Init(nullptr, 1));
}

TEST(CodecBuffersTest, ACodecWithoutBuffersPacksNothingUntilInitInMode1)
{
    FakeSessionManager sessions;
    ConfMsgCodec codec(false);
    const uint8_t* payload = nullptr;
    uint32_t length = 0;
    EXPECT_FALSE(codec.PackMsg("<cmd/>", 6, &payload, &length));
    // Mode 0 succeeds and still leaves the codec unable to pack, so the answer of Init alone does
    // not say that buffers exist.
    ASSERT_TRUE(codec.Init(&sessions, 0));
    EXPECT_FALSE(codec.GetCompress());
    EXPECT_FALSE(codec.PackMsg("<cmd/>", 6, &payload, &length));
    ASSERT_TRUE(codec.Init(&sessions, 1));
    EXPECT_TRUE(codec.GetCompress());
    EXPECT_TRUE(codec.PackMsg("<cmd/>", 6, &payload, &length));
    // Takes the codec back to where it started: packing fails again although Init in mode 1 had
    // succeeded.
    codec.FreeBuffers();
    EXPECT_FALSE(codec.PackMsg("<cmd/>", 6, &payload, &length));
}

} // namespace
