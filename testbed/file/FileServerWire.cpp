#include "testbed/file/FileServerWire.h"

#include <cstring>

namespace testbed::file {

namespace {

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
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

std::optional<ChannelStart> ReadChannelStart(const uint8_t* p, size_t n, uint16_t type)
{
    if (MessageType(p, n) != type || n != 12)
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
    if (static_cast<uint64_t>(n) != 14u + static_cast<uint64_t>(length))
        return std::nullopt;
    return FileChunk{Get32(p + 2), Get32(p + 6), p + 14, length};
}

std::optional<DownloadLogin> ReadDownloadLogin(const uint8_t* p, size_t n)
{
    if (MessageType(p, n) != kRecvLoginReq || n != 28)
        return std::nullopt;
    DownloadLogin r{};
    r.userID = Get32(p + 4);
    r.checkCode = Get32(p + 8);
    std::memcpy(r.guid, p + 12, 16);
    return r;
}

std::optional<uint16_t> ReadDownloadRequest(const uint8_t* p, size_t n)
{
    if (MessageType(p, n) != kRecvReq || n != 4)
        return std::nullopt;
    return Get16(p + 2);
}

std::optional<std::pair<uint32_t, uint32_t>> ReadFileSeek(const uint8_t* p, size_t n)
{
    if (MessageType(p, n) != kFileSeek || n != 10)
        return std::nullopt;
    return std::make_pair(Get32(p + 2), Get32(p + 6));
}

std::optional<uint32_t> ReadRecvOK(const uint8_t* p, size_t n)
{
    if (MessageType(p, n) != kRecvOK || n != 6)
        return std::nullopt;
    return Get32(p + 2);
}

std::vector<uint8_t> DownloadLoginReply(uint16_t result, uint32_t totalSize, uint16_t count, const std::string& url)
{
    std::vector<uint8_t> out;
    Put16(out, kRecvLoginRep);
    Put16(out, result);
    Put32(out, totalSize);
    Put16(out, count);
    Put16(out, static_cast<uint16_t>(url.size() + 1));
    out.insert(out.end(), url.begin(), url.end());
    out.push_back(0);
    return out;
}

std::vector<uint8_t> DownloadSubFileReply(uint16_t result, const SubFileGrant& grant)
{
    std::vector<uint8_t> out;
    Put16(out, kRecvRep);
    Put16(out, result);
    Put16(out, grant.index);
    Put32(out, grant.channelID);
    Put32(out, grant.tag);
    Put32(out, grant.size);
    out.push_back(grant.compressed);
    out.push_back(grant.mainName);
    Put16(out, static_cast<uint16_t>(grant.name.size() + 1));
    out.insert(out.end(), grant.name.begin(), grant.name.end());
    out.push_back(0);
    return out;
}

std::vector<uint8_t> FileDataMessage(uint32_t channelID, uint32_t offset, const uint8_t* data, uint32_t length)
{
    std::vector<uint8_t> out;
    out.reserve(14u + length);
    Put16(out, kFileData);
    Put32(out, channelID);
    Put32(out, offset);
    Put32(out, length);
    out.insert(out.end(), data, data + length);
    return out;
}

std::vector<uint8_t> SendOKMessage(uint32_t channelID)
{
    std::vector<uint8_t> out;
    Put16(out, kSendOK);
    Put32(out, channelID);
    return out;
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
