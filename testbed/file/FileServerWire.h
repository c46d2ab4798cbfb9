// The server's side of the file-transfer protocol: reading what a client sends (every length
// checked before a byte is read; a malformed message reads as nothing) and building replies.
// Little-endian, packed, a u16 type first; strings are a u16 length counting a final NUL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testbed::file {

enum : uint16_t
{
    kSendLoginReq = 5120,
    kBye = 5122,
    kSendReq = 5124,
    kSendLoginRep = 5136,
    kSendRep = 5140,
    kSendStart = 5152,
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

uint16_t MessageType(const uint8_t* p, size_t n); // 0 when shorter than a type
std::optional<LoginRequest> ReadLoginRequest(const uint8_t* p, size_t n);
std::optional<SubFileRequest> ReadSubFileRequest(const uint8_t* p, size_t n);
std::optional<ChannelStart> ReadChannelStart(const uint8_t* p, size_t n);
std::optional<uint32_t> ReadSendOK(const uint8_t* p, size_t n); // the channel id
std::optional<FileChunk> ReadFileChunk(const uint8_t* p, size_t n);

std::vector<uint8_t> LoginReply(uint16_t result, const std::string& url);
std::vector<uint8_t> SubFileReply(uint16_t result, uint16_t index, uint32_t channelID, uint32_t tag);
std::vector<uint8_t> SeekMessage(uint32_t channelID, uint32_t offset);
std::vector<uint8_t> RecvOKMessage(uint32_t channelID);
std::vector<uint8_t> ByeMessage();

} // namespace testbed::file
