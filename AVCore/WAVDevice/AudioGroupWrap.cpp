/*
 * Puts one audio library mixing group behind a component interface by passing m_pGroup as the
 * first argument of each WAudio_SourceGroup_* call. Create makes the group, sources are then added
 * and written by id, and Mix reads their sum; DestroyGroup is the one place that lets the group
 * go. MixTwo and MixThree work on the caller's buffers alone and need no group. Nothing here locks
 * m_pGroup, so Create and Destroy must not overlap other calls on the same object.
 */
#include "WAVDevice/AudioGroupWrap.h"

#include "log/Log.h"

namespace av_device {

namespace {
// Turns the library's true or false into the interface's codes; the reason for a failure is not
// carried over.
HRESULT Result(bool ok) { return ok ? S_OK : E_FAIL; }
} // namespace

FRAMEWORKSDK::INonDelegatingUnknown* CAudioGroupWrap::CreateInstance(IUnknown* outer, IUnknown* framework, HRESULT* hr)
{
    KES_LOGT("Call Interface CAudioGroupWrap::CreateInstance\n");
    if (!hr)
        return nullptr;
    // The object is made only after hr is known to be usable, so the early return has nothing to
    // free.
    auto* wrap = new CAudioGroupWrap(outer, framework);
    *hr = S_OK;
    return wrap;
}

CAudioGroupWrap::CAudioGroupWrap(IUnknown* outer, IUnknown* framework)
    : CFrameUnknown("AudioGroupWrap", outer, framework)
{
}

CAudioGroupWrap::~CAudioGroupWrap()
{
    DestroyGroup();
}

HRESULT CAudioGroupWrap::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    // The cast picks the IAudioGroup base, whose address can differ from this because the class
    // has several bases.
    if (iid == IID_IAudioGroup)
        return GetInterface(static_cast<IAudioGroup*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

void CAudioGroupWrap::DestroyGroup()
{
    // The handle can be null here: Create and the destructor both come this way even when no group
    // was made. Clearing it afterwards keeps the destructor from destroying a group that Destroy
    // has already dropped.
    WAudio_SourceGroup_Destroy(m_pGroup);
    m_pGroup = nullptr;
}

HRESULT CAudioGroupWrap::MixTwo(int16_t* a, const int16_t* b, uint32_t count)
{
    WAudio_MixTwo(a, b, count);
    return S_OK;
}

HRESULT CAudioGroupWrap::MixThree(int16_t* a, const int16_t* b, const int16_t* c, uint32_t count)
{
    // The interface puts the target first, the library third. With b[i] = 30000 and c[i] = 10000
    // the sum 40000 is stored in a[i] as 32767.
    WAudio_MixThree(b, c, a, count);
    return S_OK;
}

HRESULT CAudioGroupWrap::Create(const WaveFormatEx* format)
{
    KES_LOGT("Call Interface CAudioGroupWrap::Create\n");
    if (!format)
        return E_POINTER;
    // The old group and its sources go before the new one is made, so a failed Create leaves no
    // group at all. A null format returns earlier and keeps the old group.
    DestroyGroup();
    m_pGroup = WAudio_SourceGroup_Create(format);
    return Result(m_pGroup != nullptr);
}

HRESULT CAudioGroupWrap::Destroy()
{
    KES_LOGT("Call Interface CAudioGroupWrap::Destroy\n");
    DestroyGroup();
    return S_OK;
}

bool CAudioGroupWrap::SourceIsExist(uint32_t sourceId)
{
    return WAudio_SourceGroup_IsSourceExist(m_pGroup, sourceId);
}

uint32_t CAudioGroupWrap::AddSource(uint32_t kind, const WaveFormatEx* format)
{
    KES_LOGT("Call Interface CAudioGroupWrap::AddSource\n");
    return WAudio_SourceGroup_AddSource(m_pGroup, kind, format);
}

HRESULT CAudioGroupWrap::SetSyncTime(uint32_t sourceId, IPlaySyncTime* clock)
{
    KES_LOGT("Call Interface CAudioGroupWrap::SetSyncTime\n");
    return Result(WAudio_SourceGroup_SetSyncTime(m_pGroup, sourceId, clock));
}

HRESULT CAudioGroupWrap::RemoveSource(uint32_t sourceId)
{
    // Ids are logged as signed numbers: 0xFFFFFFFF shows as -1.
    KES_LOGT("Call Interface CAudioGroupWrap::RemoveSource dwSourceID[%d]\n", static_cast<int>(sourceId));
    return Result(WAudio_SourceGroup_RemoveSource(m_pGroup, sourceId));
}

HRESULT CAudioGroupWrap::WriteSourceData(uint32_t sourceId, const void* data, uint32_t length)
{
    return Result(WAudio_SourceGroup_WriteSource(m_pGroup, sourceId, data, length));
}

uint32_t CAudioGroupWrap::ReadSourceData(uint32_t sourceId, void* buffer, uint32_t length)
{
    return WAudio_SourceGroup_ReadSourceData(m_pGroup, sourceId, buffer, length);
}

HRESULT CAudioGroupWrap::SetSourceVolume(uint32_t sourceId, int32_t volume)
{
    KES_LOGT("Call Interface CAudioGroupWrap::SetSourceVolume dwSourceID[%d] nVolume[%d]\n", static_cast<int>(sourceId),
             static_cast<int>(volume));
    // Having no group is the only failure reported here; S_OK does not prove that sourceId exists.
    if (!m_pGroup)
        return E_FAIL;
    WAudio_SourceGroup_SetSourceVolume(m_pGroup, sourceId, volume);
    return S_OK;
}

int32_t CAudioGroupWrap::GetSourceVolume(uint32_t sourceId)
{
    KES_LOGT("Call Interface CAudioGroupWrap::GetSourceVolume dwSourceID[%d]\n", static_cast<int>(sourceId));
    return WAudio_SourceGroup_GetSourceVolume(m_pGroup, sourceId);
}

HRESULT CAudioGroupWrap::EnableSourceCalEnergy(uint32_t sourceId, bool enable)
{
    KES_LOGT("Call Interface CAudioGroupWrap::EnableSourceCalEnergy dwSourceID[%d] bEnable[%d]\n",
             static_cast<int>(sourceId), enable ? 1 : 0);
    // Same rule as SetSourceVolume: only the group is checked, not the id.
    if (!m_pGroup)
        return E_FAIL;
    WAudio_SourceGroup_EnableSourceCalEnergy(m_pGroup, sourceId, enable);
    return S_OK;
}

int32_t CAudioGroupWrap::GetSourceEnergy(uint32_t sourceId)
{
    return WAudio_SourceGroup_GetSourceEnergy(m_pGroup, sourceId);
}

uint32_t CAudioGroupWrap::Mix(void* buffer, uint32_t length)
{
    return WAudio_SourceGroup_Read(m_pGroup, buffer, length);
}

int32_t CAudioGroupWrap::GetEnergy()
{
    return WAudio_SourceGroup_GetEnergy(m_pGroup);
}

HRESULT CAudioGroupWrap::EnableCalEnergy(bool enable)
{
    KES_LOGT("Call Interface CAudioGroupWrap::EnableCalEnergy bEnable[%d]\n", enable ? 1 : 0);
    return Result(WAudio_SourceGroup_EnableCalEnergy(m_pGroup, enable));
}

} // namespace av_device
