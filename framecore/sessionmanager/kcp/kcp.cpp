/*
 * Gives one conversation reliable, ordered messages over datagrams. Send cuts data into segments
 * on m_sndQueue; Flush or FlushNew numbers them, moves them to m_sndBuf as the window allows, and
 * packs them into datagrams for m_output. Input takes the peer's datagrams: acknowledgements
 * remove segments from m_sndBuf, and data passes through the sorted m_rcvBuf into m_rcvQueue,
 * where Recv finds whole messages. The code reads no clock and takes no lock, so the caller
 * supplies ticks and must keep calls from overlapping. Nothing is sent before the first Update,
 * which also has to be repeated to drive acknowledgements and resends.
 */
#include "sessionmanager/kcp/kcp.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace sessionlayer {

namespace {

constexpr uint32_t kAskSend = 1; // a window probe is due
constexpr uint32_t kAskTell = 2; // the peer asked for our window
constexpr uint32_t kProbeInit = 7000;
constexpr uint32_t kProbeLimit = 120000;
constexpr uint32_t kRtoMax = 60000;
constexpr uint32_t kThreshMin = 2;
// Emit writes the fragment number as one byte; 255 fragments are numbered 254 down to 0.
constexpr uint32_t kMaxFragments = 255;
// A restart of the flush schedule after the clock jumped this far either way.
constexpr int32_t kScheduleJump = 10000;

// Sequence numbers and ticks wrap; they are ordered by their signed 32-bit distance.
inline int32_t Diff(uint32_t later, uint32_t earlier)
{
    // Diff(5, 0xFFFFFFFE) is 7, so 5 counts as later across the wrap. The order holds only while
    // the two lie less than 2^31 apart.
    return static_cast<int32_t>(later - earlier);
}

// Bytes are written lowest first by shifting, so the wire format does not depend on the host's
// byte order or on alignment.
inline char* Put32(char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return p + 4;
}

inline char* Put16(char* p, uint32_t v)
{
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>((v >> 8) & 0xFF);
    return p + 2;
}

inline uint32_t Get32(const char* p)
{
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

inline uint32_t Get16(const char* p)
{
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    return b[0] | (b[1] << 8);
}

} // namespace

int64_t TimeDiff(uint32_t a, uint32_t b)
{
    // Values close together give their true distance. A larger gap is taken for a wrap of the
    // counter and gives only a sign: for a = 10 and b = 0xFFFFFFF0 the result is 1, a being the
    // later one.
    const int64_t d = static_cast<int64_t>(a) - static_cast<int64_t>(b);
    if (d > -1000000 && d < 1000000)
        return d;
    return a < b ? 1 : -1;
}

CKcp::CKcp(uint32_t dwConv, void* pUser)
    : m_conv(dwConv), m_buffer((kDefaultMtu + kHeaderSize) * 3), m_user(pUser)
{
}

// A negative argument leaves its setting as it is. An nResend of 0 turns fast resending off, and
// the interval is forced into 10 to 5000.
int CKcp::SetNoDelay(int nNoDelay, int nInterval, int nResend, int nNoCwnd)
{
    if (nNoDelay >= 0)
    {
        m_noDelay = static_cast<uint32_t>(nNoDelay);
        m_rxMinRto = nNoDelay ? 30 : 100;
    }
    if (nInterval >= 0)
        m_interval = static_cast<uint32_t>(std::clamp(nInterval, 10, 5000));
    if (nResend >= 0)
        m_fastResend = nResend;
    if (nNoCwnd >= 0)
        m_noCwnd = nNoCwnd != 0;
    return 0;
}

int CKcp::SetWindowSize(int nSendWnd, int nRecvWnd)
{
    if (nSendWnd > 0)
        m_sndWnd = static_cast<uint32_t>(nSendWnd);
    if (nRecvWnd > 0)
        m_rcvWnd = static_cast<uint32_t>(nRecvWnd);
    return 0;
}

int CKcp::Send(const char* pbData, int nLen)
{
    // Empty messages would never surface from Recv (length 0 ends the session's receive loop)
    // and larger ones than the peer's reassembly buffer would jam its receive queue.
    if (nLen <= 0 || !pbData)
        return -1;
    if (nLen > kMaxMessage)
        return -2;
    // Checked before the split, so the last message accepted may carry the queue past the limit by
    // its number of fragments.
    if (m_sndQueue.size() >= kSendQueueLimit)
        return -1;

    if (m_stream && !m_sndQueue.empty())
    {
        // Queued segments have no number yet and were never sent, so the last can still grow. With
        // m_mss 1000, a last segment of 900 bytes and 250 new ones, 100 go in here and 150 form a
        // segment below.
        Segment& last = m_sndQueue.back();
        if (last.data.size() < m_mss)
        {
            const size_t extend = std::min<size_t>(static_cast<size_t>(nLen), m_mss - last.data.size());
            last.data.insert(last.data.end(), pbData, pbData + extend);
            last.frg = 0;
            m_pendingBytes += static_cast<uint32_t>(extend);
            pbData += extend;
            nLen -= static_cast<int>(extend);
            if (nLen == 0)
                return 0;
        }
    }

    const uint32_t count = (static_cast<uint32_t>(nLen) + m_mss - 1) / m_mss;
    if (count > kMaxFragments)
        return -2;
    // Fragments count down so that 0 marks the end of a message: 2500 bytes at m_mss 1000 give
    // three, numbered 2, 1, 0. In stream mode each segment is 0 and stands alone.
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t size = std::min<uint32_t>(static_cast<uint32_t>(nLen), m_mss);
        Segment seg;
        seg.data.assign(pbData, pbData + size);
        seg.frg = m_stream ? 0 : count - i - 1;
        m_sndQueue.push_back(std::move(seg));
        m_pendingBytes += size;
        pbData += size;
        nLen -= static_cast<int>(size);
    }
    return 0;
}

// Counts what waits for Recv, not the out-of-order segments in m_rcvBuf. The comparison guards the
// unsigned subtraction if the window was made smaller than the queue.
uint32_t CKcp::UnusedWindow() const
{
    return m_rcvQueue.size() < m_rcvWnd ? m_rcvWnd - static_cast<uint32_t>(m_rcvQueue.size()) : 0;
}

void CKcp::UpdateAck(int32_t nRtt)
{
    // The time echoed is the peer's to choose: a round trip beyond the longest timeout says
    // nothing more, and larger ones would overflow the smoothing below.
    nRtt = std::min<int32_t>(nRtt, static_cast<int32_t>(kRtoMax));
    if (m_rxSrtt == 0)
    {
        m_rxSrtt = nRtt;
        m_rxRttVal = nRtt / 2;
    }
    else
    {
        // With a smoothed time of 100, a variation of 50 and a sample of 180: delta 80, variation
        // 57, smoothed time 110. At an interval of 100 the timeout is 110 + 228 = 338. The floor
        // of 1 keeps 0 free to mean that there is no estimate yet.
        const int32_t delta = std::abs(nRtt - m_rxSrtt);
        m_rxRttVal = (3 * m_rxRttVal + delta) / 4;
        m_rxSrtt = std::max((7 * m_rxSrtt + nRtt) / 8, 1);
    }
    const uint32_t rto = static_cast<uint32_t>(m_rxSrtt) +
                         std::max<uint32_t>(m_interval, 4 * static_cast<uint32_t>(m_rxRttVal));
    m_rxRto = std::clamp(rto, m_rxMinRto, kRtoMax);
}

// Must follow removals from m_sndBuf: the send window and the range checks on acknowledgements all
// start from m_sndUna.
void CKcp::ShrinkBuffer()
{
    m_sndUna = m_sndBuf.empty() ? m_sndNxt : m_sndBuf.front().sn;
}

void CKcp::ParseAck(uint32_t sn)
{
    if (Diff(sn, m_sndUna) < 0 || Diff(sn, m_sndNxt) >= 0)
        return;
    for (auto it = m_sndBuf.begin(); it != m_sndBuf.end(); ++it)
    {
        if (it->sn == sn)
        {
            m_pendingBytes -= static_cast<uint32_t>(it->data.size());
            m_sndBuf.erase(it);
            return;
        }
        // The buffer is in ascending order, so passing the place of sn means it was acknowledged
        // before.
        if (Diff(sn, it->sn) < 0)
            return;
    }
}

// The peer's una is the next number it expects, so everything below has arrived: una 5 removes 3
// and 4 but keeps 5.
void CKcp::ParseUna(uint32_t una)
{
    while (!m_sndBuf.empty() && Diff(una, m_sndBuf.front().sn) > 0)
    {
        m_pendingBytes -= static_cast<uint32_t>(m_sndBuf.front().data.size());
        m_sndBuf.pop_front();
    }
}

// Counts, for each segment still unacknowledged, how often a later one was acknowledged first;
// Flush resends at m_fastResend. Input calls this once with its highest number, so many
// acknowledgements in one datagram count as a single skip.
void CKcp::ParseFastAck(uint32_t sn)
{
    if (Diff(sn, m_sndUna) < 0 || Diff(sn, m_sndNxt) >= 0)
        return;
    for (Segment& seg : m_sndBuf)
    {
        if (Diff(sn, seg.sn) < 0)
            break;
        if (sn != seg.sn)
            ++seg.fastack;
    }
}

// The one place where m_rcvNxt advances: a gap or a full m_rcvQueue stops it. Recv and DropMessage
// therefore call it again after making room.
void CKcp::MoveReadySegments()
{
    while (!m_rcvBuf.empty() && m_rcvBuf.front().sn == m_rcvNxt && m_rcvQueue.size() < m_rcvWnd)
    {
        m_rcvQueue.push_back(std::move(m_rcvBuf.front()));
        m_rcvBuf.pop_front();
        ++m_rcvNxt;
    }
}

void CKcp::ParseData(Segment&& seg)
{
    const uint32_t sn = seg.sn;
    if (Diff(sn, m_rcvNxt + m_rcvWnd) >= 0 || Diff(sn, m_rcvNxt) < 0)
        return;
    // Segments mostly arrive in order, so the place is searched from the back.
    auto it = m_rcvBuf.end();
    while (it != m_rcvBuf.begin())
    {
        auto prev = std::prev(it);
        if (prev->sn == sn)
            return; // duplicate
        if (Diff(sn, prev->sn) > 0)
            break;
        it = prev;
    }
    m_rcvBuf.insert(it, std::move(seg));
    MoveReadySegments();
}

// Checks a whole datagram without changing any state: each segment must fit this conversation and
// the current windows, and the bytes must come out even. Input does not call it, so a caller
// wanting the check makes it first.
bool CKcp::IsInWindow(const char* pbData, int64_t nSize) const
{
    // (x - base) < count, all modulo 2^32: x lies in the count numbers from base on.
    const auto within = [](uint32_t x, uint32_t base, uint32_t count) { return x - base < count; };
    if (!pbData || nSize < static_cast<int64_t>(kHeaderSize))
        return false;
    while (nSize >= static_cast<int64_t>(kHeaderSize))
    {
        const uint32_t cmd = static_cast<uint8_t>(pbData[4]);
        const uint32_t sn = Get32(pbData + 12);
        const uint32_t una = Get32(pbData + 16);
        const uint32_t len = Get32(pbData + 20);
        nSize -= kHeaderSize;
        // With m_sndUna 10 and m_sndNxt 13, una may be 10 to 13; the extra 1 admits 13, which
        // means everything sent has arrived.
        if (Get32(pbData) != m_conv || static_cast<int64_t>(len) > nSize || cmd < kCmdPush || cmd > kCmdWindowTell ||
            !within(una, m_sndUna, m_sndNxt - m_sndUna + 1))
            return false;
        // One window back and one ahead: with m_rcvNxt 100 and a window of 32, 68 to 131 pass. The
        // lower half admits resends of data whose acknowledgement was lost.
        if (cmd == kCmdPush && !within(sn, m_rcvNxt - m_rcvWnd, 2 * m_rcvWnd))
            return false;
        // Late acknowledgements up to one send window old pass, but a number not yet sent does
        // not.
        if (cmd == kCmdAck && !within(sn, m_sndUna - m_sndWnd, m_sndNxt - m_sndUna + m_sndWnd))
            return false;
        pbData += kHeaderSize + len;
        nSize -= len;
    }
    return nSize == 0;
}

// Sets the tick that round trips are measured against; the other overload uses the one left by the
// latest call that set it.
int CKcp::Input(const char* pbData, int64_t nSize, uint32_t dwCurrent)
{
    m_current = dwCurrent;
    return Input(pbData, nSize);
}

// Segments take effect one by one, so an error return does not undo those before the bad one. -4
// differs from the others: the datagram was processed to its end and only the oversized fragments
// were refused.
int CKcp::Input(const char* pbData, int64_t nSize)
{
    if (!pbData || nSize < static_cast<int64_t>(kHeaderSize))
        return -1;
    const uint32_t prevUna = m_sndUna;
    bool unfit = false;
    bool haveAck = false;
    uint32_t maxAck = 0;

    while (nSize >= static_cast<int64_t>(kHeaderSize))
    {
        const uint32_t conv = Get32(pbData);
        if (conv != m_conv)
            return -1;
        const uint32_t cmd = static_cast<uint8_t>(pbData[4]);
        const uint32_t frg = static_cast<uint8_t>(pbData[5]);
        const uint32_t wnd = Get16(pbData + 6);
        const uint32_t ts = Get32(pbData + 8);
        const uint32_t sn = Get32(pbData + 12);
        const uint32_t una = Get32(pbData + 16);
        const uint32_t len = Get32(pbData + 20);
        pbData += kHeaderSize;
        nSize -= kHeaderSize;
        if (static_cast<int64_t>(len) > nSize)
            return -2;
        if (cmd < kCmdPush || cmd > kCmdWindowTell)
            return -3;

        m_rmtWnd = wnd;
        ParseUna(una);
        ShrinkBuffer();

        if (cmd == kCmdAck)
        {
            // The echoed tick is our own send time; one that seems to lie in the future gives no
            // sample.
            if (Diff(m_current, ts) >= 0)
                UpdateAck(Diff(m_current, ts));
            ParseAck(sn);
            ShrinkBuffer();
            if (!haveAck || Diff(sn, maxAck) > 0)
                maxAck = sn;
            haveAck = true;
        }
        else if (cmd == kCmdPush && frg >= m_rcvWnd)
        {
            // Its message has more fragments than the receive queue can hold, so it could
            // never be completed and would hold up everything behind it: refused unacknowledged.
            unfit = true;
        }
        else if (cmd == kCmdPush)
        {
            if (Diff(sn, m_rcvNxt + m_rcvWnd) < 0)
            {
                // Numbers below m_rcvNxt are acknowledged again too: the earlier acknowledgement
                // may be lost, and the peer would otherwise keep resending data we already have.
                m_ackList.emplace_back(sn, ts);
                if (Diff(sn, m_rcvNxt) >= 0)
                {
                    Segment seg;
                    seg.conv = conv;
                    seg.cmd = cmd;
                    seg.frg = frg;
                    seg.wnd = wnd;
                    seg.ts = ts;
                    seg.sn = sn;
                    seg.una = una;
                    seg.data.assign(pbData, pbData + len);
                    ParseData(std::move(seg));
                }
            }
        }
        else if (cmd == kCmdWindowAsk)
        {
            m_probe |= kAskTell;
        }
        // kCmdWindowTell carries nothing beyond the window already taken above.
        pbData += len;
        nSize -= len;
    }

    if (haveAck)
        ParseFastAck(maxAck);

    // Congestion window growth on new acknowledgements (slow start, then additive increase).
    if (Diff(m_sndUna, prevUna) > 0 && m_cwnd < m_rmtWnd)
    {
        const uint32_t mss = m_mss;
        // Below the threshold the window gains one segment per Input call that moves m_sndUna,
        // however many segments were acknowledged. m_incr tracks the window in bytes.
        if (m_cwnd < m_ssthresh)
        {
            ++m_cwnd;
            m_incr += mss;
        }
        else
        {
            if (m_incr < mss)
                m_incr = mss;
            // With mss 1000 and a window of 10 (m_incr 10000), this adds 100 + 62. The window
            // becomes 11 once m_incr reaches 11000, after seven such calls.
            m_incr += (mss * mss) / m_incr + (mss / 16);
            if ((m_cwnd + 1) * mss <= m_incr)
                ++m_cwnd;
        }
        if (m_cwnd > m_rmtWnd)
        {
            m_cwnd = m_rmtWnd;
            m_incr = m_rmtWnd * mss;
        }
    }
    return unfit ? -4 : 0;
}

// Discards the next complete message without copying it and returns its size, or -1 if none is
// complete. The peer is told the new window at the next flush.
int CKcp::DropMessage()
{
    const int size = PeekSize();
    if (size < 0)
        return size;
    for (auto it = m_rcvQueue.begin(); it != m_rcvQueue.end();)
    {
        const bool last = it->frg == 0;
        it = m_rcvQueue.erase(it);
        if (last)
            break;
    }
    MoveReadySegments();
    m_probe |= kAskTell;
    return size;
}

int CKcp::PeekSize() const
{
    if (m_rcvQueue.empty())
        return -1;
    const Segment& first = m_rcvQueue.front();
    if (first.frg == 0)
        return static_cast<int>(first.data.size());
    // The first fragment's number says how many follow, so a 2 needs three queued segments before
    // the message is complete.
    if (m_rcvQueue.size() < first.frg + 1)
        return -1;
    int length = 0;
    for (const Segment& seg : m_rcvQueue)
    {
        length += static_cast<int>(seg.data.size());
        if (seg.frg == 0)
            break;
    }
    return length;
}

int CKcp::Recv(char* pbBuffer, int nLen)
{
    const bool peek = nLen < 0;
    // A negative nLen peeks: its magnitude is the buffer size and the message stays queued.
    // Widening before the negation keeps the smallest int from overflowing.
    const int64_t capacity = nLen < 0 ? -static_cast<int64_t>(nLen) : nLen;
    if (m_rcvQueue.empty())
        return -1;
    const int size = PeekSize();
    if (size < 0)
        return -2;
    if (size > capacity || (size > 0 && !pbBuffer))
        return -3;
    // Taken before anything is erased; a full queue means that a window of 0 may have been
    // announced to the peer.
    const bool recover = m_rcvQueue.size() >= m_rcvWnd;

    int copied = 0;
    for (auto it = m_rcvQueue.begin(); it != m_rcvQueue.end();)
    {
        if (!it->data.empty())
            std::memcpy(pbBuffer + copied, it->data.data(), it->data.size());
        copied += static_cast<int>(it->data.size());
        const bool last = it->frg == 0;
        it = peek ? std::next(it) : m_rcvQueue.erase(it);
        if (last)
            break;
    }
    MoveReadySegments();
    // The window reopened after being full: tell the peer without waiting for its probe.
    if (m_rcvQueue.size() < m_rcvWnd && recover)
        m_probe |= kAskTell;
    return copied;
}

void CKcp::FlushBuffer(size_t& nOffset)
{
    if (nOffset > 0 && m_output)
        m_output(m_buffer.data(), static_cast<int>(nOffset), this, m_user);
    nOffset = 0;
}

void CKcp::Emit(const Segment& seg, size_t& nOffset)
{
    // Sends what is packed before a segment that would pass m_mtu. Bare acknowledgements take 24
    // bytes each, so 58 share a datagram at an m_mtu of 1400.
    if (nOffset + kHeaderSize + seg.data.size() > m_mtu)
        FlushBuffer(nOffset);
    char* p = m_buffer.data() + nOffset;
    p = Put32(p, seg.conv);
    *p++ = static_cast<char>(seg.cmd);
    *p++ = static_cast<char>(seg.frg);
    p = Put16(p, seg.wnd);
    p = Put32(p, seg.ts);
    p = Put32(p, seg.sn);
    p = Put32(p, seg.una);
    p = Put32(p, static_cast<uint32_t>(seg.data.size()));
    if (!seg.data.empty())
        std::memcpy(p, seg.data.data(), seg.data.size());
    nOffset += kHeaderSize + seg.data.size();
}

// Packs acknowledgements first, then window probes, then data, all sharing datagrams. Before the
// first Update m_current holds no usable tick, so nothing is done.
void CKcp::Flush()
{
    if (!m_updated)
        return;
    size_t offset = 0;
    Segment ctl;
    ctl.conv = m_conv;
    ctl.wnd = UnusedWindow();
    ctl.una = m_rcvNxt;

    ctl.cmd = kCmdAck;
    for (const auto& [sn, ts] : m_ackList)
    {
        ctl.sn = sn;
        ctl.ts = ts;
        Emit(ctl, offset);
    }
    m_ackList.clear();
    ctl.sn = ctl.ts = 0;

    // A closed remote window is probed, at growing intervals, until the peer reopens it.
    if (m_rmtWnd == 0)
    {
        if (m_probeWait == 0)
        {
            // Seeing the window closed only starts the timer: the first probe leaves 7000 ticks
            // later, and the waits after it are 10500, 15750 and so on up to 120000.
            m_probeWait = kProbeInit;
            m_tsProbe = m_current + m_probeWait;
        }
        else if (Diff(m_current, m_tsProbe) >= 0)
        {
            m_probeWait = std::max(m_probeWait, kProbeInit);
            m_probeWait = std::min(m_probeWait + m_probeWait / 2, kProbeLimit);
            m_tsProbe = m_current + m_probeWait;
            m_probe |= kAskSend;
        }
    }
    else
    {
        m_tsProbe = 0;
        m_probeWait = 0;
    }
    if (m_probe & kAskSend)
    {
        ctl.cmd = kCmdWindowAsk;
        Emit(ctl, offset);
    }
    if (m_probe & kAskTell)
    {
        ctl.cmd = kCmdWindowTell;
        Emit(ctl, offset);
    }
    m_probe = 0;

    const uint32_t cwnd = SendWindow();
    AdmitQueued(cwnd);

    const uint32_t resent = m_fastResend > 0 ? static_cast<uint32_t>(m_fastResend) : 0xFFFFFFFFu;
    bool lost = false;
    bool change = false;
    for (Segment& seg : m_sndBuf)
    {
        if (seg.xmit == 0)
        {
            SendFirst(seg, ctl.wnd, offset);
            continue;
        }
        if (Diff(m_current, seg.resendts) >= 0)
        {
            ++seg.xmit;
            // Backs off by addition, not doubling: with m_rxRto at 200 the waits go 200, 400, 600,
            // or 200, 300, 400 in no-delay mode.
            seg.rto += m_noDelay == 0 ? m_rxRto : m_rxRto / 2;
            seg.resendts = m_current + seg.rto;
            lost = true;
        }
        else if (seg.fastack >= resent)
        {
            // A skipped segment is resent early without lengthening its timeout; clearing the
            // count makes it wait for a fresh series of skips.
            ++seg.xmit;
            seg.fastack = 0;
            seg.resendts = m_current + seg.rto;
            change = true;
        }
        else
        {
            continue;
        }
        Transmit(seg, ctl.wnd, offset);
    }
    FlushBuffer(offset);

    // Skips show that later data still gets through, so the window is only reduced: with 20 in
    // flight and m_fastResend 2, the threshold becomes 10 and the window 12.
    if (change)
    {
        const uint32_t inflight = m_sndNxt - m_sndUna;
        m_ssthresh = std::max(inflight / 2, kThreshMin);
        m_cwnd = m_ssthresh + resent;
        m_incr = m_cwnd * m_mss;
    }
    // Comes after the milder case so that a timeout in the same flush wins: a window of 32 leaves
    // a threshold of 16 and restarts from 1.
    if (lost)
    {
        m_ssthresh = std::max(cwnd / 2, kThreshMin);
        m_cwnd = 1;
        m_incr = m_mss;
    }
    // With congestion control on, a window of 0 would admit nothing, and no acknowledgement could
    // ever come to open it.
    if (m_cwnd < 1)
    {
        m_cwnd = 1;
        m_incr = m_mss;
    }
}

uint32_t CKcp::SendWindow() const
{
    uint32_t cwnd = std::min(m_sndWnd, m_rmtWnd);
    if (!m_noCwnd)
        cwnd = std::min(m_cwnd, cwnd);
    return cwnd;
}

// Numbers are given out here and nowhere else, which keeps m_sndBuf in ascending order. With
// m_sndUna 10 and a window of 4, segments up to 13 are admitted; if the window shrank below what
// is in flight, none are.
size_t CKcp::AdmitQueued(uint32_t dwWindow)
{
    size_t admitted = 0;
    while (Diff(m_sndNxt, m_sndUna + dwWindow) < 0 && !m_sndQueue.empty())
    {
        Segment seg = std::move(m_sndQueue.front());
        m_sndQueue.pop_front();
        seg.conv = m_conv;
        seg.cmd = kCmdPush;
        seg.sn = m_sndNxt++;
        seg.fastack = 0;
        seg.xmit = 0;
        m_sndBuf.push_back(std::move(seg));
        ++admitted;
    }
    return admitted;
}

void CKcp::SendFirst(Segment& seg, uint32_t dwWnd, size_t& nOffset)
{
    seg.xmit = 1;
    seg.rto = m_rxRto;
    // Outside no-delay mode the first wait has an eighth on top, 225 ticks for an m_rxRto of 200,
    // while seg.rto itself stays 200.
    seg.resendts = m_current + seg.rto + (m_noDelay == 0 ? (m_rxRto >> 3) : 0);
    Transmit(seg, dwWnd, nOffset);
}

void CKcp::Transmit(Segment& seg, uint32_t dwWnd, size_t& nOffset)
{
    seg.ts = m_current;
    seg.wnd = dwWnd;
    seg.una = m_rcvNxt;
    Emit(seg, nOffset);
    // Only marks the link as dead after too many sends of one segment; neither Send nor Flush
    // stops because of it.
    if (seg.xmit >= m_deadLink)
        m_state = 0xFFFFFFFFu;
}

// Sends newly admitted data at once instead of waiting for the flush schedule, and returns the
// number of segments. Queued acknowledgements, probes and resends are left to Flush.
int CKcp::FlushNew(uint32_t dwCurrent)
{
    if (!m_updated)
        return 0;
    m_current = dwCurrent;
    const size_t admitted = AdmitQueued(SendWindow());
    if (admitted == 0)
        return 0;
    // Only just admitted segments are unsent: every flush sends all it admits.
    const uint32_t wnd = UnusedWindow();
    size_t offset = 0;
    for (auto it = std::prev(m_sndBuf.end(), static_cast<std::ptrdiff_t>(admitted)); it != m_sndBuf.end(); ++it)
        SendFirst(*it, wnd, offset);
    FlushBuffer(offset);
    return static_cast<int>(admitted);
}

void CKcp::Update(uint32_t dwCurrent)
{
    m_current = dwCurrent;
    if (!m_updated)
    {
        m_updated = true;
        m_tsFlush = m_current;
    }
    int32_t slap = Diff(m_current, m_tsFlush);
    if (slap >= kScheduleJump || slap < -kScheduleJump)
    {
        m_tsFlush = m_current;
        slap = 0;
    }
    if (slap >= 0)
    {
        // Keeps a steady beat unless a whole interval was missed: with a flush due at 1000 and an
        // interval of 10, a call at 1003 sets 1010, but one at 1025 sets 1035, so missed flushes
        // are not made up in a burst.
        m_tsFlush += m_interval;
        if (Diff(m_current, m_tsFlush) >= 0)
            m_tsFlush = m_current + m_interval;
        Flush();
    }
}

// Tells the caller when to call Update next: the nearest of the due flush, the earliest resend and
// one interval. With a flush due in 8 ticks and a resend in 5, the answer is dwCurrent + 5.
uint32_t CKcp::Check(uint32_t dwCurrent) const
{
    if (!m_updated)
        return dwCurrent;
    uint32_t tsFlush = m_tsFlush;
    if (Diff(dwCurrent, tsFlush) >= kScheduleJump || Diff(dwCurrent, tsFlush) < -kScheduleJump)
        tsFlush = dwCurrent;
    if (Diff(dwCurrent, tsFlush) >= 0)
        return dwCurrent;
    const int32_t tmFlush = Diff(tsFlush, dwCurrent);
    int32_t tmPacket = 0x7FFFFFFF;
    for (const Segment& seg : m_sndBuf)
    {
        const int32_t d = Diff(seg.resendts, dwCurrent);
        if (d <= 0)
            return dwCurrent;
        tmPacket = std::min(tmPacket, d);
    }
    uint32_t minimal = static_cast<uint32_t>(std::min(tmPacket, tmFlush));
    minimal = std::min(minimal, m_interval);
    return dwCurrent + minimal;
}

} // namespace sessionlayer
