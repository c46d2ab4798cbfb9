#include "testbed/share/ShareOutbox.h"

#include "sessionmanager/sessiondefine.h"

#include <algorithm>
#include <utility>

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

size_t PiecesOf(const SharedBlock& block, PieceShape shape)
{
    if (shape == PieceShape::Unframed)
        return 1;
    return PiecesSent(shape, PieceCount(block->size(), PayloadOf(shape)));
}

} // namespace

ShareOutbox::Queued ShareOutbox::Enqueue(const SharedBlock& block, PieceShape shape, size_t boundBytes)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    Queued queued;
    if (m_abandoned)
        return queued;
    const bool framed = shape != PieceShape::Unframed;
    const uint16_t sequence = framed ? m_sequence++ : 0;
    // Whole blocks only: one that does not fit is lost, and the peer with it is weak.
    if (framed && !m_queue.empty() && m_queuedBytes + block->size() > boundBytes) {
        m_dropped.fetch_add(1);
        queued.weakChanged = !m_weak.exchange(true);
        return queued;
    }
    m_queuedBytes += block->size();
    m_queue.push_back({block, sequence, shape});
    queued.serve = !m_refused;
    return queued;
}

bool ShareOutbox::Resume()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    ++m_resumes;
    m_refused = false;
    return !m_queue.empty();
}

void ShareOutbox::Abandon()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_abandoned = true;
    m_closeWhenSent = false;
    m_queue.clear();
    m_queuedBytes = 0;
}

bool ShareOutbox::CloseWhenSent()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_closeWhenSent = true;
    return !m_refused;
}

bool ShareOutbox::Pump()
{
    std::lock_guard<std::mutex> pumping(m_pumping);
    return PumpHeld();
}

bool ShareOutbox::PumpIfSmall(size_t smallBytes, bool& weakChanged)
{
    std::unique_lock<std::mutex> pumping(m_pumping, std::try_to_lock);
    if (!pumping.owns_lock())
        return false;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_refused || m_queue.size() != 1 || m_queue.front().sent != 0 || m_queuedBytes > smallBytes)
            return false;
    }
    weakChanged = PumpHeld();
    return true;
}

bool ShareOutbox::PumpHeld()
{
    for (;;) {
        Pending next;
        uint64_t resumes = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_queue.empty()) {
                const bool close = std::exchange(m_closeWhenSent, false);
                lock.unlock();
                if (close)
                    m_manager->CloseSession(m_session);
                return m_weak.exchange(false);
            }
            if (m_refused)
                return false;
            Pending& front = m_queue.front();
            if (front.sent >= PiecesOf(front.block, front.shape)) {
                m_queuedBytes -= front.block->size();
                m_queue.pop_front();
                continue;
            }
            next = front;
            resumes = m_resumes;
        }
        // Only this thread moves the front block on, and nobody else takes it away.
        const HRESULT hr = SendPiece(next, next.sent);
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_queue.empty())
            continue; // abandoned meanwhile
        Pending& front = m_queue.front();
        if (hr == S_OK)
            ++front.sent;
        else if (hr != SESSION_E_PENDING)
            front.sent = PiecesOf(front.block, front.shape); // the session is gone or broken
        else if (resumes == m_resumes)
            m_refused = true; // a send-ready that came meanwhile means: try again at once
    }
}

HRESULT ShareOutbox::SendPiece(const Pending& pending, size_t position)
{
    const Bytes& block = *pending.block;
    if (pending.shape == PieceShape::Unframed)
        return m_manager->SendData(m_session, block.data(), static_cast<int32_t>(block.size()));
    const size_t payload = PayloadOf(pending.shape);
    const size_t count = PieceCount(block.size(), payload);
    const size_t index = IndexAt(pending.shape, count, position);
    const size_t offset = index * payload;
    const size_t size = std::min(payload, block.size() - offset);
    // The head and the block's bytes go to the session as two pieces: the block is read where
    // it lies, straight into the session's packet.
    uint8_t head[kPieceHead];
    WritePieceHead(head, pending.sequence, static_cast<uint8_t>(count), static_cast<uint8_t>(index));
    const WNET_PIECE pieces[] = {{head, static_cast<uint32_t>(kPieceHead)},
                                 {block.data() + offset, static_cast<uint32_t>(size)}};
    return m_manager->SendDataPieces(m_session, pieces, 2);
}

} // namespace testbed::share
