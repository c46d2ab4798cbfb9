// Sender side of the FEC transport. FEC frames are numbered into groups of k data units; each
// unit gets the 2-byte unit header. The r parity units of a group are computed once the group
// is complete and travel one each in front of the first r data units of the next group, so a
// burst that takes out a group rarely takes its parity too. With retransmission on, every data
// unit is also kept for NACK requests.
//
// No lock of its own: the send-side client calls every operation under its lock.
#pragma once

#include "avqostransfer/fec/FecRetransStore.h"
#include "avqostransfer/QosClock.h"
#include "avqostransfer/fec/wfec.h"

#include <cstdint>
#include <vector>

namespace avqos_transfer {

class WFecEncoder
{
public:
    WFecEncoder() = default;
    ~WFecEncoder();
    WFecEncoder(const WFecEncoder&) = delete;
    WFecEncoder& operator=(const WFecEncoder&) = delete;

    void SetStreamID(uint32_t streamId);
    void SetRetransmit(bool on) { m_retransmit = on; }
    void SetClock(const IQosClock* clock) { m_store.SetClock(clock); }

    // k 1..16, r 0..maxR, maxR 0..16 and at most k, frameLen 1..1000. Changing k, frameLen or
    // maxR restarts the group numbering and forgets every stored unit; changing only r does not.
    bool AdjustFECParam(uint32_t k, uint32_t r, uint32_t frameLen, uint32_t maxR);

    // One FEC frame of exactly frameLen bytes in; one or two units of frameLen + 2 bytes out,
    // one after the other (a parity unit of the previous group first). out must hold
    // 2 × (frameLen + 2) bytes. False when nothing was produced.
    bool Encode(const uint8_t* frame, uint32_t length, uint8_t* out, uint32_t* unitCount,
                uint32_t* unitLength);

    // A stored data unit by key (group sequence number × 32 + index).
    bool GetStoredUnit(uint16_t key, FecRetransStore::Unit* out) const { return m_store.Get(key, out); }

    void Clear();

    uint32_t GetK() const { return m_k; }
    uint32_t GetR() const { return m_r; }
    uint32_t GetMaxR() const { return m_maxR; }
    uint32_t GetFrameLen() const { return m_frameLen; }
    uint32_t GetGroupSeq() const { return m_groupSeq; }
    const FecRetransStore& Store() const { return m_store; }

private:
    uint32_t m_k = 0;
    uint32_t m_r = 0;
    uint32_t m_maxR = 0;
    uint32_t m_frameLen = 0;
    uint32_t m_cacheGroups = 0; // 0 until configured
    wfec_parms* m_code = nullptr;
    std::vector<std::vector<uint8_t>> m_groups[2];
    uint32_t m_current = 0;
    bool m_havePrevious = false;
    uint32_t m_groupSeq = 0;
    uint32_t m_index = 0;
    uint32_t m_streamId = 0;
    bool m_retransmit = false;
    FecRetransStore m_store;
};

} // namespace avqos_transfer
