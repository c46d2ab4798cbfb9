// Every message of the writer, byte for byte, through a session manager that records it.
#include "wmultiavmp/commands/MsgWriter.h"

#include "MediaLogCapture.h"
#include "RecordingSessionManager.h"

#include "wmultiavmp/commands/TlvPacket.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using namespace wmultiavmp;
using Bytes = std::vector<uint8_t>;

// Drives a real CMsgWriter into a manager that records whatever is sent for each session id. Tests
// use different ids for their frames, and every fixture starts with an empty record.
class MsgWriterTest : public ::testing::Test
{
protected:
    void SetUp() override { m_writer.SetSessionManager(&m_manager); }
    // Gives the last message sent to the session as text. The placeholder makes a missing message
    // show up as a plain mismatch, where back() on an empty list would be undefined.
    std::string LastText(uint16_t id)
    {
        auto sent = m_manager.Sent(id);
        return sent.empty() ? std::string("<nothing>") : std::string(sent.back().begin(), sent.back().end());
    }

    avmptest::MediaLogCapture m_log;
    avmptest::RecordingSessionManager m_manager;
    // Declared after the manager it points to, so it is destroyed first.
    CMsgWriter m_writer;
};

TEST_F(MsgWriterTest, ControlCommandsPrintCompactXml)
{
    struct Case
    {
        const char* what;
        std::function<void(CMsgWriter&)> write;
        const char* xml;
    };
    // In these rows the last argument, 3, is the session id. The first flag of WriteLoginCmd adds
    // ClientVersion, while that of WriteRecvCmd picks command 8715 over 8703. The check code is
    // printed signed, as -5 shows.
    const Case cases[] = {
        {"login with client version",
         [](CMsgWriter& w) { w.WriteLoginCmd(true, "{G-1}", "1001", -5, 3); },
         R"(<cmd id="8701"><Guid val="{G-1}"/><FrontUserID val="1001"/><CheckCode val="-5"/><ClientVersion val="nc"/></cmd>)"},
        {"login without client version",
         [](CMsgWriter& w) { w.WriteLoginCmd(false, "g", "7", 42, 3); },
         R"(<cmd id="8701"><Guid val="g"/><FrontUserID val="7"/><CheckCode val="42"/></cmd>)"},
        {"receive request",
         [](CMsgWriter& w) { w.WriteRecvCmd(false, 2, "1", "g", "7", true, "9", 3); },
         R"(<cmd id="8703"><Recv val="1"/><MediaType val="2"/><Guid val="g"/><MediaID val="1"/><FrontUserID val="7"/><SrcUserID val="9"/></cmd>)"},
        {"receive request in stream-server mode",
         [](CMsgWriter& w) { w.WriteRecvCmd(true, 1, "0", "g", "7", false, "9", 3); },
         R"(<cmd id="8715"><Recv val="0"/><MediaType val="1"/><Guid val="g"/><MediaID val="0"/><FrontUserID val="7"/><SrcUserID val="9"/></cmd>)"},
        {"send reply",
         [](CMsgWriter& w) { w.WriteSendRepCmd(2, "3", "g", "7", true, 3); },
         R"(<cmd id="8706"><Send val="1"/><MediaType val="2"/><MediaID val="3"/><Result val="0"/><Guid val="g"/><FrontUserID val="7"/></cmd>)"},
        {"pause",
         [](CMsgWriter& w) { w.WritePauseCmd(1, "0", "g", "7", "9", true, 3); },
         R"(<cmd id="8707"><Pause val="1"/><MediaType val="1"/><MediaID val="0"/><Guid val="g"/><FrontUserID val="7"/><SrcUserID val="9"/></cmd>)"},
        {"stream reply",
         [](CMsgWriter& w) { w.WriteStreamRepCmd(0, "stream-1", false, 3); },
         R"(<cmd id="8722"><StreamID val="stream-1"/><Send val="0"/><Result val="0"/></cmd>)"},
        {"texts are escaped, never break the element",
         [](CMsgWriter& w) { w.WriteLoginCmd(false, "\"/><x a=\"", "<u>&", 0, 3); },
         R"(<cmd id="8701"><Guid val="&quot;/&gt;&lt;x a=&quot;"/><FrontUserID val="&lt;u&gt;&amp;"/><CheckCode val="0"/></cmd>)"},
    };
    // The cases share one manager and one session id, so each check looks at the newest message
    // only.
    for (const auto& c : cases)
    {
        c.write(m_writer);
        EXPECT_EQ(LastText(3), c.xml) << c.what;
        // Sent as the text alone: no terminating NUL.
        EXPECT_NE(m_manager.Sent(3).back().back(), 0) << c.what;
    }
}

TEST_F(MsgWriterTest, BinaryLoginAndStopFrames)
{
    // Both numbers are written with the high byte first whatever the machine's own order:
    // 0x01020304 becomes 1, 2, 3, 4, and 7 in the next call becomes 0, 0, 0, 7.
    m_writer.WriteSendLogin(0x01020304, 0xA0B0C0D0, 5);
    m_writer.WriteRecvLogin(7, 0xFFFFFFFF, 5);
    m_writer.WriteSendStop(5);
    m_writer.WriteRecvStop(5);
    const std::vector<Bytes> expected = {
        {1, 0, 1, 2, 3, 4, 0xA0, 0xB0, 0xC0, 0xD0},
        {2, 0, 0, 0, 0, 7, 0xFF, 0xFF, 0xFF, 0xFF},
        {3, 0},
        {4, 0},
    };
    // Comparing the whole list also checks the order of the frames and that no extra one was sent.
    EXPECT_EQ(m_manager.Sent(5), expected);
}

TEST_F(MsgWriterTest, DataFramesUpTo1429Bytes)
{
    // One byte over the limit, so the same buffer serves both sides of it. The limit applies to
    // the payload: 1429 bytes plus the code byte make a frame of 1430.
    const Bytes payload(1430, 0x42);
    m_writer.WriteAVData(payload.data(), 1429, 6);
    auto sent = m_manager.Sent(6);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 1430u);
    EXPECT_EQ(sent[0][0], 5);
    EXPECT_EQ(sent[0][1429], 0x42);

    m_writer.WriteAVData(payload.data(), 1430, 6);
    // An oversized payload is dropped whole, neither cut short nor split, so the count stays at 1.
    EXPECT_EQ(m_manager.SentCount(6), 1u);
    EXPECT_EQ(m_log.Count("ERR:CMsgWriter::WriteAVData data too long[1430]."), 1u);

    m_writer.WriteQosData(payload.data(), 1429, 6);
    m_writer.WriteQosData(payload.data(), 1430, 6);
    sent = m_manager.Sent(6);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1][0], 6);
    EXPECT_EQ(sent[1].size(), 1430u);
    // The QoS writer keeps the same limit but logs nothing when it drops a payload; the one line
    // counted here came from WriteAVData.
    EXPECT_EQ(m_log.Count("too long"), 1u);
}

TEST_F(MsgWriterTest, TlvLoginsAndData)
{
    // Texts in TLV packets carry their terminating NUL and the length counts it, unlike the XML
    // commands: "sid" is written with length 4.
    m_writer.WriteSendLoginTlv("sid", "pt", "ut", 8);
    // An empty text is still written, as an element of length 1 that holds just the NUL.
    m_writer.WriteRecvLoginTlv("sid", "st", "", 8);
    const uint8_t unit[] = {9, 9};
    // Media data pairs command 20 with element 30, and QoS pairs 21 with 31; the session tests
    // feed the same layout to the receiving side.
    m_writer.WriteAVDataTlv(unit, 2, 8);
    m_writer.WriteQosDataTlv(unit, 1, 8);
    const std::vector<Bytes> expected = {
        {10, 0, 0, 0, 1, 10, 20, 0, 0, 0, 4, 's', 'i', 'd', 0, 21, 0, 0, 0, 3, 'p', 't', 0, 22, 0, 0, 0, 3, 'u', 't', 0},
        {10, 0, 0, 0, 1, 12, 20, 0, 0, 0, 4, 's', 'i', 'd', 0, 21, 0, 0, 0, 3, 's', 't', 0, 22, 0, 0, 0, 1, 0},
        {10, 0, 0, 0, 1, 20, 30, 0, 0, 0, 2, 9, 9},
        {10, 0, 0, 0, 1, 21, 31, 0, 0, 0, 1, 9},
    };
    EXPECT_EQ(m_manager.Sent(8), expected);
}

TEST_F(MsgWriterTest, FailuresAreLoggedNotRetried)
{
    CMsgWriter unbound;
    // A writer that was never given a manager reports failure through the return value and one log
    // line.
    EXPECT_FALSE(unbound.Send(1, reinterpret_cast<const uint8_t*>("x"), 1));
    EXPECT_EQ(m_log.Count("ERR:CMsgWriter::Send no session manager."), 1u);

    // The cast is needed because the value does not fit a signed 32-bit literal; its top bit marks
    // it as a failure.
    m_manager.SetSendResult(static_cast<HRESULT>(0x8000000A));
    const uint8_t byte = 1;
    m_writer.WriteAVData(&byte, 1, 2);
    EXPECT_EQ(m_log.Count("ERR:CMsgWriter::Send Fail[0x8000000a]."), 1u);
    // One failed write leaves two lines, one from Send and one from its caller. A second attempt
    // would have raised either count to 2.
    EXPECT_EQ(m_log.Count("ERR:CMsgWriter::WriteAVData send data[2] fail!"), 1u);
    m_manager.SetSendResult(S_OK);
    // The manager records no frame while it is set to fail, so this count cannot show how often a
    // send was tried.
    EXPECT_EQ(m_manager.SentCount(2), 0u);
}

// An encoder thread and a session thread writing media on one writer: with the writer's lock
// every message leaves whole, never a mix of two callers' bytes.
TEST_F(MsgWriterTest, TwoThreadsWritingTlvDataKeepEveryPacketWhole)
{
    constexpr int kPerThread = 2000;
    // Each thread has its own payload buffer, so the writer and what lies behind it are all the
    // two share.
    auto writer = [this](uint8_t fill, uint32_t length) {
        const Bytes unit(length, fill);
        for (int i = 0; i < kPerThread; ++i)
            m_writer.WriteAVDataTlv(unit.data(), length, 4);
    };
    // Length and fill differ together, so a packet's length tells which thread wrote it and a
    // single byte from the other thread shows up.
    std::thread a(writer, 0xAA, 1100);
    std::thread b(writer, 0xBB, 300);
    a.join();
    b.join();
    const auto sent = m_manager.Sent(4);
    // 4000 packets in all: none may be lost or merged, though their order is left open.
    ASSERT_EQ(sent.size(), 2u * kPerThread);
    for (const auto& packet : sent)
    {
        CTlvPacket parsed;
        ASSERT_TRUE(parsed.Parse(packet.data(), static_cast<uint32_t>(packet.size())));
        const uint8_t* value = nullptr;
        uint32_t length = 0;
        ASSERT_TRUE(parsed.GetData(TLV_TYPE_MEDIA, &value, &length));
        ASSERT_TRUE(length == 1100 || length == 300);
        // The length found in the packet picks the fill that every byte must have; a mix of the
        // two writers would fail here or already in Parse.
        const uint8_t fill = length == 1100 ? 0xAA : 0xBB;
        for (uint32_t i = 0; i < length; ++i)
            ASSERT_EQ(value[i], fill);
    }
}

} // namespace
