// What the relay sends one peer of a share: blocks numbered for that peer and cut into pieces
// as they leave. A block of the host is held once, read-only, by every viewer it goes to; each
// piece is framed into this outbox's one scratch buffer just before the session takes it, so a
// viewer costs no copy of its own beyond what the session layer keeps.
//
// While the session refuses data the outbox queues whole blocks up to its bound; a block that
// does not fit is dropped whole (its number is used up, so the viewer sees the gap) and the
// peer counts as weak until the queue drains. The rest of a block that has begun goes out
// whole, whatever the bound. The outbox has a lock of its own, so senders on two threads keep
// one order per peer and nobody needs the relay's lock to send.
#pragma once

#include "sessionmanager/isessionmanager.h"
#include "testbed/share/ShareWire.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace testbed::share {

using SharedBlock = std::shared_ptr<const Bytes>;

// How a block's pieces leave: whole, or spoilt the way a test asks toward viewers.
enum class PieceShape
{
    Whole,
    MissingSecond, // the second piece is left out
    Reversed,      // the last piece first
    Oversized,     // pieces carry one byte more than the framing allows
};

class ShareOutbox
{
public:
    ShareOutbox(ISessionManager2* manager, uint16_t session) : m_manager(manager), m_session(session) {}
    ShareOutbox(const ShareOutbox&) = delete;
    ShareOutbox& operator=(const ShareOutbox&) = delete;

    uint16_t Session() const { return m_session; }
    // Sends the block now or queues it behind what waits, within `boundBytes` of queued
    // payload. True when the peer's weak state changed.
    bool Send(const SharedBlock& block, PieceShape shape, size_t boundBytes);
    // Sends what waits, until the session refuses again; true when the weak state changed.
    bool Flush();

    bool Weak() const { return m_weak.load(); }
    uint64_t Dropped() const { return m_dropped.load(); }

private:
    struct Pending
    {
        SharedBlock block;
        uint16_t sequence = 0;
        PieceShape shape = PieceShape::Whole;
        size_t sent = 0; // pieces of it that left
    };
    // Sends the pieces of `pending` from its next one on; false when the session refused one
    // (0x8000000A) and the rest must wait. Any other failure loses the rest of the block.
    bool SendPieces(Pending& pending);
    // Frames and sends one piece of `pending`: the session layer's result.
    HRESULT SendPiece(const Pending& pending, size_t position);

    ISessionManager2* m_manager;
    uint16_t m_session;
    std::mutex m_mutex; // guards the sending and everything below
    uint16_t m_sequence = 0;
    std::deque<Pending> m_queue;
    size_t m_queuedBytes = 0; // payload of the queued blocks
    Bytes m_scratch;          // one piece, framed
    std::atomic<bool> m_weak{false};
    std::atomic<uint64_t> m_dropped{0};
};

} // namespace testbed::share
