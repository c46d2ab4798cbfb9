#include "testbed/share/ShareOutbox.h"

#include "sessionmanager/sessiondefine.h"

#include <algorithm>
#include <cstring>

namespace testbed::share {

namespace {

size_t PayloadOf(PieceShape shape)
{
    return shape == PieceShape::Oversized ? kPiecePayload + 1 : kPiecePayload;
}

// Pieces of a block of `count` that leave in this shape.
size_t PiecesSent(PieceShape shape, size_t count)
{
    return shape == PieceShape::MissingSecond && count > 1 ? count - 1 : count;
}

// The index of the piece that leaves at `position`.
size_t IndexAt(PieceShape shape, size_t count, size_t position)
{
    switch (shape) {
    case PieceShape::MissingSecond: return position == 0 ? 0 : position + 1;
    case PieceShape::Reversed: return count - 1 - position;
    default: return position;
    }
}

} // namespace

bool ShareOutbox::Send(const SharedBlock& block, PieceShape shape, size_t boundBytes)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    Pending pending{block, m_sequence++, shape};
    if (!m_queue.empty()) {
        // Whole blocks only: one that does not fit is lost, and the peer with it is weak.
        if (m_queuedBytes + block->size() > boundBytes) {
            m_dropped.fetch_add(1);
            return !m_weak.exchange(true);
        }
    } else if (SendPieces(pending)) {
        return false;
    }
    m_queuedBytes += block->size();
    m_queue.push_back(std::move(pending));
    return false;
}

bool ShareOutbox::Flush()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    while (!m_queue.empty()) {
        if (!SendPieces(m_queue.front()))
            return false;
        m_queuedBytes -= m_queue.front().block->size();
        m_queue.pop_front();
    }
    return m_weak.exchange(false);
}

bool ShareOutbox::SendPieces(Pending& pending)
{
    const size_t total = PiecesSent(pending.shape, PieceCount(pending.block->size(), PayloadOf(pending.shape)));
    for (; pending.sent < total; ++pending.sent) {
        const HRESULT hr = SendPiece(pending, pending.sent);
        if (hr == SESSION_E_PENDING)
            return false;
        if (hr != S_OK)
            break; // the session is gone or broken: the rest of the block with it
    }
    pending.sent = total;
    return true;
}

HRESULT ShareOutbox::SendPiece(const Pending& pending, size_t position)
{
    const Bytes& block = *pending.block;
    const size_t payload = PayloadOf(pending.shape);
    const size_t count = PieceCount(block.size(), payload);
    const size_t index = IndexAt(pending.shape, count, position);
    const size_t offset = index * payload;
    const size_t size = std::min(payload, block.size() - offset);
    if (m_scratch.size() < kPieceHead + payload)
        m_scratch.resize(kPieceHead + payload);
    WritePieceHead(m_scratch.data(), pending.sequence, static_cast<uint8_t>(count), static_cast<uint8_t>(index));
    std::memcpy(m_scratch.data() + kPieceHead, block.data() + offset, size);
    return m_manager->SendData(m_session, m_scratch.data(), static_cast<int32_t>(kPieceHead + size));
}

} // namespace testbed::share
