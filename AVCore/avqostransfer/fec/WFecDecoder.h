// Receive side of the FEC transport. Units are sorted into a window of 64 groups (slot 0 the
// oldest); data units are delivered in order as soon as they are contiguous (or, for a stream
// whose every FEC frame stands alone, as soon as they arrive), a group with k units is
// completed from its parity, and a group is given up 600 ms after its last unit or when the
// window must move past it. With NACK on, the decoder also builds retransmission
// requests for data units that FEC cannot recover, repeats them, and forgets them after 600 ms.
//
// The receive-side client calls every operation under its own lock; the decoder's lock
// additionally guards the timed NACK entries. OnFecFrame is called from Write and
// CheckNackTimeout, never while the decoder's lock is held.
#pragma once

#include "avqostransfer/fec/FecGroup.h"
#include "avqostransfer/QosClock.h"
#include "avqostransfer/fec/wfec.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace avqos_transfer {

// Immediate retransmission requests only pay off while a resend can still arrive in time.
inline constexpr uint32_t kMaxRttForNack = 199;

class IFecDecoderCallback
{
public:
    virtual void OnFecFrame(const uint8_t* frame, uint32_t length, uint32_t groupSeq,
                            uint32_t index) = 0;

protected:
    ~IFecDecoderCallback() = default;
};

struct FecLostStat
{
    uint32_t unrestored = 0;
    uint32_t lossBefore = 0; // percent of data units lost before recovery
    uint32_t lossAfter = 0;  // percent still missing after recovery
};

class WFecDecoder
{
public:
    static constexpr uint32_t kWindow = 64;
    static constexpr uint32_t kMaxNackList = 100;
    static constexpr uint32_t kGiveUpMs = 600;

    WFecDecoder() = default;
    ~WFecDecoder();
    WFecDecoder(const WFecDecoder&) = delete;
    WFecDecoder& operator=(const WFecDecoder&) = delete;

    void SetCallback(IFecDecoderCallback* callback) { m_callback = callback; }
    void SetStreamID(uint32_t streamId) { m_streamId = streamId; }
    void SetClock(const IQosClock* clock) { m_clock = clock ? clock : &SystemQosClock(); }
    void SetNack(bool on) { m_nack = on; }
    void SetRtt(uint32_t smoothedRtt) { m_rtt = smoothedRtt; }
    void SetNackDelay(uint32_t groups) { m_nackDelay = groups; }
    // For a stream whose FEC frames stand alone (audio: one frame each), where a later frame
    // is of use before an earlier one that is missing: every data unit is delivered once, as
    // soon as it arrives or is recovered, rather than in order. Set before the first unit.
    void SetDeliverOnArrival(bool on) { m_deliverOnArrival = on; }

    // A change of k, maxR or frameLen resets the window and the NACK state.
    bool SetFECParam(uint32_t k, uint32_t r, uint32_t maxR, uint32_t frameLen);
    // One FEC unit of exactly frameLen + 2 bytes.
    void Write(const uint8_t* unit, uint32_t length);

    // Hands over the pending NACK entries (group in the low 16 bits, mask of missing data
    // indexes in the high 16) and empties the list.
    void GetNackList(std::vector<uint32_t>& out);
    // Repeats overdue requests and gives up expired ones.
    void CheckNackTimeout(uint32_t smoothedRtt);
    // The stream paused with a frame incomplete. Asks at once for the data units missing among
    // the `units` positions after the last one delivered, and before the last unit held behind
    // a gap, rather than when a later group's units show the loss: the end of a frame followed
    // by no other reveals itself only so. Positions past the newest group get empty records,
    // so that their resends are taken. A group already asked for whole is left to its repeats.
    void NackStalled(uint32_t units);
    // Whether a data unit is held back by a missing one before it.
    bool HoldsUndelivered() const;
    // Loss since the previous call.
    FecLostStat GetLostStat();

    uint32_t GetK() const { return m_k; }
    uint32_t GetFrameLen() const { return m_frameLen; }
    uint32_t RestoredCount() const { return m_restored; }
    uint32_t UnrestoredCount() const { return m_unrestored; }
    uint32_t ExpectedCount() const { return m_expected; }
    size_t PendingNackCount() const { return m_nackList.size(); }
    size_t TimedNackCount();

private:
    struct NackRecord
    {
        uint32_t group;
        uint16_t mask;
    };
    struct TimedNack
    {
        uint32_t created;
        uint32_t sendCount;
        uint32_t lastSend;
        std::shared_ptr<NackRecord> record;
    };

    void Reset();
    bool IsValidFrame(uint32_t group, uint32_t index) const;
    // Slot of the group in the window, or -1.
    int FindSlot(uint32_t group) const;
    bool InsertGroup(FecGroup* record, const uint8_t* unit, uint32_t index);
    void OutputGroups(bool firstUnit);
    // Rebuilds the data units of a group that holds k units, some of them parity.
    void Decode(FecGroup& record);
    void PushGroup();
    void MakeNack(uint32_t slot);
    // Asks for the indexes in mask not asked for yet; `whole`: the group's every missing
    // index is asked for, so the immediate rule passes it by from now on.
    void Request(FecGroup& record, uint16_t mask, bool whole);
    void Deliver(FecGroup& record, uint32_t position);
    // Whether the held unit at position is a data unit still to be delivered.
    bool Undelivered(const FecGroup& record, uint32_t position) const;
    // Whether some data unit of the group is still to be delivered.
    bool Pending(const FecGroup& record) const;
    std::unique_ptr<FecGroup> NewRecord(uint32_t seq);

    IFecDecoderCallback* m_callback = nullptr;
    const IQosClock* m_clock = &SystemQosClock();
    uint32_t m_k = 0;
    uint32_t m_maxR = 0;
    uint32_t m_n = 0;
    uint32_t m_frameLen = 0;
    wfec_parms* m_code = nullptr;
    std::array<std::unique_ptr<FecGroup>, kWindow> m_slots;
    bool m_havePushed = false; // a last pushed group exists (cleared by a reset)
    uint32_t m_lastPushed = 0;
    uint32_t m_expected = 0;
    uint32_t m_unrestored = 0;
    uint32_t m_restored = 0;
    uint32_t m_pushCount = 0;
    bool m_nack = false;
    bool m_deliverOnArrival = false;
    uint32_t m_rtt = 40;
    uint32_t m_nackDelay = 2;
    uint32_t m_streamId = 0;
    std::vector<uint32_t> m_nackList;
    std::map<uint32_t, std::shared_ptr<NackRecord>> m_nackRecords; // by group
    std::deque<std::pair<uint32_t, uint32_t>> m_nackQueue;         // group, time created
    std::mutex m_timedLock;
    std::map<uint32_t, TimedNack> m_timedNacks; // by unique creation tick
};

} // namespace avqos_transfer
