// FEC encoding of the send side.
#include "avqostransfer/fec/WFecEncoder.h"

#include "avqostransfer/AVQosTypes.h"
#include "avqostransfer/QosByteOrder.h"
#include "avqostransfer/QosLog.h"

#include <cstring>

namespace avqos_transfer {

namespace {
// One buffer holds the group being filled and the other the complete group before it; m_current is
// flipped with ^ 1, so a third could not be addressed.
constexpr uint32_t kMaxCacheGroups = 2;
constexpr uint32_t kGroupSeqMask = 0x3FF;
} // namespace

WFecEncoder::~WFecEncoder()
{
    Clear();
}

void WFecEncoder::SetStreamID(uint32_t streamId)
{
    m_streamId = streamId;
    m_store.SetStreamID(streamId);
}

// Zeroing m_cacheGroups makes Encode refuse frames and forces the next valid AdjustFECParam into
// its reset branch, even with the same parameters. The stored units go too, because that reset
// restarts numbering at group 0 and their keys would come round again for new data. m_index and
// m_groupSeq are left for the reset to set.
void WFecEncoder::Clear()
{
    if (m_code)
    {
        wfec_free(m_code);
        m_code = nullptr;
    }
    m_groups[0].clear();
    m_groups[1].clear();
    m_current = 0;
    m_havePrevious = false;
    m_cacheGroups = 0;
    m_store.Clear();
}

bool WFecEncoder::AdjustFECParam(uint32_t k, uint32_t r, uint32_t frameLen, uint32_t maxR)
{
    if (r > kMaxFecR || k < 1 || k > kMaxFecK || maxR > kMaxFecR || frameLen < 1 ||
        frameLen > kMaxFecFrameLen || maxR < r)
    {
        AVQOS_LOG("ERR:WFecEncoder::AdjustFECParam stmid[%d] \t\t\t   args[%d %d %d %d] Error!\n",
                  m_streamId, k, r, frameLen, maxR);
        return false;
    }
    if (!(m_cacheGroups != 0 && k == m_k && frameLen == m_frameLen && maxR == m_maxR))
    {
        AVQOS_LOG("WAR:WFecEncoder::AdjustFECParam stmid[%d] reset \t\t\t   fec!old:k[%d] r[%d] "
                  "framelen[%d], new:k[%d] r[%d] framelen[%d]\n",
                  m_streamId, m_k, m_maxR, m_frameLen, k, maxR, frameLen);
        Clear();
        // This is (k + maxR) / k rounded up. With k = 4, maxR = 0 gives 7 / 4 = 1, maxR = 4 gives
        // 11 / 4 = 2, and maxR = 5 gives 12 / 4 = 3, which is refused. Clear has already run, so a
        // refusal here leaves the encoder unconfigured.
        const uint32_t cacheGroups = (2 * k + maxR - 1) / k;
        if (cacheGroups > kMaxCacheGroups)
        {
            AVQOS_LOG("ERR:WFecEncoder::AdjustFECParam stmid[%d] CacheGroup[%d] \t\t\t\t   over "
                      "%d!\n",
                      m_streamId, cacheGroups, kMaxCacheGroups);
            return false;
        }
        if (maxR >= 1)
        {
            // Sized for maxR rather than r, so r can move between 0 and maxR later without a new
            // matrix or a reset.
            m_code = wfec_new(static_cast<int>(k), static_cast<int>(k + maxR));
            if (!m_code)
            {
                AVQOS_LOG("ERR:WFecEncoder::AdjustFECParam stmid[%d] wfec_new(%d,%d) Fail!\n",
                          m_streamId, k, k + maxR);
                return false;
            }
        }
        m_k = k;
        m_maxR = maxR;
        m_frameLen = frameLen;
        m_cacheGroups = cacheGroups;
        m_groupSeq = 0;
        m_index = 0;
    }
    m_r = r;
    AVQOS_LOG("INF:WFecEncoder::AdjustFECParam stmid[%d] k[%d]\t\t    r[%d] maxr[%d] "
              "framelen[%d]!\n",
              m_streamId, m_k, m_r, m_maxR, m_frameLen);
    return true;
}

bool WFecEncoder::Encode(const uint8_t* frame, uint32_t length, uint8_t* out,
                         uint32_t* unitCount, uint32_t* unitLength)
{
    // Without parity (maximum r of 0) no code is needed: data units go out alone.
    const bool configured = m_cacheGroups != 0 && (m_maxR == 0 || m_code);
    if (!frame || !out || !configured || length != m_frameLen)
    {
        AVQOS_LOG("ERR:WFecEncoder::Encode stmid[%d] args[pData:%p DataLen:%d FrameLen:%d "
                  "pOutFrames:%p Fec:%p] Error!\n",
                  m_streamId, static_cast<const void*>(frame), length, m_frameLen,
                  static_cast<void*>(out), static_cast<void*>(m_code));
        return false;
    }
    const uint32_t unitLen = m_frameLen + kFecUnitHeader;
    uint32_t produced = 0;
    uint8_t* unit = out;

    if (m_cacheGroups == 2)
    {
        auto& current = m_groups[m_current];
        if (current.size() != m_k)
            current.assign(m_k, std::vector<uint8_t>());
        // Frames are kept even while r is 0, so that parity is available as soon as r is raised.
        current[m_index].assign(frame, frame + length);
        // With k = 4 and r = 2, data unit 0 of group 7 follows parity unit 4 of group 6, unit 1
        // follows parity unit 5, and units 2 and 3 go alone. As r never exceeds k, the previous
        // group is finished with before its buffer is refilled.
        const uint32_t parity = m_k + m_index;
        if (m_havePrevious && parity < m_k + m_r)
        {
            const auto& previous = m_groups[m_current ^ 1];
            const uint8_t* src[kMaxFecK];
            for (uint32_t j = 0; j < m_k; ++j)
                src[j] = previous[j].data();
            // The mask makes the group before 0 come out as 1023.
            const uint32_t group = (m_groupSeq - 1) & kGroupSeqMask;
            PutLE16(unit, FecHdrMake(group, parity == m_k + m_r - 1, parity));
            wfec_encode(m_code, src, unit + kFecUnitHeader, static_cast<int>(parity),
                        static_cast<int>(m_frameLen));
            unit += unitLen;
            ++produced;
        }
    }

    // The flag marks the highest index of the group. A data unit gets it only when r is 0;
    // otherwise the last parity unit carries it.
    PutLE16(unit, FecHdrMake(m_groupSeq, m_index == m_k + m_r - 1, m_index));
    std::memcpy(unit + kFecUnitHeader, frame, length);
    if (m_retransmit)
        m_store.Save(static_cast<uint16_t>(m_groupSeq * 32 + m_index), unit, unitLen, 4 * m_k);
    ++produced;

    if (++m_index == m_k)
    {
        m_groupSeq = (m_groupSeq + 1) & kGroupSeqMask;
        m_index = 0;
        if (m_cacheGroups == 2)
        {
            // The full group becomes the previous one, and the older buffer is overwritten frame
            // by frame from here on.
            m_current ^= 1;
            m_havePrevious = true;
        }
    }
    if (unitCount)
        *unitCount = produced;
    if (unitLength)
        *unitLength = unitLen;
    return true;
}

} // namespace avqos_transfer
