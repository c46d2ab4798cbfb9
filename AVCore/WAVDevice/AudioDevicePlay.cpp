// The audio device's play side: the sources of the received streams in the mixing group, the
// mix handed to the engine, the loopback of the own voice, soft mute and the play sinks.
#include "WAVDevice/AudioDevice.h"

#include "WAVDevice/GlobalDeviceManager.h"
#include "log/Log.h"
#include "wbase/WClock.h"

#include <cstring>

namespace av_device {

namespace {

// Shared by every device of the process.
std::atomic<uint32_t> g_playedBytes{0};

// Each output is optional, so a caller may ask for the range alone by passing null for value. The
// range is fixed at 0 to 100, and level is written as the mixing group gave it, with no clamping.
void WriteLevels(int32_t level, int32_t* value, int32_t* max, int32_t* min)
{
    if (value)
        *value = level;
    if (max)
        *max = 100;
    if (min)
        *min = 0;
}

} // namespace

// Gives 0 for a source that is not in the map. AddSource also stores 0 when there is no manager,
// so a 0 does not tell the two cases apart.
uint32_t CAudioDevice::GetSourceStreamID(uint32_t sourceId)
{
    WBASELIB::WAutoLock lock(&m_sourceLock);
    const auto it = m_sources.find(sourceId);
    return it == m_sources.end() ? 0 : it->second;
}

HRESULT CAudioDevice::AddPlayDataSink(IAudioDataSink* sink, uint64_t userValue)
{
    KES_LOGT("Call Interface CAudioDevice::AddPlayDataSink stmid[%d] pSink[%p]\n", m_nStreamId,
             static_cast<void*>(sink));
    if (!sink)
        return E_POINTER;
    m_playSinks.Add(sink, userValue);
    return S_OK;
}

HRESULT CAudioDevice::RemovePlayDataSink(IAudioDataSink* sink)
{
    KES_LOGT("Call Interface CAudioDevice::RemovePlayDataSink stmid[%d] pSink[%p]\n", m_nStreamId,
             static_cast<void*>(sink));
    m_playSinks.Remove(sink);
    return S_OK;
}

HRESULT CAudioDevice::GetPlayDataFormat(WaveFormatEx* format)
{
    KES_LOGT("Call Interface CAudioDevice::GetPlayDataFormat stmid[%d]\n", m_nStreamId);
    if (!format)
        return E_POINTER;
    *format = m_format;
    return S_OK;
}

// Nothing is ever delivered to system-play sinks: the platform gives no copy of what other
// programs play.
HRESULT CAudioDevice::AddSysPlayDataSink(IAudioDataSink* sink)
{
    KES_LOGT("Call Interface CAudioDevice::AddSysPlayDataSink pSink[%p]\n", static_cast<void*>(sink));
    return sink ? S_OK : E_POINTER;
}

HRESULT CAudioDevice::RemoveSysPlayDataSink(IAudioDataSink* sink)
{
    KES_LOGT("Call Interface CAudioDevice::RemoveSysPlayDataSink pSink[%p]\n", static_cast<void*>(sink));
    return sink ? S_OK : E_POINTER;
}

// A return of 0 means that the group refused the source, and nothing is then recorded. Otherwise
// the group's id becomes the key under which GetSourceStreamID finds the generated stream id.
uint32_t CAudioDevice::AddSource(uint32_t sourceType, const WaveFormatEx* rawFormat)
{
    const uint32_t id = WAudio_SourceGroup_AddSource(m_pGroup, sourceType, rawFormat);
    const uint32_t streamId = m_pManager ? CGlobalDeviceManager::GenerateID() : 0;
    if (id != 0)
    {
        WBASELIB::WAutoLock lock(&m_sourceLock);
        m_sources.emplace(id, streamId);
    }
    KES_LOGT("Call Interface CAudioDevice::AddSource stmid[%d] SourceID[%d] remotestmid[%d]\n", m_nStreamId,
             static_cast<int>(id), static_cast<int>(streamId));
    return id;
}

// The source leaves the group first and the map afterwards, so its stream id can still be looked
// up while the group removes it. Erasing an id that is not in the map does nothing, and the result
// is the group's answer alone.
HRESULT CAudioDevice::RemoveSource(uint32_t sourceId)
{
    KES_LOGT("Call Interface CAudioDevice::RemoveSource stmid[%d] dwSourceID[%d]\n", m_nStreamId,
             static_cast<int>(sourceId));
    const bool removed = WAudio_SourceGroup_RemoveSource(m_pGroup, sourceId);
    {
        WBASELIB::WAutoLock lock(&m_sourceLock);
        m_sources.erase(sourceId);
    }
    return removed ? S_OK : E_FAIL;
}

HRESULT CAudioDevice::SetSyncTime(uint32_t sourceId, IPlaySyncTime* clock)
{
    KES_LOGT("Call Interface CAudioDevice::SetSyncTime stmid[%d]\n", m_nStreamId);
    return WAudio_SourceGroup_SetSyncTime(m_pGroup, sourceId, clock) ? S_OK : E_FAIL;
}

uint32_t CAudioDevice::SourceIsExist(uint32_t sourceId)
{
    KES_LOGT("Call Interface CAudioDevice::SourceIsExist stmid[%d] dwSourceID[%d]\n", m_nStreamId,
             static_cast<int>(sourceId));
    return WAudio_SourceGroup_IsSourceExist(m_pGroup, sourceId) ? 1 : 0;
}

HRESULT CAudioDevice::WriteSource(uint32_t sourceId, const void* data, uint32_t length)
{
    // Received packets are refused while nothing plays them.
    if (!m_bPlayRequested.load())
        return E_FAIL;
    return WAudio_SourceGroup_WriteSource(m_pGroup, sourceId, data, length) ? S_OK : E_FAIL;
}

// S_OK comes back whatever the id, so the result does not show whether the source exists;
// SourceIsExist answers that.
HRESULT CAudioDevice::SetSourceVolume(uint32_t sourceId, int32_t volume)
{
    KES_LOGT("Call Interface CAudioDevice::SetSourceVolume stmid[%d] dwSourceID[%d] nVolume[%d]\n", m_nStreamId,
             static_cast<int>(sourceId), volume);
    WAudio_SourceGroup_SetSourceVolume(m_pGroup, sourceId, volume);
    return S_OK;
}

HRESULT CAudioDevice::GetSourceVolume(uint32_t sourceId, int32_t* volume, int32_t* max, int32_t* min)
{
    WriteLevels(WAudio_SourceGroup_GetSourceVolume(m_pGroup, sourceId), volume, max, min);
    return S_OK;
}

HRESULT CAudioDevice::GetSourceEnergy(uint32_t sourceId, int32_t* energy, int32_t* max, int32_t* min)
{
    WriteLevels(WAudio_SourceGroup_GetSourceEnergy(m_pGroup, sourceId), energy, max, min);
    return S_OK;
}

HRESULT CAudioDevice::SetPlayLocal(bool local)
{
    KES_LOGT("Call Interface CAudioDevice::SetPlayLocal stmid[%d] bPlay[%d]\n", m_nStreamId, local ? 1 : 0);
    // The mutex makes the test of m_nLocalSourceId and the change that follows one step, so two
    // threads switching on together cannot both add a source. If the group returns 0, the id stays
    // 0 and the next call with true tries again.
    std::lock_guard lock(m_playLocalMutex);
    // Switching on while on keeps the loopback source: a second one would never be removed.
    if (local && m_nLocalSourceId.load() == 0)
        m_nLocalSourceId.store(WAudio_SourceGroup_AddSource(m_pGroup, 1, nullptr));
    else if (!local && m_nLocalSourceId.load() != 0)
    {
        // The exchange puts the id back to 0 before the group is called, so a thread that reads
        // m_nLocalSourceId during the removal no longer finds the old source.
        WAudio_SourceGroup_RemoveSource(m_pGroup, m_nLocalSourceId.exchange(0));
    }
    m_bPlayLocal.store(local);
    return S_OK;
}

HRESULT CAudioDevice::GetPlayLocal(bool* local)
{
    KES_LOGT("Call Interface CAudioDevice::GetPlayLocal stmid[%d]\n", m_nStreamId);
    if (!local)
        return E_POINTER;
    *local = m_bPlayLocal.load();
    return S_OK;
}

// This changes a flag and nothing else; HandlePlayCallback reads it after each block it gets from
// the group, so the change is heard from the next such block.
HRESULT CAudioDevice::SetPlaySoftMute(bool mute)
{
    KES_LOGT("Call Interface CAudioDevice::SetPlaySoftMute stmid[%d] bMute[%d]\n", m_nStreamId, mute ? 1 : 0);
    m_bPlaySoftMute.store(mute);
    return S_OK;
}

HRESULT CAudioDevice::GetPlaySoftMute(bool* mute)
{
    KES_LOGT("Call Interface CAudioDevice::GetPlaySoftMute stmid[%d]\n", m_nStreamId);
    if (!mute)
        return E_POINTER;
    *mute = m_bPlaySoftMute.load();
    return S_OK;
}

uint32_t CAudioDevice::HandlePlayCallback(void* buffer, uint32_t bytes)
{
    // The rate is counted in bytes asked for, this block included, and before the read, so a block
    // that the group cannot fill still counts in full.
    const uint32_t count = g_playedBytes.fetch_add(bytes) + bytes;
    const uint32_t now = WBASELIB::GetTickCount();
    // Unsigned subtraction stays right when the tick counter wraps: a last tick of 4294967290 and
    // a current one of 10 give 16 elapsed.
    const uint32_t elapsed = now - m_nLastPlayStatsTick.load();
    if (elapsed >= kStatsIntervalMs)
    {
        WriteRateRecord(false, count, elapsed);
        m_nLastPlayStatsTick.store(now);
        g_playedBytes.store(0);
    }
    // The group may deliver less than was asked for; from here on n, not bytes, bounds what is
    // silenced and queued.
    const uint32_t n = WAudio_SourceGroup_Read(m_pGroup, buffer, bytes);
    if (n == 0)
        return 0;
    // The sources go on being consumed at the play rate, so they stay in step; the speakers
    // and the play sinks get silence.
    if (m_bPlaySoftMute.load())
        std::memset(buffer, 0, n);
    // The chunk is queued after the silence is written; the other way round, the sinks could get
    // the unmuted mix.
    QueueChunk(buffer, n, kChunkPlayed);
    return n;
}

} // namespace av_device
