/*
 * Forwards each C call to the CAudioGroup behind the handle, after a null test that turns a
 * missing group into false or 0. The caller owns the group from Create until Destroy and must not
 * use the handle afterwards.
 */
#include "waudiofilter/mixing/WAudioSourceGroup.h"

#include "waudiofilter/mixing/AudioGroup.h"

#include <memory>

WAudioSourceGroup* WAudio_SourceGroup_Create(const WaveFormatEx* format)
{
    if (!format)
        return nullptr;
    // The smart pointer deletes the group if Init refuses the format; release hands ownership to
    // the caller once the group is ready.
    auto group = std::make_unique<audio_filter::CAudioGroup>();
    if (!group->Init(*format))
        return nullptr;
    return group.release();
}

void WAudio_SourceGroup_Destroy(WAudioSourceGroup* group)
{
    if (!group)
        return;
    group->Uninit();
    delete group;
}

uint32_t WAudio_SourceGroup_AddSource(WAudioSourceGroup* group, uint32_t kind, const WaveFormatEx* format)
{
    // 0 means failure here, so it must not be used as a source id.
    return group ? group->AddSource(kind, format) : 0;
}

bool WAudio_SourceGroup_RemoveSource(WAudioSourceGroup* group, uint32_t id)
{
    return group && group->RemoveSource(id);
}

bool WAudio_SourceGroup_IsSourceExist(WAudioSourceGroup* group, uint32_t id)
{
    return group && group->SourceIsExist(id);
}

bool WAudio_SourceGroup_SetSyncTime(WAudioSourceGroup* group, uint32_t id, IPlaySyncTime* clock)
{
    return group && group->SetSyncTime(id, clock);
}

bool WAudio_SourceGroup_WriteSource(WAudioSourceGroup* group, uint32_t id, const void* data, uint32_t length)
{
    return group && group->WriteSourceData(id, data, length);
}

uint32_t WAudio_SourceGroup_ReadSourceData(WAudioSourceGroup* group, uint32_t id, void* buffer, uint32_t length)
{
    return group ? group->ReadSourceData(id, buffer, length) : 0;
}

bool WAudio_SourceGroup_SetSourceVolume(WAudioSourceGroup* group, uint32_t id, int32_t volume)
{
    return group && group->SetSourceVolume(id, volume);
}

int32_t WAudio_SourceGroup_GetSourceVolume(WAudioSourceGroup* group, uint32_t id)
{
    // A null group reads as volume 0, which a caller cannot tell from a source set to 0.
    return group ? group->GetSourceVolume(id) : 0;
}

bool WAudio_SourceGroup_EnableSourceCalEnergy(WAudioSourceGroup* group, uint32_t id, bool on)
{
    return group && group->EnableSourceCalEnergy(id, on);
}

int32_t WAudio_SourceGroup_GetSourceEnergy(WAudioSourceGroup* group, uint32_t id)
{
    return group ? group->GetSourceEnergy(id) : 0;
}

uint32_t WAudio_SourceGroup_Read(WAudioSourceGroup* group, void* buffer, uint32_t length)
{
    return group ? group->Mix(buffer, length) : 0;
}

bool WAudio_SourceGroup_EnableCalEnergy(WAudioSourceGroup* group, bool on)
{
    if (!group)
        return false;
    group->EnableCalEnergy(on);
    // The group's own call yields no result to pass on, so true says only that there was a group.
    return true;
}

int32_t WAudio_SourceGroup_GetEnergy(WAudioSourceGroup* group)
{
    return group ? group->GetEnergy() : 0;
}
