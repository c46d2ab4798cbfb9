// Reading of the media server's commands: parsing within the given length, the integer chain
// that starts at -1, the low 8 and 16 bit rules, the 128-byte limit of identifiers and tokens,
// and absent texts; and the bounded list of send grants.
#include "wmultiavmp/commands/MediaCmdDispatcher.h"
#include "wmultiavmp/commands/MediaServerCmd.h"
#include "wmultiavmp/session/SendGrantList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace wmultiavmp;

// Loads the text and then reads its root element, so false can come from either step: bytes that
// are no command, or an id the reader doesn't take. The document is destroyed on return, so the
// callers' checks rest only on what was put into out.
bool Read(const std::string& text, MediaServerCmd& out)
{
    CMediaCmdDocument doc;
    if (!doc.Load(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size())))
        return false;
    return ReadMediaServerCmd(doc.Root(), doc.Id(), out);
}

TEST(MediaServerCmd, LoginReplyChainsIntegersFromMinusOne)
{
    struct Case
    {
        const char* name;
        std::string text;
        int32_t result;
        int32_t mixer;
        std::string cpVersion;
    };
    // 128 bytes is the first length that is too long. The last two cases stand on either side of
    // the limit: the full text reads as empty, while substr(1), 127 bytes, is kept.
    const std::string longText(128, 'v');
    // An absent integer takes the value read before it, and the first one starts from -1. With no
    // Result, -1 cut to 16 bits gives 0xFFFF. With Result 65536 (0x10000) the stored result is 0,
    // yet the absent mixer id is 65536: the chain carries the full value, and the cut applies only
    // to the stored field.
    const Case cases[] = {
        {"all present", R"(<cmd id="8702"><Result val="0"/><MixerUserID val="77"/><CpVersion val="2.1"/></cmd>)", 0,
         77, "2.1"},
        {"no mixer repeats the result", R"(<cmd id="8702"><Result val="4"/></cmd>)", 4, 4, ""},
        {"no result is a refusal of 0xFFFF", R"(<cmd id="8702"><MixerUserID val="9"/></cmd>)", 0xFFFF, 9, ""},
        {"result keeps its low 16 bits", R"(<cmd id="8702"><Result val="65536"/></cmd>)", 0, 65536, ""},
        {"cp version of 128 bytes reads as empty",
         R"(<cmd id="8702"><Result val="0"/><CpVersion val=")" + longText + R"("/></cmd>)", 0, 0, ""},
        {"cp version of 127 bytes is kept",
         R"(<cmd id="8702"><Result val="0"/><CpVersion val=")" + longText.substr(1) + R"("/></cmd>)", 0, 0,
         longText.substr(1)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new object for each case, so an expected empty text or repeated integer can't be a
        // leftover from the case before.
        MediaServerCmd cmd;
        ASSERT_TRUE(Read(c.text, cmd));
        EXPECT_EQ(cmd.id, MEDIA_CMD_LOGIN_REP);
        EXPECT_EQ(cmd.result, c.result);
        EXPECT_EQ(cmd.mixerUserId, c.mixer);
        EXPECT_EQ(cmd.cpVersion, c.cpVersion);
    }
}

TEST(MediaServerCmd, FieldsOfEachServerCommand)
{
    // One object serves all five reads, so a read also has to overwrite what the previous command
    // left. For example, streamServer is set by 8716 and must be empty again after 8721.
    MediaServerCmd cmd;
    ASSERT_TRUE(Read(R"(<cmd id="8704"><MediaID val="3"/><MediaType val="258"/><SrcUserID val="1002"/>)"
                     R"(<ChannelID val="-2"/><Recv val="1"/></cmd>)",
                     cmd));
    EXPECT_EQ(cmd.mediaId, "3");
    EXPECT_EQ(cmd.mediaType, 2); // low 8 bits of 258
    EXPECT_EQ(cmd.srcUserId, "1002");
    // -2 kept as an unsigned 32-bit value is 0xFFFFFFFE; nothing is cut off, unlike the media type
    // above.
    EXPECT_EQ(cmd.channelId, 0xFFFFFFFEu);
    EXPECT_EQ(cmd.channelCheckCode, 0xFFFFFFFEu); // absent: the channel id read before it
    EXPECT_EQ(cmd.recv, 1);
    EXPECT_TRUE(cmd.guid.empty());
    EXPECT_TRUE(cmd.frontUserId.empty()); // an absent text of any length reads as empty

    ASSERT_TRUE(Read(R"(<cmd id="8705"><MediaID val="1"/><Send val="1"/><ChannelID val="7"/></cmd>)", cmd));
    EXPECT_EQ(cmd.mediaType, 0xFF); // the first integer absent: -1
    EXPECT_EQ(cmd.send, 1);
    EXPECT_EQ(cmd.channelId, 7u);
    EXPECT_EQ(cmd.channelCheckCode, 7u);

    ASSERT_TRUE(Read(R"(<cmd id="8716"><SrcUserID val="5"/><MediaType val="1"/><Result val="-3"/>)"
                     R"(<StreamID val="s1"/><SubscribeToken val="t"/><StreamServer val="TCP:1.2.3.4:5;"/></cmd>)",
                     cmd));
    EXPECT_EQ(cmd.result, -3); // all 32 bits here
    EXPECT_EQ(cmd.recv, 0xFD);  // absent: the result's low 8 bits
    EXPECT_EQ(cmd.streamId, "s1");
    EXPECT_EQ(cmd.subscribeToken, "t");
    EXPECT_EQ(cmd.streamServer, "TCP:1.2.3.4:5;");

    ASSERT_TRUE(Read(R"(<cmd id="8721"><StreamID val="s"/><PublishToken val="p"/><MediaID val="2"/>)"
                     R"(<MediaType val="2"/><Send val="0"/></cmd>)",
                     cmd));
    EXPECT_EQ(cmd.publishToken, "p");
    EXPECT_EQ(cmd.send, 0);
    EXPECT_TRUE(cmd.streamServer.empty());

    // Only the middle integer is given: the media type before it falls back to -1, stored as 0xFF,
    // and the result after it repeats the 1. The -3 from the 8716 read must not show through.
    ASSERT_TRUE(Read(R"(<cmd id="8708"><Pause val="1"/></cmd>)", cmd));
    EXPECT_EQ(cmd.mediaType, 0xFF);
    EXPECT_EQ(cmd.pause, 1);
    EXPECT_EQ(cmd.result, 1);
}

TEST(MediaServerCmd, BytesThatAreNoCommandAreRefused)
{
    // Not all of these are broken XML. A cmd without an id, a root with another name and a
    // declaration ahead of the root are well formed and are still refused.
    const std::vector<std::string> refused = {
        "", "<c", "no xml at all", R"(<cmd><Result val="0"/></cmd>)", R"(<other id="8702"/>)",
        R"(<?xml version="1.0"?><cmd id="8702"/>)", R"(<cmd id="8702">)"};
    for (const std::string& text : refused)
    {
        SCOPED_TRACE(text);
        CMediaCmdDocument doc;
        EXPECT_FALSE(doc.Load(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size())));
    }
    // The same document goes through a failed load and then a good one, so a refusal must leave it
    // usable.
    CMediaCmdDocument doc;
    EXPECT_FALSE(doc.Load(nullptr, 10));
    // Only the given length is read: the rest of the buffer, with no terminator, is never looked at.
    const std::string good = R"(<cmd id="8709"/>)";
    std::vector<uint8_t> unterminated(good.begin(), good.end());
    // Were this byte parsed too, the text would end in an unfinished tag and the load would fail.
    unterminated.push_back('<');
    EXPECT_TRUE(doc.Load(unterminated.data(), static_cast<uint32_t>(good.size())));
    EXPECT_EQ(doc.Id(), MEDIA_CMD_BYE);
    MediaServerCmd cmd;
    // The root is still the 8709 element; the refusal comes from the id passed beside it.
    EXPECT_FALSE(ReadMediaServerCmd(doc.Root(), 8703, cmd)); // a client's command id is not the server's
}

// Records what the dispatcher hands over.
class RecordingHandler final : public IMediaCmdHandler
{
public:
    // What OfferCommand answers. True means the listener has taken the command, and no typed
    // callback may follow.
    bool consume = false;
    std::vector<uint16_t> seen;
    std::vector<uint16_t> unknown;
    int offered = 0;

    bool OfferCommand(tinyxml2::XMLElement*) override
    {
        // Counted before answering, so consumed commands and unknown ids are included.
        ++offered;
        return consume;
    }
    // The typed callbacks share one list, which therefore keeps the order of dispatch across all
    // of them.
    void OnLoginRep(const MediaServerCmd& c, uint16_t) override { seen.push_back(c.id); }
    void OnRecvRep(const MediaServerCmd& c, uint16_t) override { seen.push_back(c.id); }
    void OnSendEnable(const MediaServerCmd& c, uint16_t) override { seen.push_back(c.id); }
    void OnPauseRecvRep(const MediaServerCmd& c, uint16_t) override { seen.push_back(c.id); }
    void OnBye(const MediaServerCmd& c, uint16_t) override { seen.push_back(c.id); }
    void OnStreamRecvRep(const MediaServerCmd& c, uint16_t) override { seen.push_back(c.id); }
    void OnSelectStreamServer(const MediaServerCmd& c, uint16_t) override { seen.push_back(c.id); }
    void OnUnknownCmd(uint16_t id, uint16_t) override { unknown.push_back(id); }
};

void Dispatch(const std::string& text, RecordingHandler& handler)
{
    DispatchMediaServerCmd(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), 1,
                           handler);
}

TEST(MediaCmdDispatcher, RoutesEachIdAndOffersToTheListenerFirst)
{
    RecordingHandler handler;
    for (uint16_t id : {8702, 8704, 8705, 8708, 8709, 8716, 8721, 8703, 8715, 1})
        Dispatch("<cmd id=\"" + std::to_string(id) + "\"/>", handler);
    const std::vector<uint16_t> known = {8702, 8704, 8705, 8708, 8709, 8716, 8721};
    const std::vector<uint16_t> unknown = {8703, 8715, 1}; // the client's own ids are not the server's
    // Both lists are compared in order. The 10 offers are the 7 known ids plus the 3 unknown ones,
    // so an unknown id is offered as well.
    EXPECT_EQ(handler.seen, known);
    EXPECT_EQ(handler.unknown, unknown);
    EXPECT_EQ(handler.offered, 10);

    handler.seen.clear();
    handler.consume = true;
    Dispatch(R"(<cmd id="8709"/>)", handler);
    EXPECT_TRUE(handler.seen.empty());
    handler.offered = 0;
    Dispatch("ab", handler); // shorter than 3 bytes: not even offered
    // Long enough to be looked at, but it doesn't parse, so the count stays at 0.
    Dispatch("not xml", handler);
    EXPECT_EQ(handler.offered, 0);
}

} // namespace

namespace {

TEST(SendGrantList, ReplacesByKeyAndHoldsABoundedNumber)
{
    wmultiavmp::CSendGrantList grants;
    wmultiavmp::SendGrant grant;
    // The media type stays 2 throughout, so the media id alone tells the entries apart while the
    // list fills.
    grant.mediaType = 2;
    for (size_t i = 0; i < wmultiavmp::kMaxSendGrants; ++i)
    {
        grant.mediaId = std::to_string(i);
        EXPECT_TRUE(grants.Put(grant));
    }
    grant.mediaId = "overflow";
    EXPECT_FALSE(grants.Put(grant)); // a server cannot make the list grow without end
    // Key "7" exists only because the loop stored ids from "0" up, which needs a limit of at least
    // 8. Replacing it leaves the size at the limit.
    grant.mediaId = "7";
    grant.channelId = 99;
    EXPECT_TRUE(grants.Put(grant)); // a known source is still updated
    EXPECT_EQ(grants.Size(), wmultiavmp::kMaxSendGrants);
    // ASSERT rather than EXPECT, because the next line dereferences what Find returns.
    ASSERT_TRUE(grants.Find(2, "7"));
    EXPECT_EQ(grants.Find(2, "7")->channelId, 99u);
    // The key is the pair: the same media id under type 1 finds nothing.
    EXPECT_FALSE(grants.Find(1, "7"));
    grants.Remove(2, "7");
    EXPECT_FALSE(grants.Find(2, "7"));
    grants.Clear();
    EXPECT_EQ(grants.Size(), 0u);
}

} // namespace
