// Retransmission store of the FEC encoder.
#include "avqostransfer/fec/FecRetransStore.h"

#include "avqostransfer/QosLog.h"

#include <algorithm>

namespace avqos_transfer {

namespace {
// Keeps copies of sent units by key so that they can be sent again. Save copies a unit into a
// pooled buffer, files it in m_units and notes its time in m_queue, then drops old units from the
// front of the queue. m_pool owns the buffers, while m_units and m_free hold plain pointers to
// those in use and those idle. When purges repeatedly find the pool mostly idle, ShrinkPool frees
// part of it.
constexpr uint32_t kKeepMs = 1000;
constexpr uint32_t kShrinkPasses = 4;
} // namespace

std::vector<uint8_t>* FecRetransStore::TakeBuffer()
{
    if (!m_free.empty())
    {
        std::vector<uint8_t>* buffer = m_free.back();
        m_free.pop_back();
        return buffer;
    }
    // The unique_ptr keeps a buffer's address fixed while m_pool reallocates, which the pointers
    // in m_units and m_free rely on.
    m_pool.push_back(std::make_unique<std::vector<uint8_t>>());
    return m_pool.back().get();
}

void FecRetransStore::Save(uint16_t key, const uint8_t* unit, uint32_t length, uint32_t keepCount)
{
    if (!unit)
        return;
    const uint32_t now = m_clock->Now();
    if (m_units.find(key) == m_units.end())
    {
        std::vector<uint8_t>* buffer = TakeBuffer();
        buffer->assign(unit, unit + length);
        m_units.emplace(key, Stored{length, buffer});
    }
    m_queue.emplace_back(key, now);

    const size_t queued = m_queue.size();
    size_t purged = 0;
    // The queue is in order of time, so the first young entry ends the purge. Age alone removes
    // nothing while fewer than keepCount units are stored.
    while (!m_queue.empty() && TickElapsed(now, m_queue.front().second) >= kKeepMs &&
           m_units.size() >= keepCount)
    {
        const uint16_t oldest = m_queue.front().first;
        auto it = m_units.find(oldest);
        if (it == m_units.end())
        {
            AVQOS_LOG("ERR:find the timeout packet failed nSeqnum = %d nSubSeqnum = %d,stmid[%d],"
                      "m_dwStmID\n",
                      oldest / 32, oldest % 32, m_streamId);
            break;
        }
        Release(it->second.buffer);
        m_units.erase(it);
        m_queue.pop_front();
        ++purged;
    }

    // A purge that removed a little while most buffers sit idle means the pool is oversized
    // for the current rate.
    if (purged > 0 && purged * 100 <= queued * 24 && m_free.size() * 100 >= m_pool.size() * 51)
    {
        // The fifth purge that meets the test shrinks the pool; one that misses it leaves the
        // count as it is.
        if (++m_shrinkCount > kShrinkPasses)
        {
            m_shrinkCount = 0;
            AVQOS_LOG("INF:WFecEncoder::SaveFrame resize memeory pool [free:%d, total:%d] !\n",
                      static_cast<int>(m_free.size()), static_cast<int>(m_pool.size()));
            ShrinkPool();
        }
    }
}

void FecRetransStore::ShrinkPool()
{
    // Two fifths of the pool, 40 of 100, but no more than are idle, as the other buffers still
    // hold units.
    const size_t release = std::min(m_free.size(), m_pool.size() * 2 / 5);
    for (size_t i = 0; i < release; ++i)
    {
        std::vector<uint8_t>* buffer = m_free.back();
        m_free.pop_back();
        auto it = std::find_if(m_pool.begin(), m_pool.end(),
                               [buffer](const auto& owned) { return owned.get() == buffer; });
        if (it != m_pool.end())
        {
            // Swaps the owning pointers, not the vectors, so the remaining buffers keep their
            // addresses.
            std::swap(*it, m_pool.back());
            m_pool.pop_back();
        }
    }
}

bool FecRetransStore::Get(uint16_t key, Unit* out) const
{
    auto it = m_units.find(key);
    if (it == m_units.end() || !out)
        return false;
    out->data = it->second.buffer->data();
    out->length = it->second.length;
    return true;
}

void FecRetransStore::Clear()
{
    for (auto& entry : m_units)
        Release(entry.second.buffer);
    m_units.clear();
    m_queue.clear();
}

} // namespace avqos_transfer
