// What the relay sends one peer of a share: blocks numbered for that peer and cut into pieces
// as they leave. A block of the host is held once, read-only, by every viewer it goes to; each
// piece leaves as its head and its slice of the block, which the session frames into its packet
// without a join, so a viewer costs no copy of its own beyond what the session layer keeps.
//
// The relay's worker queues blocks (Enqueue) and one sender thread at a time sends them (Pump,
// ShareSenders) without holding the queue's lock over a send. A queue that already holds
// something takes a block only within its bound; a block that does not fit is dropped whole
// (its number is used up, so the viewer sees the gap) and the peer counts as weak until the
// queue drains. Once the session refuses data, sending waits for its send-ready (Resume).
#pragma once

#include "sessionmanager/isessionmanager.h"
#include "testbed/share/BlockBuffers.h"
#include "testbed/share/ShareWire.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace testbed::share {

// How a block's pieces leave: whole, or spoilt the way a test asks toward viewers.
enum class PieceShape
{
    Whole,
    MissingSecond, // the second piece is left out
    Reversed,      // the last piece first
    Oversized,     // pieces carry one byte more than the framing allows
    Unframed,      // a message of its own (a reply, a notice): sent as it stands, unnumbered
};

class ShareOutbox
{
public:
    // `lane`: the sender thread that serves this outbox (ShareSenders::NextLane).
    ShareOutbox(ISessionManager2* manager, uint16_t session, size_t lane)
        : m_manager(manager), m_session(session), m_lane(lane)
    {
    }
    ShareOutbox(const ShareOutbox&) = delete;
    ShareOutbox& operator=(const ShareOutbox&) = delete;

    uint16_t Session() const { return m_session; }
    size_t Lane() const { return m_lane; }

    struct Queued
    {
        bool weakChanged = false;
        bool serve = false; // a sender should pump
    };
    // Numbers the block for this peer and queues it, or drops it past `boundBytes` of queued
    // payload. An unframed message is always queued: it keeps its place behind the blocks.
    Queued Enqueue(const SharedBlock& block, PieceShape shape, size_t boundBytes);
    // The session takes data again: true when a sender should pump.
    bool Resume();
    // Closes the session once what is queued has left: true when a sender should pump.
    bool CloseWhenSent();
    // The session is gone: what waits is dropped and nothing more is sent, so that nothing
    // reaches a later session given the same id.
    void Abandon();
    // Sends what waits until the queue is empty or the session refuses; true when the weak
    // state changed. Pumps never overlap: a second waits for the first.
    bool Pump();
    // Pumps on the calling thread when no pump is under way and all that waits is one block of
    // at most `smallBytes`, not yet begun: a small block, an input event above all, then leaves
    // without waking a sender. False when a sender must pump; else `weakChanged` as Pump's.
    bool PumpIfSmall(size_t smallBytes, bool& weakChanged);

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
    // Pump's body, with m_pumping held.
    bool PumpHeld();
    // Frames and sends one piece of `pending`: the session layer's result.
    HRESULT SendPiece(const Pending& pending, size_t position);

    ISessionManager2* m_manager;
    uint16_t m_session;
    size_t m_lane;
    std::mutex m_pumping; // held by the one thread that pumps
    std::mutex m_mutex;   // guards what follows, never held over a send
    uint16_t m_sequence = 0;
    std::deque<Pending> m_queue;
    size_t m_queuedBytes = 0; // payload of the queued blocks
    bool m_refused = false;   // the session refused; waiting for its send-ready
    bool m_closeWhenSent = false;
    bool m_abandoned = false;
    uint64_t m_resumes = 0;   // send-readies so far
    std::atomic<bool> m_weak{false};
    std::atomic<uint64_t> m_dropped{0};
};

} // namespace testbed::share
