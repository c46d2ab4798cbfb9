/*
 * Parses a server command and copies its fields into a flat record. CMediaCmdDocument::Load yields
 * the root element and id, and ReadMediaServerCmd then picks the fields by id. The order of the
 * integer reads is part of the result, because they share one running value; the text reads are
 * independent of each other. Texts are copied into strings, so the record can outlive the
 * document.
 */
#include "wmultiavmp/commands/MediaServerCmd.h"

#include "confproto/ConfXmlMsg.h"

#include <tinyxml2.h>

namespace wmultiavmp {

namespace {

// The integers of one command share one value, as the server side expects.
class ChainedInt
{
public:
    explicit ChainedInt(tinyxml2::XMLElement* root) : m_root(root) {}
    // An absent field leaves m_value as it was, so reordering the calls changes what a missing
    // integer becomes. With ChannelID 7 and no ChannelCheckCode, the check code also reads 7.
    int32_t Next(const char* name)
    {
        XmlMsg_GetValInt(m_root, name, &m_value);
        return m_value;
    }

private:
    tinyxml2::XMLElement* m_root;
    int32_t m_value = -1;
};

// The fixed buffer sets the length limit; a null result, as for a missing text, becomes an empty
// string.
std::string ShortText(tinyxml2::XMLElement* root, const char* name)
{
    char buffer[kShortTextBuffer];
    const char* value = XmlMsg_GetValString(root, name, buffer, sizeof(buffer));
    return value ? std::string(value) : std::string();
}

std::string AnyText(tinyxml2::XMLElement* root, const char* name)
{
    const char* value = XmlMsg_GetValString(root, name, nullptr, 0);
    return value ? std::string(value) : std::string();
}

// 258 becomes 2, and the initial -1 becomes 255.
uint8_t Low8(int32_t value)
{
    return static_cast<uint8_t>(value & 0xFF);
}

} // namespace

CMediaCmdDocument::CMediaCmdDocument() : m_doc(std::make_unique<tinyxml2::XMLDocument>()) {}

CMediaCmdDocument::~CMediaCmdDocument() = default;

bool CMediaCmdDocument::Load(const uint8_t* data, uint32_t length)
{
    // Cleared first so that a failed load cannot leave a root from an earlier document. It is set
    // again only once both the element and its id have been read.
    m_root = nullptr;
    m_id = 0;
    if (!data || length < 3)
        return false;
    tinyxml2::XMLElement* root = XmlMsg_LoadCmd(m_doc.get(), reinterpret_cast<const char*>(data), length);
    if (!root || !XmlMsg_GetCmdID(root, &m_id))
        return false;
    m_root = root;
    return true;
}

bool ReadMediaServerCmd(tinyxml2::XMLElement* root, uint16_t id, MediaServerCmd& out)
{
    // Resets the whole record, so a reused one keeps no fields from the previous command.
    out = MediaServerCmd{};
    out.id = id;
    ChainedInt ints(root);
    switch (id)
    {
    case MEDIA_CMD_LOGIN_REP:
        // The mask applies only to the stored result: a Result of 65537 is kept as 1, while an
        // absent MixerUserID repeats the full 65537. If Result is absent, -1 is stored as 65535.
        out.result = ints.Next("Result") & 0xFFFF;
        out.guid = ShortText(root, "Guid");
        out.frontUserId = AnyText(root, "FrontUserID");
        out.mixerUserId = ints.Next("MixerUserID");
        out.cpVersion = ShortText(root, "CpVersion");
        return true;
    case MEDIA_CMD_RECV_REP:
        out.guid = ShortText(root, "Guid");
        out.frontUserId = AnyText(root, "FrontUserID");
        out.mediaId = AnyText(root, "MediaID");
        out.mediaType = Low8(ints.Next("MediaType"));
        out.srcUserId = AnyText(root, "SrcUserID");
        out.channelId = static_cast<uint32_t>(ints.Next("ChannelID"));
        out.channelCheckCode = static_cast<uint32_t>(ints.Next("ChannelCheckCode"));
        out.recv = Low8(ints.Next("Recv"));
        return true;
    case MEDIA_CMD_SEND_ENABLE:
        out.guid = ShortText(root, "Guid");
        out.frontUserId = AnyText(root, "FrontUserID");
        out.mediaId = AnyText(root, "MediaID");
        out.mediaType = Low8(ints.Next("MediaType"));
        out.send = Low8(ints.Next("Send"));
        out.channelId = static_cast<uint32_t>(ints.Next("ChannelID"));
        out.channelCheckCode = static_cast<uint32_t>(ints.Next("ChannelCheckCode"));
        return true;
    case MEDIA_CMD_PAUSE_REP:
        out.guid = ShortText(root, "Guid");
        out.srcUserId = AnyText(root, "SrcUserID");
        out.mediaId = AnyText(root, "MediaID");
        out.mediaType = Low8(ints.Next("MediaType"));
        out.pause = Low8(ints.Next("Pause"));
        // Read after Pause, so an absent Result repeats the Pause value before its cut to 8 bits.
        out.result = ints.Next("Result");
        return true;
    case MEDIA_CMD_BYE:
        out.guid = ShortText(root, "Guid");
        return true;
    case MEDIA_CMD_STREAM_RECV_REP:
        out.srcUserId = AnyText(root, "SrcUserID");
        out.userId = AnyText(root, "UserID");
        out.mediaId = AnyText(root, "MediaID");
        out.mediaType = Low8(ints.Next("MediaType"));
        out.result = ints.Next("Result");
        // Here Recv follows Result, so an absent Recv takes the low byte of Result.
        out.recv = Low8(ints.Next("Recv"));
        out.streamId = ShortText(root, "StreamID");
        out.groupId = ShortText(root, "GroupID");
        out.subscribeToken = ShortText(root, "SubscribeToken");
        out.streamServer = AnyText(root, "StreamServer");
        return true;
    case MEDIA_CMD_SELECT_STREAM_SERVER:
        out.streamId = ShortText(root, "StreamID");
        out.publishToken = ShortText(root, "PublishToken");
        out.streamServer = AnyText(root, "StreamServer");
        out.mediaId = AnyText(root, "MediaID");
        out.mediaType = Low8(ints.Next("MediaType"));
        out.send = Low8(ints.Next("Send"));
        return true;
    default:
        return false;
    }
}

} // namespace wmultiavmp
