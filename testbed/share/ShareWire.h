// The desktop-share framing as the relay speaks it, written apart from the client's own so that
// the two meet as independent ends: message numbers, the replies and notices the relay sends,
// the cutting of a block into numbered pieces and the collecting of pieces into blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testbed::share {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kHostLogin = 4864;
constexpr uint16_t kHostBye = 4865;
constexpr uint16_t kViewLogin = 4866;
constexpr uint16_t kViewBye = 4867;
constexpr uint16_t kData = 4868;
constexpr uint16_t kFeedback = 4869;
constexpr uint16_t kHostLoginRep = 4880;
constexpr uint16_t kViewLoginRep = 4882;

constexpr size_t kHostLoginSize = 28;
constexpr size_t kHostByeSize = 24;
constexpr size_t kViewLoginSize = 32;
constexpr size_t kViewByeSize = 28;
constexpr size_t kPieceHead = 6;
constexpr size_t kPiecePayload = 64512;
constexpr size_t kMaxPieces = 255;

inline uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t Le32(const uint8_t* p)
{
    return Le16(p) | (static_cast<uint32_t>(Le16(p + 2)) << 16);
}
void AddLe16(Bytes& out, uint16_t value);
void AddLe32(Bytes& out, uint32_t value);

// The 16 identifier bytes as they travel.
using ShareKey = std::string;
inline ShareKey KeyAt(const uint8_t* p)
{
    return ShareKey(reinterpret_cast<const char*>(p), 16);
}

Bytes HostLoginReply(uint8_t version, uint16_t result, const ShareKey& share, uint32_t value);
Bytes ViewLoginReply(uint16_t result, const ShareKey& share, uint32_t first, uint32_t second);
Bytes HostByeMessage(const ShareKey& share, uint32_t user);
Bytes ViewByeMessage(const ShareKey& share, uint32_t first, uint32_t second);
Bytes FeedbackMessage(uint16_t total, uint16_t weak, uint16_t delay, uint16_t flowCmd);

// How many pieces of at most `piecePayload` bytes a block of `length` bytes takes; 0 for an
// empty block or one of more than 255 pieces, which cannot be sent.
size_t PieceCount(size_t length, size_t piecePayload = kPiecePayload);
// The 6-byte head of piece `index` of `count` of block `sequence`, written at `out`.
void WritePieceHead(uint8_t* out, uint16_t sequence, uint8_t count, uint8_t index);

// Puts one peer's pieces back into blocks. A piece that does not continue its block costs the
// whole block; blocks longer than the limit are dropped as they grow.
class PieceCollector
{
public:
    explicit PieceCollector(size_t limit) : m_limit(limit) {}
    // The block this piece finished, if any; `fault` names what was wrong with a dropped piece.
    std::optional<Bytes> Add(const uint8_t* message, size_t length, std::string* fault);
    // Whether the next block has no buffer yet; GiveBuffer hands it one (its capacity is what
    // counts), which it then collects into instead of fresh memory.
    bool NeedsBuffer() const { return !m_open && m_block.capacity() == 0; }
    void GiveBuffer(Bytes&& buffer)
    {
        if (NeedsBuffer())
            m_block = std::move(buffer);
    }

private:
    size_t m_limit;
    Bytes m_block;
    bool m_open = false; // a block is being collected
    uint16_t m_sequence = 0;
    uint8_t m_count = 0;
    uint8_t m_next = 0;
};

} // namespace testbed::share
