/*
 * Counts packets and interruptions and writes them to the program log as JSON records. Both
 * classes work alike: Add updates the sums, compares the tick with a stored one, and once the
 * interval has passed writes a record and zeroes the sums. The zeroing happens even when no logger
 * wants the record, so an unlogged window is not carried into the next. Time is read only inside
 * Add, so no record appears while nothing arrives.
 */
#include "waudiofilter/analysis/AudioStatsRecord.h"

#include "log/Log.h"
#include "log/LogJson.h"
#include "wbase/WClock.h"

namespace audio_filter {

namespace {

constexpr uint32_t kRecordIntervalMs = 4999;

// Records are built only for a logger that takes the ordinary level: nobody reads them else.
bool RecordsWanted()
{
    return Kestrune::IsLogEnabled(g_pLogMgr.load(std::memory_order_acquire), g_hLogger.load(std::memory_order_acquire),
                                  Kestrune::LOGLEVEL_TRACE);
}

void Emit(Kestrune::LogJson& record)
{
    record.EndObject();
    KES_LOGT("%s", record.GetText());
}

} // namespace

void CodingStatsWindow::Add(int32_t codecId, int32_t energy, uint32_t bytes)
{
    const uint32_t now = WBASELIB::GetTickCount();
    if (!m_bStarted)
    {
        m_bStarted = true;
        m_nStartTick = now;
    }
    ++m_nPackets;
    m_nEnergySum += static_cast<uint32_t>(energy);
    m_nBytes += bytes;
    const uint32_t elapsed = now - m_nStartTick;
    // The unsigned difference stays right when the tick wraps. Past this test elapsed is at least
    // 5000, so the division by it below cannot be by zero.
    if (elapsed <= kRecordIntervalMs)
        return;
    if (RecordsWanted())
    {
        Kestrune::LogJson record;
        record.StartObject();
        record.AddString("title", m_pTitle);
        record.AddInt("codid", codecId);
        // Bits per millisecond equal kbit/s: 15000 bytes in 5000 ms give 120000 / 5000 = 24. The
        // product is taken in 64 bits because 32 would overflow from 512 MiB on.
        record.AddUInt(m_pRateKey, static_cast<uint32_t>(uint64_t{m_nBytes} * 8 / elapsed));
        record.AddUInt("aveng", m_nEnergySum / m_nPackets);
        Emit(record);
    }
    m_nStartTick = now;
    m_nPackets = 0;
    m_nEnergySum = 0;
    m_nBytes = 0;
}

void StuckReport::Add(uint32_t sourceId, uint32_t durationMs)
{
    ++m_nCount;
    m_nTime += durationMs;
    const uint32_t now = WBASELIB::GetTickCount();
    // The first interruption is logged at once; later ones inside the interval stay in the sums
    // until an Add after it.
    if (m_bReported && now - m_nReportTick <= kRecordIntervalMs)
        return;
    if (RecordsWanted())
    {
        Kestrune::LogJson record;
        record.StartObject();
        record.AddString("title", "audiostuck");
        record.AddUInt("srcid", sourceId);
        record.AddUInt("stuckcount", m_nCount);
        record.AddUInt("stucktime", m_nTime);
        Emit(record);
    }
    m_bReported = true;
    m_nReportTick = now;
    m_nCount = 0;
    m_nTime = 0;
}

} // namespace audio_filter
