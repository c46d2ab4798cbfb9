// The reliable-UDP protocol (KCP): an ARQ scheme that numbers, acknowledges, orders and
// retransmits segments over a datagram transport. One control block serves one conversation;
// it is not thread-safe, its owner serialises every call (the session's KCP lock).
//
// Wire segment, little-endian, 24-byte header: conv u32, cmd u8, frg u8, wnd u16, ts u32,
// sn u32, una u32, len u32, then len data bytes. A datagram holds whole segments back to back
// and is at most the MTU.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <utility>
#include <vector>

namespace sessionlayer {

class CKcp
{
public:
    // Called with each datagram to put on the wire; the result is not used.
    using OutputFn = int (*)(const char* pbData, int nLen, CKcp* pKcp, void* pUser);

    static constexpr uint32_t kHeaderSize = 24;
    static constexpr uint32_t kDefaultMtu = 1400;
    static constexpr uint8_t kCmdPush = 81;
    static constexpr uint8_t kCmdAck = 82;
    static constexpr uint8_t kCmdWindowAsk = 83;
    static constexpr uint8_t kCmdWindowTell = 84;
    // Largest message send accepts: the receiving session reassembles into a buffer this size.
    static constexpr int kMaxMessage = 65536;
    // Send refuses a message while this many segments already wait in the send queue.
    static constexpr uint32_t kSendQueueLimit = 2048;

    CKcp(uint32_t dwConv, void* pUser);
    CKcp(const CKcp&) = delete;
    CKcp& operator=(const CKcp&) = delete;

    void SetOutput(OutputFn fn) { m_output = fn; }

    // 0 when queued; -1 for an empty or negative length or a full send queue; -2 for a message
    // over kMaxMessage bytes or one that would need 256 or more fragments.
    int Send(const char* pbData, int nLen);
    // 0 when parsed; -1 null data, under a header or foreign conversation; -2 a segment's len
    // runs past the datagram; -3 unknown command. Parsing stops at the first bad segment.
    // -4 when the datagram was parsed but held a push whose fragment count is at least the
    // receive window: such a message can never be completed, and its segments are refused.
    int Input(const char* pbData, int64_t nSize);
    // Input on a fresh clock: the round-trip samples of the acknowledgements in the datagram
    // are taken against dwCurrent rather than the last Update's time, which can be a whole
    // interval old now that segments leave between Updates (FlushNew).
    int Input(const char* pbData, int64_t nSize, uint32_t dwCurrent);
    // Removes the next whole message unread (one too large for the reader's buffer): its
    // length, or Recv's -1 / -2 when there is none.
    int DropMessage();
    // Whether a datagram could belong to this conversation as it stands, without changing it:
    // every segment well formed and of this conversation, its una within what was sent, a
    // push within the last or the next receive window, an ack at most a send window below
    // what is outstanding. Nothing may trail the last segment.
    bool IsInWindow(const char* pbData, int64_t nSize) const;
    // The next whole message: its length; -1 nothing queued; -2 message not complete yet;
    // -3 buffer too small. A negative nLen peeks (|nLen| is the buffer size).
    int Recv(char* pbBuffer, int nLen);
    // Records the clock and flushes when the flush time has come.
    void Update(uint32_t dwCurrent);
    // Sends at once, stamped with dwCurrent, the queued segments the send window admits, as
    // reliable-UDP stacks do on a send in no-delay mode, so new data does not wait for the
    // flush schedule. Acknowledgements, window probes and retransmissions keep to Update's
    // schedule. Nothing before the first Update. The number of segments sent.
    int FlushNew(uint32_t dwCurrent);
    // When Update should next be called.
    uint32_t Check(uint32_t dwCurrent) const;
    // Arguments below 0 leave the setting unchanged.
    int SetNoDelay(int nNoDelay, int nInterval, int nResend, int nNoCwnd);
    // Arguments of 0 or less leave the window unchanged.
    int SetWindowSize(int nSendWnd, int nRecvWnd);
    void SetMinRto(uint32_t dwMinRto) { m_rxMinRto = dwMinRto; }
    void SetFastResend(int nResend) { m_fastResend = nResend < 0 ? 0 : nResend; }
    void SetStreamMode(bool bStream) { m_stream = bStream; }

    // Message bytes queued by Send and not yet acknowledged by the peer.
    uint32_t PendingBytes() const { return m_pendingBytes; }
    // Whether Send refuses every message until the queue drains.
    bool SendQueueFull() const { return m_sndQueue.size() >= kSendQueueLimit; }
    // 0 while alive; 0xFFFFFFFF once a segment was sent dead-link times.
    uint32_t State() const { return m_state; }
    uint32_t Rto() const { return m_rxRto; }
    uint32_t RemoteWindow() const { return m_rmtWnd; }
    uint32_t WaitingSegments() const { return static_cast<uint32_t>(m_sndQueue.size() + m_sndBuf.size()); }
    void* User() const { return m_user; }

private:
    struct Segment
    {
        uint32_t conv = 0, cmd = 0, frg = 0, wnd = 0, ts = 0, sn = 0, una = 0;
        uint32_t resendts = 0, rto = 0, fastack = 0, xmit = 0;
        std::vector<char> data;
    };

    void Flush();
    void FlushBuffer(size_t& nOffset);
    void Emit(const Segment& seg, size_t& nOffset);
    // What may be in flight: the send and remote windows, and the congestion window when used.
    uint32_t SendWindow() const;
    // Moves queued segments into the send buffer while the window admits them, unsent; how many.
    size_t AdmitQueued(uint32_t dwWindow);
    // A segment's first transmission, stamped now, with its first retransmission time.
    void SendFirst(Segment& seg, uint32_t dwWnd, size_t& nOffset);
    // Stamps a (re)transmission with the clock, the receive window and una, and emits it.
    void Transmit(Segment& seg, uint32_t dwWnd, size_t& nOffset);
    uint32_t UnusedWindow() const;
    void UpdateAck(int32_t nRtt);
    void ShrinkBuffer();
    void ParseAck(uint32_t sn);
    void ParseUna(uint32_t una);
    void ParseFastAck(uint32_t sn);
    void ParseData(Segment&& seg);
    void MoveReadySegments();
    int PeekSize() const;

    uint32_t m_conv;
    uint32_t m_mtu = kDefaultMtu, m_mss = kDefaultMtu - kHeaderSize;
    uint32_t m_state = 0;
    uint32_t m_sndUna = 0, m_sndNxt = 0, m_rcvNxt = 0;
    uint32_t m_ssthresh = 2;
    int32_t m_rxRttVal = 0, m_rxSrtt = 0;
    uint32_t m_rxRto = 200, m_rxMinRto = 100;
    uint32_t m_sndWnd = 32, m_rcvWnd = 32, m_rmtWnd = 32, m_cwnd = 0, m_incr = 0;
    uint32_t m_probe = 0;
    uint32_t m_current = 0, m_interval = 100, m_tsFlush = 100;
    bool m_updated = false;
    uint32_t m_tsProbe = 0, m_probeWait = 0;
    uint32_t m_deadLink = 20;
    uint32_t m_noDelay = 0;
    int m_fastResend = 0;
    bool m_noCwnd = false;
    bool m_stream = false;
    uint32_t m_pendingBytes = 0;
    std::deque<Segment> m_sndQueue;
    std::list<Segment> m_sndBuf;
    std::list<Segment> m_rcvBuf;
    std::deque<Segment> m_rcvQueue;
    std::vector<std::pair<uint32_t, uint32_t>> m_ackList; // (sn, ts)
    std::vector<char> m_buffer;
    void* m_user;
    OutputFn m_output = nullptr;
};

// Signed distance a - b of two 32-bit millisecond ticks for the session's KCP servicing: a
// difference of a million ms or more is taken as a wrapped clock, which counts as later.
int64_t TimeDiff(uint32_t a, uint32_t b);

} // namespace sessionlayer
