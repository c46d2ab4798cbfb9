// FEC decoding, in-order delivery and retransmission requests of the receive side.
#include "avqostransfer/fec/WFecDecoder.h"

#include "avqostransfer/AVQosTypes.h"
#include "avqostransfer/QosByteOrder.h"
#include "avqostransfer/QosLog.h"

#include <algorithm>
#include <cstring>

namespace avqos_transfer {

namespace {
// Turns arriving FEC units into data frames for a callback, repairing groups from parity and
// listing units to request again. Write files each unit into a window of group records, where slot
// 0 is the group after m_lastPushed; OutputGroups delivers from the front, and PushGroup retires
// that group and shifts the window. Request records what was asked for, and CheckNackTimeout
// repeats requests or gives groups up. SetFECParam must succeed before Write accepts anything.
// m_timedLock guards only the timed requests; the window and the other request state are used
// without it, so callers must serialise those calls.
constexpr uint32_t kSeqMask = 0x3FF;
constexpr uint32_t kSeqSpace = 1024;
// A retransmitted unit is recognised only near the window.
constexpr uint32_t kRetransReach = 128;
// A unit further ahead than this is an old unit that wrapped, not a future one.
constexpr uint32_t kMaxAhead = 959;
constexpr uint32_t kMaxBehind = 64;
constexpr uint32_t kMaxNackSends = 9;
constexpr uint32_t kMinNackInterval = 10;
constexpr uint32_t kNackResendSlackMs = 8;
constexpr size_t kMaxTimedNacks = 1024;

// Forward distance on the 10-bit sequence circle; unsigned wrap and the mask handle the turn, so
// from 1022 to 2 is 4.
uint32_t SeqDiff(uint32_t to, uint32_t from)
{
    return (to - from) & kSeqMask;
}

// Rounds up, so that any loss shows: 1 of 300 gives 1, not 0. The caller must rule out a whole of
// zero.
uint32_t CeilPercent(uint64_t part, uint64_t whole)
{
    return static_cast<uint32_t>((part * 100 + whole - 1) / whole);
}
} // namespace

WFecDecoder::~WFecDecoder()
{
    if (m_code)
        wfec_free(m_code);
}

std::unique_ptr<FecGroup> WFecDecoder::NewRecord(uint32_t seq)
{
    auto record = std::make_unique<FecGroup>();
    record->Reset(seq & kSeqMask);
    return record;
}

// Drops held units without delivering them. With m_havePushed cleared, the next unit written sets
// the position of the window afresh.
void WFecDecoder::Reset()
{
    if (m_code)
    {
        wfec_free(m_code);
        m_code = nullptr;
    }
    for (auto& slot : m_slots)
        slot.reset();
    m_nackRecords.clear();
    m_nackQueue.clear();
    {
        std::lock_guard<std::mutex> guard(m_timedLock);
        m_timedNacks.clear();
    }
    m_nackList.clear();
    m_havePushed = false;
    m_expected = 0;
    m_unrestored = 0;
}

bool WFecDecoder::SetFECParam(uint32_t k, uint32_t r, uint32_t maxR, uint32_t frameLen)
{
    if (r > kMaxFecR || k < 1 || k > kMaxFecK || maxR > kMaxFecR || maxR < r || frameLen < 1 ||
        frameLen > kMaxFecFrameLen)
    {
        AVQOS_LOG("ERR:WFecDecoder::SetFECParam stmid[%d],invalid param,k[%d] r[%d] maxr[%d] "
                  "framelen[%d].\n",
                  m_streamId, k, r, maxR, frameLen);
        return false;
    }
    // Unchanged settings keep the code and the window, so repeating the call loses no held units.
    // r is not compared, because the code is built for maxR parity units and r only has to stay
    // within that.
    if (m_code && frameLen == m_frameLen && k == m_k && maxR == m_maxR)
        return true;
    Reset();
    m_code = wfec_new(static_cast<int>(k), static_cast<int>(k + maxR));
    if (!m_code)
    {
        AVQOS_LOG("ERR:WFecDecoder::SetFECParam stmid[%d],wfec_new failed,k[%d] r[%d].\n",
                  m_streamId, k, r);
        // A zero m_k makes Write refuse every unit until a later call succeeds.
        m_k = 0;
        return false;
    }
    m_k = k;
    m_maxR = maxR;
    m_n = k + maxR;
    m_frameLen = frameLen;
    AVQOS_LOG("INF:WFecDecoder::SetFECParam stmid[%d] k[%d] r[%d] maxr[%d] framelen[%d].\n",
              m_streamId, k, r, maxR, frameLen);
    return true;
}

// Accepts groups ahead of the last pushed one and rejects those just behind it, allowing for wrap.
// With 1020 pushed, group 5 is numerically 1015 lower, more than kMaxBehind, so it counts as
// ahead; with 5 pushed, group 1020 is rejected as old.
bool WFecDecoder::IsValidFrame(uint32_t group, uint32_t index) const
{
    if (index >= m_n)
    {
        AVQOS_LOG("ERR:WFecDecoder::IsValidFrame stmid[%d] Invalid subseqnum[%d>%d].\n",
                  m_streamId, index, m_n);
        return false;
    }
    if (!m_havePushed)
        return true;
    if (group > m_lastPushed)
        return group - m_lastPushed < kMaxAhead;
    if (group < m_lastPushed)
        return m_lastPushed - group > kMaxBehind;
    return false;
}

// Compares the stored sequence as well as the distance. Before the first unit has set the window,
// only slot 0 can match.
int WFecDecoder::FindSlot(uint32_t group) const
{
    if (!m_havePushed)
        return m_slots[0] && m_slots[0]->seq == group ? 0 : -1;
    const uint32_t d = SeqDiff(group, m_lastPushed + 1);
    if (d < kWindow && m_slots[d] && m_slots[d]->seq == group)
        return static_cast<int>(d);
    return -1;
}

// Keeps heldIndex sorted, with heldBuffer moving in step, so payloads stay put while positions
// shift. Duplicates are refused, and so is any unit beyond m_k, since k distinct units are enough
// to rebuild the group. The unit must hold a header and m_frameLen bytes, which Write has checked.
bool WFecDecoder::InsertGroup(FecGroup* record, const uint8_t* unit, uint32_t index)
{
    if (!record || !unit || record->count >= m_k)
        return false;
    uint32_t pos = 0;
    while (pos < record->count && record->heldIndex[pos] < index)
        ++pos;
    if (pos < record->count && record->heldIndex[pos] == index)
    {
        AVQOS_LOG("ERR:WFecDecoder::InsertGroup stmid[%d] repeat subseqnum[%d].\n", m_streamId,
                  index);
        return false;
    }
    // Buffers in use are exactly heldBuffer[0..count); the first one not among them is free.
    if (record->buffers.size() < m_k)
        record->buffers.resize(m_k);
    // The search ends because count is below m_k here, so at least one of the m_k buffers is
    // unused.
    uint8_t freeBuffer = 0;
    for (;; ++freeBuffer)
    {
        bool used = false;
        for (uint32_t p = 0; p < record->count; ++p)
            used = used || record->heldBuffer[p] == freeBuffer;
        if (!used)
            break;
    }
    std::vector<uint8_t>& buffer = record->buffers[freeBuffer];
    buffer.resize(m_frameLen);
    std::memcpy(buffer.data(), unit + kFecUnitHeader, m_frameLen);
    for (uint32_t p = record->count; p > pos; --p)
    {
        record->heldIndex[p] = record->heldIndex[p - 1];
        record->heldBuffer[p] = record->heldBuffer[p - 1];
    }
    record->heldIndex[pos] = static_cast<uint8_t>(index);
    record->heldBuffer[pos] = freeBuffer;
    if (index < m_k)
        record->received[index] = true;
    ++record->count;
    // Restarts the wait in OutputGroups: an incomplete front group is given up kGiveUpMs after its
    // latest unit, not its first.
    record->lastInsert = m_clock->Now();
    return true;
}

// Marks the unit before calling out. The callback gets a pointer into the record's own buffer,
// which is reused once the group leaves the window, so it must not keep the pointer.
void WFecDecoder::Deliver(FecGroup& record, uint32_t position)
{
    const uint32_t index = record.heldIndex[position];
    record.nextIndex = index + 1;
    record.delivered = static_cast<uint16_t>(record.delivered | (1u << index));
    if (m_callback)
        m_callback->OnFecFrame(record.Payload(position), m_frameLen, record.seq, index);
}

// Parity never goes to the callback. When delivering on arrival, units leave in any order and need
// one bit each; in order, everything below nextIndex is finished, including holes that were
// skipped.
bool WFecDecoder::Undelivered(const FecGroup& record, uint32_t position) const
{
    const uint32_t index = record.heldIndex[position];
    if (index >= m_k)
        return false;
    return m_deliverOnArrival ? !(record.delivered & (1u << index)) : index >= record.nextIndex;
}

bool WFecDecoder::Pending(const FecGroup& record) const
{
    return m_deliverOnArrival ? record.delivered != (1u << m_k) - 1 : record.nextIndex < m_k;
}

void WFecDecoder::OutputGroups(bool firstUnit)
{
    while (m_slots[0])
    {
        FecGroup& record = *m_slots[0];
        for (uint32_t p = 0; p < record.count; ++p)
        {
            const uint32_t index = record.heldIndex[p];
            // In order, only the next index may leave, so a hole stops the run. The very first
            // unit is the exception: if it has index 2, it goes out at once and units 0 and 1 are
            // no longer awaited.
            if (m_deliverOnArrival ? Undelivered(record, p)
                                   : index == record.nextIndex ||
                                         (firstUnit && index < m_k && index >= record.nextIndex))
                Deliver(record, p);
        }
        if (Pending(record))
        {
            // An empty record means nothing of this group has arrived; it does not time out here
            // and waits for a unit, a window push or an expired request.
            if (record.count == 0)
                return;
            if (record.count < m_k)
            {
                if (TickElapsed(m_clock->Now(), record.lastInsert) < kGiveUpMs)
                    return;
            }
            else
            {
                // With m_k units held the gaps can be computed. PushGroup then delivers the
                // restored units along with the rest.
                Decode(record);
            }
        }
        PushGroup();
    }
}

// Needs exactly m_k held units, as it reads that many positions. Without parity among them all
// data is already present and there is nothing to solve. Each parity unit used stands in for one
// missing data unit, so with k = 3 and units 0, 2, 3 held, one unit is restored.
void WFecDecoder::Decode(FecGroup& record)
{
    uint8_t* packets[kMaxFecK];
    int indexes[kMaxFecK];
    uint32_t parity = 0;
    for (uint32_t p = 0; p < m_k; ++p)
    {
        packets[p] = record.Payload(p);
        indexes[p] = record.heldIndex[p];
        parity += record.heldIndex[p] >= m_k ? 1 : 0;
    }
    if (parity == 0 || wfec_decode(m_code, packets, indexes, static_cast<int>(m_frameLen)) != 0)
        return;
    // Decode rewrote the payloads in place and put data i at position i; the buffers now hold
    // data units 0..k-1 in the order of packets.
    for (uint32_t p = 0; p < m_k; ++p)
    {
        // The decoder may reorder the packet pointers, so the buffer behind each position is found
        // again by address.
        for (uint32_t b = 0; b < m_k; ++b)
        {
            if (record.buffers[b].data() == packets[p])
                record.heldBuffer[p] = static_cast<uint8_t>(b);
        }
        record.heldIndex[p] = static_cast<uint8_t>(p);
        record.received[p] = true;
    }
    m_restored += parity;
}

// Retires slot 0 whether or not it is complete: what can still be delivered goes out, holes are
// skipped, and missing data units are counted as lost. Losses are not counted for the first group
// pushed, which reception may have joined midway.
void WFecDecoder::PushGroup()
{
    m_expected += m_k;
    std::unique_ptr<FecGroup> record = std::move(m_slots[0]);
    if (record)
    {
        // A group that the window pushes out before it reached the front may still be whole
        // with its parity; its data is recovered rather than counted lost.
        if (record->count == m_k && Pending(*record))
            Decode(*record);
        for (uint32_t p = 0; p < record->count; ++p)
        {
            if (Undelivered(*record, p))
                Deliver(*record, p);
        }
        const uint32_t held = record->DataHeld(m_k);
        if (held < m_k && m_pushCount > 0)
            m_unrestored += m_k - held;
    }
    else if (m_pushCount > 0)
    {
        AVQOS_LOG("ERR:WFecDecoder::PushGroup stmid[%d] group lost!\n", m_streamId);
        m_unrestored += m_k;
    }
    ++m_pushCount;
    for (uint32_t s = 0; s + 1 < kWindow; ++s)
        m_slots[s] = std::move(m_slots[s + 1]);
    // The record is reused for the group that now enters at the far end, kWindow later than the
    // one that left.
    if (record)
        record->Reset(record->seq + kWindow);
    m_slots[kWindow - 1] = std::move(record);
    m_lastPushed = (m_lastPushed + 1) & kSeqMask;
    // m_lastPushed now names the group that just left. Without its record, CheckNackTimeout drops
    // the timed entry instead of asking again.
    if (m_nack)
        m_nackRecords.erase(m_lastPushed);
}

void WFecDecoder::Write(const uint8_t* unit, uint32_t length)
{
    if (!unit || m_k == 0 || length != m_frameLen + kFecUnitHeader)
    {
        AVQOS_LOG("INF:WFecDecoder::Write stmid[%d] args[%p %d %d] error!\n", m_streamId,
                  static_cast<const void*>(unit), length, m_frameLen);
        return;
    }
    const uint16_t header = GetLE16(unit);
    const uint32_t group = FecHdrGetGroupSeq(header);
    const uint32_t index = FecHdrGetIndex(header);

    bool retransmitted = false;
    // Clearing the bit before the validity check stops further requests for this unit even if the
    // window has already passed it. The reach holds on both sides of the circle: distances up to
    // 128 or from 896.
    if (m_nack && index < m_k && m_havePushed)
    {
        const uint32_t d = SeqDiff(group, m_lastPushed);
        if (d <= kRetransReach || d >= kSeqSpace - kRetransReach)
        {
            auto it = m_nackRecords.find(group);
            if (it != m_nackRecords.end())
            {
                retransmitted = true;
                it->second->mask = static_cast<uint16_t>(it->second->mask & ~(1u << index));
            }
        }
    }
    if (!IsValidFrame(group, index))
        return;

    bool firstUnit = false;
    FecGroup* inserted = nullptr;
    const int slot = FindSlot(group);
    if (slot >= 0)
    {
        if (InsertGroup(m_slots[slot].get(), unit, index))
            inserted = m_slots[slot].get();
    }
    else if (retransmitted)
    {
        // A late answer to a request must not move the window.
        return;
    }
    else if (!m_havePushed)
    {
        m_slots[0] = NewRecord(group);
        if (InsertGroup(m_slots[0].get(), unit, index))
            inserted = m_slots[0].get();
        // Places the window so that this group is slot 0; group 0 gives 1023.
        m_lastPushed = (group + kSeqSpace - 1) & kSeqMask;
        m_havePushed = true;
        firstUnit = true;
    }
    else
    {
        // Each push brings the group one slot closer, so a group two past the last slot needs two
        // pushes. At most kWindow pushes are made, which is enough to flush every group held.
        uint32_t d = SeqDiff(group, m_lastPushed + 1);
        for (uint32_t pushes = 0; d >= kWindow && pushes < kWindow; ++pushes, --d)
            PushGroup();
        if (d >= kWindow)
        {
            // Too far ahead to walk: start the window again at this group and count the
            // groups jumped over as lost.
            const uint32_t skipped = d;
            for (uint32_t s = 0; s < kWindow; ++s)
            {
                if (m_slots[s])
                    m_slots[s]->Reset(group + s);
            }
            m_expected += skipped * m_k;
            if (m_pushCount > 0)
                m_unrestored += skipped * m_k;
            m_lastPushed = (group + kSeqSpace - 1) & kSeqMask;
            d = 0;
        }
        if (!m_slots[d])
            m_slots[d] = NewRecord(group);
        if (InsertGroup(m_slots[d].get(), unit, index))
            inserted = m_slots[d].get();
        // Groups not seen at all get empty records, because MakeNack can only ask for units of a
        // slot that has one.
        for (uint32_t s = 0; s < d; ++s)
        {
            if (!m_slots[s])
                m_slots[s] = NewRecord(m_lastPushed + s + 1);
        }
    }

    // A data unit that stands alone leaves at once, whatever is missing before it.
    if (m_deliverOnArrival && inserted && index < m_k)
    {
        for (uint32_t p = 0; p < inserted->count; ++p)
        {
            if (inserted->heldIndex[p] == index && Undelivered(*inserted, p))
                Deliver(*inserted, p);
        }
    }
    OutputGroups(firstUnit);

    if (m_nack && !retransmitted && m_rtt <= kMaxRttForNack)
    {
        // The slot is looked up again because OutputGroups may have shifted the window. Groups at
        // least delay slots behind this one are asked for: a unit in slot 3 with a delay of 2
        // covers slots 0 and 1. The check on j keeps the unsigned subtraction from wrapping.
        const int j = FindSlot(group);
        const uint32_t delay = index >= 2 ? 1 : std::max<uint32_t>(m_nackDelay, 1);
        if (j >= 0 && static_cast<uint32_t>(j) >= delay)
        {
            for (uint32_t s = 0; s <= static_cast<uint32_t>(j) - delay; ++s)
            {
                if (m_slots[s] && !m_slots[s]->nackRequested)
                    MakeNack(s);
            }
        }
    }
}

// Builds a mask of the data units not received: with k = 4 and units 0 and 2 present it is 0x0A.
// Nothing is asked for until a first group has been pushed.
void WFecDecoder::MakeNack(uint32_t slot)
{
    FecGroup* record = m_slots[slot].get();
    if (!record || m_pushCount == 0)
        return;
    uint16_t mask = 0;
    for (uint32_t i = 0; i < m_k && i < 16; ++i)
    {
        if (!record->received[i])
            mask = static_cast<uint16_t>(mask | (1u << i));
    }
    Request(*record, mask, true);
}

void WFecDecoder::Request(FecGroup& record, uint16_t mask, bool whole)
{
    // A group asked for in part after a pause keeps its one record and timed entry; what is
    // asked for later is added to them, so that nothing already on its way is asked twice.
    const auto known = m_nackRecords.find(record.seq);
    if (known != m_nackRecords.end())
    {
        mask = static_cast<uint16_t>(mask & ~known->second->mask);
        if (mask == 0)
        {
            record.nackRequested = record.nackRequested || whole;
            return;
        }
    }
    // A full list returns before nackRequested is set, so the group can be tried again later.
    if (mask == 0 || m_nackList.size() >= kMaxNackList)
        return;
    // The low 16 bits carry the group and the high 16 the mask: group 5 with mask 0x0A becomes
    // 0x000A0005.
    m_nackList.push_back(record.seq | (uint32_t{mask} << 16));
    record.nackRequested = record.nackRequested || whole;
    if (known != m_nackRecords.end())
    {
        known->second->mask = static_cast<uint16_t>(known->second->mask | mask);
        return;
    }

    const uint32_t now = m_clock->Now();
    while (!m_nackQueue.empty() && TickElapsed(now, m_nackQueue.front().second) > kGiveUpMs)
    {
        m_nackRecords.erase(m_nackQueue.front().first);
        m_nackQueue.pop_front();
    }
    // The group map and the timed entry share this record, so a bit cleared by Write is also gone
    // from the next repeat.
    auto shared = std::make_shared<NackRecord>(NackRecord{record.seq, mask});
    m_nackRecords[record.seq] = shared;
    m_nackQueue.emplace_back(record.seq, now);
    {
        std::lock_guard<std::mutex> guard(m_timedLock);
        // Entries normally leave within 600 ms through CheckNackTimeout; the cap keeps a
        // client that stops calling it from growing the map without bound.
        if (m_timedNacks.size() >= kMaxTimedNacks)
            m_timedNacks.erase(m_timedNacks.begin());
        // Entries are keyed by creation time; groups requested in the same millisecond take the
        // next free key, while the true time stays in the entry.
        uint32_t key = now;
        while (m_timedNacks.count(key))
            ++key;
        m_timedNacks.emplace(key, TimedNack{now, 1, now, std::move(shared)});
    }
}

void WFecDecoder::NackStalled(uint32_t units)
{
    if (!m_nack || m_deliverOnArrival || m_k == 0 || m_pushCount == 0 || m_rtt > kMaxRttForNack)
        return;
    // Positions run through the data indexes of the window's groups, slot after slot.
    const uint32_t room = kWindow * m_k;
    // With k = 4, nextIndex 1 and units 2, positions 1 and 2 are examined. If slot 1 holds
    // undelivered index 2, that is position 6, so the range grows to end at 7 and covers every
    // hole before it. Limiting units to room first keeps the sum from overflowing.
    const uint32_t first = m_slots[0] ? m_slots[0]->nextIndex : 0;
    uint32_t end = first + std::min(units, room);
    for (uint32_t s = 0; s < kWindow; ++s)
    {
        const FecGroup* record = m_slots[s].get();
        for (uint32_t p = 0; record && p < record->count; ++p)
        {
            if (Undelivered(*record, p))
                end = std::max(end, s * m_k + record->heldIndex[p] + 1);
        }
    }
    end = std::min(end, room);
    for (uint32_t s = 0; s * m_k < end; ++s)
    {
        if (!m_slots[s])
            m_slots[s] = NewRecord(m_lastPushed + s + 1);
        FecGroup& record = *m_slots[s];
        if (record.nackRequested)
            continue;
        uint16_t mask = 0;
        for (uint32_t i = s == 0 ? first : 0; i < m_k && s * m_k + i < end; ++i)
        {
            if (!record.received[i])
                mask = static_cast<uint16_t>(mask | (1u << i));
        }
        // Passing false leaves nackRequested unset, so a later unit can still trigger a request
        // for the rest of the group.
        Request(record, mask, false);
    }
}

// True when data waits behind a hole; held parity does not count.
bool WFecDecoder::HoldsUndelivered() const
{
    if (m_deliverOnArrival)
        return false;
    for (const auto& record : m_slots)
    {
        for (uint32_t p = 0; record && p < record->count; ++p)
        {
            if (Undelivered(*record, p))
                return true;
        }
    }
    return false;
}

void WFecDecoder::CheckNackTimeout(uint32_t smoothedRtt)
{
    const uint32_t t = std::max(smoothedRtt, kMinNackInterval);
    const uint32_t now = m_clock->Now();
    std::vector<uint32_t> expired;
    {
        std::lock_guard<std::mutex> guard(m_timedLock);
        for (auto it = m_timedNacks.begin(); it != m_timedNacks.end();)
        {
            TimedNack& entry = it->second;
            const uint32_t age = TickElapsed(now, entry.created);
            if (age > kGiveUpMs)
            {
                expired.push_back(entry.record->group);
                it = m_timedNacks.erase(it);
                continue;
            }
            // An entry rests for one and a half round trips before its first repeat: with t = 40
            // it is left alone until its age reaches 60. The comparison is done in 64 bits so the
            // products cannot overflow.
            if (uint64_t{age} * 2 < uint64_t{t} * 3)
            {
                ++it;
                continue;
            }
            auto record = m_nackRecords.find(entry.record->group);
            if (record == m_nackRecords.end() || record->second != entry.record ||
                entry.record->mask == 0)
            {
                it = m_timedNacks.erase(it);
                continue;
            }
            // Repeats are also spaced by more than t plus the slack. sendCount starts at 1 for the
            // original request, so at most nine repeats follow, each with the mask as it stands
            // now.
            if (TickElapsed(now, entry.lastSend) > t + kNackResendSlackMs &&
                entry.sendCount <= kMaxNackSends && m_nackList.size() < kMaxNackList)
            {
                m_nackList.push_back(entry.record->group | (uint32_t{entry.record->mask} << 16));
                entry.lastSend = now;
                ++entry.sendCount;
            }
            ++it;
        }
    }
    // Give the expired groups up: push the window until each has left it, then deliver what
    // became contiguous behind them. Done outside the lock, because delivery calls out.
    bool pushed = false;
    for (uint32_t group : expired)
    {
        // A group in slot 2 takes three pushes, for itself and the two before it. The lookup is
        // repeated per group because earlier pushes move the window, and a group that has already
        // left gives -1.
        int slot = FindSlot(group);
        for (; slot >= 0; --slot)
        {
            PushGroup();
            pushed = true;
        }
    }
    if (pushed)
        OutputGroups(false);
}

// Hands the pending requests over and leaves the list empty, so each entry is returned once and
// the limit on its size starts again.
void WFecDecoder::GetNackList(std::vector<uint32_t>& out)
{
    out.clear();
    out.swap(m_nackList);
}

size_t WFecDecoder::TimedNackCount()
{
    std::lock_guard<std::mutex> guard(m_timedLock);
    return m_timedNacks.size();
}

// Reports the interval since the last report and starts a new one. Restored units count as lost
// before correction but not after it. With nothing expected it returns early, which also avoids a
// division by zero.
FecLostStat WFecDecoder::GetLostStat()
{
    FecLostStat stat;
    if (m_expected == 0)
        return stat;
    stat.unrestored = m_unrestored;
    stat.lossAfter = CeilPercent(m_unrestored, m_expected);
    stat.lossBefore = CeilPercent(uint64_t{m_restored} + m_unrestored, m_expected);
    m_expected = 0;
    m_unrestored = 0;
    m_restored = 0;
    return stat;
}

} // namespace avqos_transfer
