/*
 * Converts between raw bytes and the structs of the file-transfer protocol, keeping no state
 * between calls. A reader matches the type through MessageType, which also covers a null or too
 * short buffer, then checks the length, and only then takes fields at fixed offsets. The builders
 * append to a fresh vector with Put16 and Put32, so the order of their calls is the layout on the
 * wire.
 */
#include "testbed/file/FileServerWire.h"

#include <cstring>

namespace testbed::file {

namespace {

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Low half first: the bytes 78 56 34 12 read as 0x5678 and 0x1234 and give 0x12345678.
uint32_t Get32(const uint8_t* p) { return Get16(p) | (static_cast<uint32_t>(Get16(p + 2)) << 16); }

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, static_cast<uint16_t>(v));
    Put16(out, static_cast<uint16_t>(v >> 16));
}

// A string field of length l at p: text up to its NUL (the last byte is taken as the NUL).
std::string Text(const uint8_t* p, uint16_t l)
{
    if (l == 0)
        return {};
    // The last byte is dropped unread, and c_str() then cuts at an earlier NUL: a field of 6
    // holding ab, NUL, cd, NUL gives ab.
    std::string s(reinterpret_cast<const char*>(p), l - 1u);
    return std::string(s.c_str());
}

} // namespace

uint16_t MessageType(const uint8_t* p, size_t n)
{
    return p && n >= 2 ? Get16(p) : 0;
}

std::optional<LoginRequest> ReadLoginRequest(const uint8_t* p, size_t n)
{
    if (MessageType(p, n) != kSendLoginReq || n < 36)
        return std::nullopt;
    const uint16_t l = Get16(p + 34);
    // The name must end exactly where the message does: a length of 5 needs 41 bytes. A length of
    // 0 passes with 36 and gives an empty name.
    if (n != 36u + l)
        return std::nullopt;
    LoginRequest r{};
    r.userID = Get32(p + 4);
    r.checkCode = Get32(p + 8);
    std::memcpy(r.guid, p + 12, 16);
    r.totalSize = Get32(p + 28);
    r.count = Get16(p + 32);
    r.name = Text(p + 36, l);
    return r;
}

std::optional<SubFileRequest> ReadSubFileRequest(const uint8_t* p, size_t n)
{
    // 13 is the 12-byte head plus one name byte, so unlike a login, a request with a name length
    // of 0 is refused.
    if (MessageType(p, n) != kSendReq || n < 13)
        return std::nullopt;
    const uint16_t l = Get16(p + 10);
    if (n != 12u + l)
        return std::nullopt;
    SubFileRequest r{};
    r.index = Get16(p + 2);
    r.size = Get32(p + 4);
    r.compressed = p[8];
    r.mainName = p[9];
    r.name = Text(p + 12, l);
    return r;
}

std::optional<ChannelStart> ReadChannelStart(const uint8_t* p, size_t n)
{
    if (MessageType(p, n) != kSendStart || n != 12)
        return std::nullopt;
    return ChannelStart{p[2], Get32(p + 4), Get32(p + 8)};
}

std::optional<uint32_t> ReadSendOK(const uint8_t* p, size_t n)
{
    if (MessageType(p, n) != kSendOK || n != 6)
        return std::nullopt;
    return Get32(p + 2);
}

std::optional<FileChunk> ReadFileChunk(const uint8_t* p, size_t n)
{
    if (MessageType(p, n) != kFileData || n < 14)
        return std::nullopt;
    const uint32_t length = Get32(p + 10);
    // Summed in 64 bits, since a length near 0xFFFFFFFF would wrap a 32-bit sum and could match a
    // short message.
    if (static_cast<uint64_t>(n) != 14u + static_cast<uint64_t>(length))
        return std::nullopt;
    // The data is not copied: the chunk points into p and is good only as long as that buffer.
    return FileChunk{Get32(p + 2), Get32(p + 6), p + 14, length};
}

std::vector<uint8_t> LoginReply(uint16_t result, const std::string& url)
{
    std::vector<uint8_t> out;
    Put16(out, kSendLoginRep);
    Put16(out, result);
    Put16(out, static_cast<uint16_t>(url.size() + 1));
    out.insert(out.end(), url.begin(), url.end());
    out.push_back(0);
    return out;
}

std::vector<uint8_t> SubFileReply(uint16_t result, uint16_t index, uint32_t channelID, uint32_t tag)
{
    std::vector<uint8_t> out;
    Put16(out, kSendRep);
    Put16(out, result);
    Put16(out, index);
    Put32(out, channelID);
    Put32(out, tag);
    return out;
}

std::vector<uint8_t> SeekMessage(uint32_t channelID, uint32_t offset)
{
    std::vector<uint8_t> out;
    Put16(out, kFileSeek);
    Put32(out, channelID);
    Put32(out, offset);
    return out;
}

std::vector<uint8_t> RecvOKMessage(uint32_t channelID)
{
    std::vector<uint8_t> out;
    Put16(out, kRecvOK);
    Put32(out, channelID);
    return out;
}

std::vector<uint8_t> ByeMessage()
{
    std::vector<uint8_t> out;
    Put16(out, kBye);
    Put16(out, 0);
    return out;
}

} // namespace testbed::file
