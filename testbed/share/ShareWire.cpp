#include "testbed/share/ShareWire.h"

#include <algorithm>

namespace testbed::share {

void AddLe16(Bytes& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void AddLe32(Bytes& out, uint32_t value)
{
    AddLe16(out, static_cast<uint16_t>(value));
    AddLe16(out, static_cast<uint16_t>(value >> 16));
}

namespace {

void AddKey(Bytes& out, const ShareKey& share)
{
    out.insert(out.end(), share.begin(), share.end());
}

} // namespace

Bytes HostLoginReply(uint8_t version, uint16_t result, const ShareKey& share, uint32_t value)
{
    Bytes out;
    AddLe16(out, kHostLoginRep);
    out.push_back(version);
    out.push_back(0);
    AddLe16(out, result);
    AddKey(out, share);
    AddLe32(out, value);
    return out;
}

Bytes ViewLoginReply(uint16_t result, const ShareKey& share, uint32_t first, uint32_t second)
{
    Bytes out;
    AddLe16(out, kViewLoginRep);
    AddLe16(out, 0);
    AddLe16(out, result);
    AddKey(out, share);
    AddLe32(out, first);
    AddLe32(out, second);
    return out;
}

Bytes HostByeMessage(const ShareKey& share, uint32_t user)
{
    Bytes out;
    AddLe16(out, kHostBye);
    AddLe16(out, 0);
    AddKey(out, share);
    AddLe32(out, user);
    return out;
}

Bytes ViewByeMessage(const ShareKey& share, uint32_t first, uint32_t second)
{
    Bytes out;
    AddLe16(out, kViewBye);
    AddLe16(out, 0);
    AddKey(out, share);
    AddLe32(out, first);
    AddLe32(out, second);
    return out;
}

Bytes FeedbackMessage(uint16_t total, uint16_t weak, uint16_t delay, uint16_t flowCmd)
{
    Bytes out;
    AddLe16(out, kFeedback);
    AddLe16(out, 0);
    AddLe16(out, total);
    AddLe16(out, weak);
    AddLe16(out, delay);
    AddLe16(out, flowCmd);
    return out;
}

size_t PieceCount(size_t length, size_t piecePayload)
{
    if (length == 0 || piecePayload == 0)
        return 0;
    const size_t count = (length + piecePayload - 1) / piecePayload;
    return count > kMaxPieces ? 0 : count;
}

void WritePieceHead(uint8_t* out, uint16_t sequence, uint8_t count, uint8_t index)
{
    out[0] = static_cast<uint8_t>(kData);
    out[1] = static_cast<uint8_t>(kData >> 8);
    out[2] = static_cast<uint8_t>(sequence);
    out[3] = static_cast<uint8_t>(sequence >> 8);
    out[4] = count;
    out[5] = index;
}

std::optional<Bytes> PieceCollector::Add(const uint8_t* message, size_t length, std::string* fault)
{
    auto drop = [&](const char* why) -> std::optional<Bytes> {
        if (fault)
            *fault = why;
        m_open = false;
        m_block.clear();
        return std::nullopt;
    };
    if (length <= kPieceHead || length > kPieceHead + kPiecePayload)
        return drop("piece length");
    const uint16_t sequence = Le16(message + 2);
    const uint8_t count = message[4];
    const uint8_t index = message[5];
    if (count == 0 || index >= count)
        return drop("piece index");
    if (index == 0) {
        m_open = true;
        m_block.clear();
        m_sequence = sequence;
        m_count = count;
        m_next = 0;
        // Room for every piece at once, so collecting copies each byte once; a one-piece block
        // takes exactly its size below.
        if (count > 1)
            m_block.reserve(std::min(m_limit, size_t{count} * kPiecePayload));
    } else if (!m_open || sequence != m_sequence || count != m_count || index != m_next) {
        return drop("piece out of order");
    }
    if (m_block.size() + (length - kPieceHead) > m_limit)
        return drop("block too long");
    m_block.insert(m_block.end(), message + kPieceHead, message + length);
    m_next = static_cast<uint8_t>(index + 1);
    if (m_next < m_count)
        return std::nullopt;
    m_open = false;
    Bytes block;
    block.swap(m_block);
    return block;
}

} // namespace testbed::share
