// The commands a media server sends on the control session, read into one record each. The
// reading rules keep what the server side has always relied on: integers are read in the
// command's field order into one value that starts at -1, so an absent integer repeats the one
// before it; identifiers and tokens are kept only below 128 bytes; an absent text reads as empty.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
} // namespace tinyxml2

namespace wmultiavmp {

enum : uint16_t
{
    MEDIA_CMD_LOGIN_REP = 8702,
    MEDIA_CMD_RECV_REP = 8704,
    MEDIA_CMD_SEND_ENABLE = 8705,
    MEDIA_CMD_PAUSE_REP = 8708,
    MEDIA_CMD_BYE = 8709,
    MEDIA_CMD_STREAM_RECV_REP = 8716,
    MEDIA_CMD_SELECT_STREAM_SERVER = 8721,
};

// Texts read into buffers of this size count as empty at this length or longer.
inline constexpr size_t kShortTextBuffer = 128;

struct MediaServerCmd
{
    uint16_t id = 0;
    int32_t result = 0;          // 8702: low 16 bits; 8708, 8716: all 32 bits
    int32_t mixerUserId = 0;     // 8702
    uint8_t mediaType = 0;       // low 8 bits, as send, recv and pause
    uint8_t send = 0;
    uint8_t recv = 0;
    uint8_t pause = 0;
    uint32_t channelId = 0;      // 8704, 8705
    uint32_t channelCheckCode = 0;
    // Kept only below 128 bytes.
    std::string guid;
    std::string cpVersion;
    std::string streamId;
    std::string publishToken;
    std::string subscribeToken;
    std::string groupId;
    // Of any length.
    std::string frontUserId;
    std::string srcUserId;
    std::string userId;
    std::string mediaId;
    std::string streamServer;
};

// One parsed control command: the XML document stays alive with its root element.
class CMediaCmdDocument
{
public:
    CMediaCmdDocument();
    ~CMediaCmdDocument();
    CMediaCmdDocument(const CMediaCmdDocument&) = delete;
    CMediaCmdDocument& operator=(const CMediaCmdDocument&) = delete;

    // Parses exactly length bytes (no terminator is looked for). False for fewer than 3 bytes,
    // text that is no XML, a root other than "cmd", or a root without "id".
    bool Load(const uint8_t* data, uint32_t length);
    tinyxml2::XMLElement* Root() const { return m_root; }
    uint16_t Id() const { return m_id; }

private:
    std::unique_ptr<tinyxml2::XMLDocument> m_doc;
    tinyxml2::XMLElement* m_root = nullptr;
    uint16_t m_id = 0;
};

// The fields the command of this id carries, by the reading rules above. False for an id that
// is not one of the server's commands (the record then holds only the id).
bool ReadMediaServerCmd(tinyxml2::XMLElement* root, uint16_t id, MediaServerCmd& out);

} // namespace wmultiavmp
