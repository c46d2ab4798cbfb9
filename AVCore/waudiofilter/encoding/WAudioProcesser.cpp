/*
 * Thin forwarding layer over the encode chain: the create call hands out a raw pointer the caller
 * owns, the later calls pass straight through to its methods, and the destroy call ends its life.
 */
#include "waudiofilter/encoding/WAudioProcesser.h"

#include "waudiofilter/encoding/AudioProcesser.h"

#include <memory>

WAudioProcesser* WAudio_Processer_Create(bool autoSelect, const AudioProcesserParam* param, IConfigCenter* config)
{
    // The smart pointer owns the processer until Init has succeeded, so a failed Init deletes it
    // on return; release then makes the caller the owner.
    auto processer = std::make_unique<audio_filter::CAudioProcesser>(config);
    if (!processer->Init(autoSelect, param))
        return nullptr;
    return processer.release();
}

void WAudio_Processer_Destroy(WAudioProcesser* processer)
{
    if (!processer)
        return;
    processer->Uninit();
    delete processer;
}

bool WAudio_Processer_Encode(WAudioProcesser* processer, audio_filter::AudioCodecFrame* frame)
{
    return processer && processer->Encode(frame);
}

bool WAudio_Processer_SetParam(WAudioProcesser* processer, uint32_t id, const void* value, uint32_t size)
{
    return processer && processer->SetParam(id, value, size);
}

bool WAudio_Processer_GetParam(WAudioProcesser* processer, uint32_t id, void* value, uint32_t size)
{
    return processer && processer->GetParam(id, value, size);
}

int32_t WAudio_Processer_GetEnergy(WAudioProcesser* processer)
{
    return processer ? processer->GetEnergy() : 0;
}

uint32_t WAudio_Processer_GetFrameSize(WAudioProcesser* processer)
{
    return processer ? processer->GetFrameSize() : 0;
}

int32_t WAudio_Encoder_GetCount()
{
    return 0;
}

// The parameters are unnamed because nothing is written through them: the caller's variables keep
// their values.
int32_t WAudio_Encoder_GetInfo(uint32_t, int32_t*, int32_t*, wchar_t*, uint32_t)
{
    return 0;
}
