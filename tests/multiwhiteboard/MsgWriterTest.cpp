// The session message writer: the payloads it hands to the session, its logged-in gate and
// length limit, and the ordered backlog behind a full session.
#include "FakeWBSession.h"

#include "confproto/ConfMsgCodec.h"
#include "framework/ConfigCenter.h"
#include "framework/MemoryAllocator.h"
#include "multiwhiteboard/WBLog.h"
#include "multiwhiteboard/docmsg/XMLDocMsgBody.h"
#include "multiwhiteboard/docmsg/XMLDocMsgWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace multiwhiteboard;
using namespace wbtest;

namespace {

// Checks XMLDocMsgWriter against a fake session that records each payload it accepts and can be
// told to be full or to fail. Body unpacks recorded payloads with a separate codec, so the tests
// compare message bytes whether or not they were compressed. The writer needs Init before use and
// SetLogin before anything but the login request; when the session is full, messages wait inside
// the writer until OnSendReady sends them.
class MsgWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(allocator.Init(128, 1 << 20, 2));
        ASSERT_TRUE(writer.Init(&session, &allocator, 7));
    }

    // The body a payload carries, through an independent codec.
    std::vector<uint8_t> Body(const std::vector<uint8_t>& payload)
    {
        const char* text = nullptr;
        uint32_t length = 0;
        // A payload that does not unpack yields an empty body, so the caller's comparison fails.
        if (!reader.UnpackMsg(payload.data(), static_cast<uint32_t>(payload.size()), &text, &length))
            return {};
        // Copied out, because the next unpacking may reuse the codec's storage.
        return std::vector<uint8_t>(text, text + length);
    }

    CMemoryAllocator allocator{nullptr};
    FakeWBSession session;
    // Declared after the session and allocator it points to, so it is destroyed before them.
    XMLDocMsgWriter writer;
    ConfMsgCodec reader;
};

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The literals need explicit sizes because they contain zero bytes. In the long modify, E9 03 is
// 0x03E9, or 1001: the 1000 characters and their terminator.
TEST_F(MsgWriterTest, EveryMessageGoesOutAsItsGoldenBody)
{
    GUID room{};
    room.Data1 = 0x11223344;
    const std::string xml40(40, 'x');
    const std::string longXml(1000, 'y'); // compressed on the wire
    const struct
    {
        const char* name;
        std::function<bool(XMLDocMsgWriter&)> write;
        std::vector<uint8_t> body;
    } cases[] = {
        {"login", [&](auto& w) { return w.WriteLoginReq(1, 2, room); }, BuildLoginBody(1, 2, room)},
        {"bye", [](auto& w) { return w.WriteByeReq(); }, Bytes(std::string("\x01\x15\0\0", 4))},
        {"get document", [](auto& w) { return w.WriteGetDocReq(); }, Bytes(std::string("\x03\x15\0\0", 4))},
        {"clear document", [](auto& w) { return w.WriteClearDocReq(); }, Bytes(std::string("\x04\x15\0\0", 4))},
        {"insert of a file", [&](auto& w) { return w.WriteInsertNode(2, 0, "WBItem ID=3/FileList", nullptr, xml40.c_str()); },
         Bytes(std::string("\x05\x15\x02\x00\x15\x00WBItem ID=3/FileList\0\0\0\x29\x00", 31) + xml40 + std::string(1, '\0'))},
        {"modify", [](auto& w) { return w.WriteModifyNode("WBSel", "<WBSel Sel=\"1\"/>"); },
         Bytes(std::string("\x06\x15\x06\x00WBSel\0\x11\x00<WBSel Sel=\"1\"/>\0", 29))},
        {"long modify", [&](auto& w) { return w.WriteModifyNode("p", longXml.c_str()); },
         Bytes(std::string("\x06\x15\x02\x00p\0\xE9\x03", 8) + longXml + std::string(1, '\0'))},
        {"delete", [](auto& w) { return w.WriteDeleteNode("WBItem ID=3"); },
         Bytes(std::string("\x07\x15\x0C\x00WBItem ID=3\0", 16))},
    };
    writer.SetLogin(true);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        session.sent.clear();
        ASSERT_TRUE(c.write(writer));
        ASSERT_EQ(session.sent.size(), 1u);
        // The first payload byte tells whether the body was compressed. The long modify has 1009
        // bytes and gets 1; the other bodies have at most 72 and get 0.
        EXPECT_EQ(session.sent[0][0], c.body.size() > 256 ? 1 : 0) << "flag byte";
        EXPECT_EQ(Body(session.sent[0]), c.body);
    }
    // Index 4 is the file insert, so inserting or moving cases above it breaks this check.
    EXPECT_EQ(cases[4].body.size(), 72u);
}

// A refused message is not kept for later: after the login request exactly one payload has gone
// out. Clearing the login flag closes the gate again.
TEST_F(MsgWriterTest, OnlyTheLoginGoesOutBeforeTheLoginReply)
{
    GUID room{};
    EXPECT_FALSE(writer.WriteByeReq());
    EXPECT_FALSE(writer.WriteGetDocReq());
    EXPECT_FALSE(writer.WriteClearDocReq());
    EXPECT_FALSE(writer.WriteInsertNode(2, 0, nullptr, nullptr, "<a/>"));
    EXPECT_FALSE(writer.WriteModifyNode("WBSel", "<a/>"));
    EXPECT_FALSE(writer.WriteDeleteNode("WBItem ID=1"));
    EXPECT_TRUE(session.sent.empty());
    EXPECT_TRUE(writer.WriteLoginReq(1, 2, room));
    EXPECT_EQ(session.sent.size(), 1u);
    writer.SetLogin(true);
    EXPECT_TRUE(writer.WriteGetDocReq());
    writer.SetLogin(false);
    EXPECT_FALSE(writer.WriteGetDocReq());
}

// The limit applies to the uncompressed body and is inclusive. With the path "p" the fixed part is
// 9 bytes, so 64,991 characters give exactly 65,000 and one more is refused.
TEST_F(MsgWriterTest, BodiesOfUpToSixtyFiveThousandBytesAreSent)
{
    writer.SetLogin(true);
    // type 2 + path field (2 + 2) + xml field (2 + length + 1)
    const std::string fits(65000 - 9, 'z');
    const std::string tooLong(65001 - 9, 'z');
    EXPECT_FALSE(writer.WriteModifyNode("p", tooLong.c_str()));
    EXPECT_TRUE(session.sent.empty());
    ASSERT_TRUE(writer.WriteModifyNode("p", fits.c_str()));
    ASSERT_EQ(session.sent.size(), 1u);
    EXPECT_EQ(Body(session.sent[0]).size(), 65000u);
}

TEST_F(MsgWriterTest, NoSessionOrNoNeighboursRefuse)
{
    XMLDocMsgWriter unbound;
    GUID room{};
    EXPECT_FALSE(unbound.WriteLoginReq(1, 2, room));
    EXPECT_FALSE(unbound.Init(nullptr, &allocator, 1));
    EXPECT_FALSE(unbound.Init(&session, nullptr, 1));
    ASSERT_TRUE(unbound.Init(&session, &allocator, 0));
    unbound.SetLogin(true);
    EXPECT_FALSE(unbound.WriteLoginReq(1, 2, room)) << "session id 0 is no session";
    EXPECT_FALSE(unbound.WriteDeleteNode("x"));
    // Unlike a full session, this error must not queue the message, hence the zero from Waiting.
    session.failWith = E_FAIL;
    EXPECT_FALSE(writer.WriteLoginReq(1, 2, room)) << "another refusal of the session is a failure";
    EXPECT_EQ(writer.Waiting(), 0u);
}

// Writing to a full session still returns true, because the message is queued. Once something
// waits, later messages must queue behind it even if the session has room again; sending the
// delete at once would let it overtake the 500 modifies.
TEST_F(MsgWriterTest, AFullSessionKeepsEveryMessageInOrderUntilSendReady)
{
    writer.SetLogin(true);
    session.full = true;
    for (int i = 0; i < 500; ++i)
    {
        const std::string xml = "<Tool Sel=\"" + std::to_string(i) + "\" Zoom=\"1\"/>";
        ASSERT_TRUE(writer.WriteModifyNode("WBItem ID=1/Tool", xml.c_str())) << i;
    }
    EXPECT_TRUE(session.sent.empty());
    EXPECT_EQ(writer.Waiting(), 500u);
    session.full = false;
    // A message written after the window drained but before send-ready still queues behind.
    ASSERT_TRUE(writer.WriteDeleteNode("WBItem ID=1"));
    EXPECT_TRUE(session.sent.empty());
    EXPECT_EQ(writer.OnSendReady(), 501u);
    ASSERT_EQ(session.sent.size(), 501u);
    for (int i = 0; i < 500; ++i)
    {
        XMLDocMsg msg;
        // Kept in a local variable because the decoded msg points into these bytes.
        std::vector<uint8_t> body = Body(session.sent[static_cast<size_t>(i)]);
        ASSERT_TRUE(DecodeXMLDocMsg(body.data(), static_cast<uint32_t>(body.size()), &msg));
        ASSERT_EQ(std::string(msg.xml), "<Tool Sel=\"" + std::to_string(i) + "\" Zoom=\"1\"/>");
    }
    // 0x07 is the low byte of the delete type, so the message written last also left last.
    EXPECT_EQ(Body(session.sent.back())[0], 0x07);
    EXPECT_EQ(writer.OnSendReady(), 0u) << "nothing goes twice";
    EXPECT_EQ(session.sent.size(), 501u);
}

// Init with a new session id empties the backlog, so a delete meant for session 7 cannot reach
// session 8.
TEST_F(MsgWriterTest, ANewSessionForgetsWhatWaitedForTheOldOne)
{
    writer.SetLogin(true);
    session.full = true;
    ASSERT_TRUE(writer.WriteDeleteNode("WBItem ID=1"));
    EXPECT_EQ(writer.Waiting(), 1u);
    ASSERT_TRUE(writer.Init(&session, &allocator, 8));
    session.full = false;
    EXPECT_EQ(writer.OnSendReady(), 0u);
    EXPECT_TRUE(session.sent.empty());
}

// The log sink is a plain function that cannot capture, so it finds its list through this pointer.
// It must be set before the sink is installed.
std::vector<std::string>* g_lines = nullptr;
void CollectLine(const char* text, void*)
{
    g_lines->push_back(text);
}

TEST_F(MsgWriterTest, TheBacklogIsBoundedBySettingAndOverflowFailsWithALogLine)
{
    // Without a configuration, or without the key in it, the limit is 8 MiB, or 8,388,608 bytes.
    EXPECT_EQ(XMLDocMsgWriter::BacklogLimitFromConfig(nullptr), 8u << 20);
    CConfigCenter config(nullptr);
    EXPECT_EQ(XMLDocMsgWriter::BacklogLimitFromConfig(&config), 8u << 20);
    config.Set(XMLDocMsgWriter::kBacklogLimitKey, "70000");
    EXPECT_EQ(XMLDocMsgWriter::BacklogLimitFromConfig(&config), 70000u);

    std::vector<std::string> lines;
    g_lines = &lines;
    SetWBLogSinkForTesting(&CollectLine, nullptr);
    writer.SetBacklogLimit(70000);
    writer.SetLogin(true);
    session.full = true;
    const std::string xml(200, 'q'); // short enough to travel uncompressed
    int kept = 0;
    // The first refused write ends the loop; the bound of 1000 stops it if the limit never takes
    // effect.
    while (writer.WriteModifyNode("p", xml.c_str()) && kept < 1000)
        ++kept;
    // Removed before lines goes out of scope, since g_lines would otherwise lead later log output
    // to a destroyed vector.
    SetWBLogSinkForTesting(nullptr, nullptr);
    // The backlog counts payload bytes including the flag: 333 messages take 69,930, and one more
    // would need 70,140. The body is 2 for the type, 4 for the path field and 203 for the xml
    // field.
    EXPECT_EQ(kept, 70000 / 210); // 209-byte bodies and their flag byte
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("XMLDocMsgWriter::Send Fail"), std::string::npos);
    session.full = false;
    // The refused write must not cost any message accepted earlier: all that were kept still go
    // out.
    EXPECT_EQ(writer.OnSendReady(), static_cast<size_t>(kept));
}

} // namespace
