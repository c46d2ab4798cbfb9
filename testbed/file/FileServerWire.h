// The server's side of the file-transfer protocol: reading what a client sends (every length
// checked before a byte is read; a malformed message reads as nothing) and building replies.
// Little-endian, packed, a u16 type first; strings are a u16 length counting a final NUL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testbed::file {

enum : uint16_t
{
    kSendLoginReq = 5120,
    kRecvLoginReq = 5121,
    kBye = 5122,
    kSendReq = 5124,
    kRecvReq = 5125,
    kSendLoginRep = 5136,
    kRecvLoginRep = 5137,
    kSendRep = 5140,
    kRecvRep = 5141,
    kSendStart = 5152,
    kRecvStart = 5153,
    kFileSeek = 5154,
    kSendOK = 5155,
    kRecvOK = 5156,
    kFileData = 5157,
};

struct LoginRequest
{
    uint32_t userID;
    uint32_t checkCode;
    uint8_t guid[16];
    uint32_t totalSize;
    uint16_t count;
    std::string name;
};

struct SubFileRequest
{
    uint16_t index;
    uint32_t size;
    uint8_t compressed;
    uint8_t mainName;
    std::string name;
};

struct ChannelStart
{
    uint8_t keepAlive;
    uint32_t channelID;
    uint32_t tag;
};

struct FileChunk
{
    uint32_t channelID;
    uint32_t offset;
    const uint8_t* data;
    uint32_t length;
};

struct DownloadLogin
{
    uint32_t userID;
    uint32_t checkCode;
    uint8_t guid[16];
};

// What a download's sub-file reply carries besides its result.
struct SubFileGrant
{
    uint16_t index = 0;
    uint32_t channelID = 0;
    uint32_t tag = 0;
    uint32_t size = 0;
    uint8_t compressed = 0;
    uint8_t mainName = 0;
    std::string name;
};

uint16_t MessageType(const uint8_t* p, size_t n); // 0 when shorter than a type
std::optional<LoginRequest> ReadLoginRequest(const uint8_t* p, size_t n);
std::optional<SubFileRequest> ReadSubFileRequest(const uint8_t* p, size_t n);
// SendStart or RecvStart, the one of the given type.
std::optional<ChannelStart> ReadChannelStart(const uint8_t* p, size_t n, uint16_t type = kSendStart);
std::optional<DownloadLogin> ReadDownloadLogin(const uint8_t* p, size_t n);
std::optional<uint16_t> ReadDownloadRequest(const uint8_t* p, size_t n); // the index
std::optional<std::pair<uint32_t, uint32_t>> ReadFileSeek(const uint8_t* p, size_t n); // channel, offset
std::optional<uint32_t> ReadRecvOK(const uint8_t* p, size_t n); // the channel id
std::optional<uint32_t> ReadSendOK(const uint8_t* p, size_t n); // the channel id
std::optional<FileChunk> ReadFileChunk(const uint8_t* p, size_t n);

std::vector<uint8_t> LoginReply(uint16_t result, const std::string& url);
std::vector<uint8_t> SubFileReply(uint16_t result, uint16_t index, uint32_t channelID, uint32_t tag);
std::vector<uint8_t> SeekMessage(uint32_t channelID, uint32_t offset);
std::vector<uint8_t> RecvOKMessage(uint32_t channelID);
std::vector<uint8_t> ByeMessage();
std::vector<uint8_t> DownloadLoginReply(uint16_t result, uint32_t totalSize, uint16_t count, const std::string& url);
// The name travels as it is, however long (a client must cope with any length).
std::vector<uint8_t> DownloadSubFileReply(uint16_t result, const SubFileGrant& grant);
std::vector<uint8_t> FileDataMessage(uint32_t channelID, uint32_t offset, const uint8_t* data, uint32_t length);
std::vector<uint8_t> SendOKMessage(uint32_t channelID);

} // namespace testbed::file
