// The encode chain component: IAudioProcessor over one processer of the audio filter library.
// It adds no lock of its own: the processer locks every operation, and creating or destroying
// it is the owner's business, not done while others encode.
#pragma once

#include "WAVDevice/IAudioProcessor.h"

#include "framework/FrameUnknown.h"
#include "waudiofilter/encoding/WAudioProcesser.h"

namespace av_device {

class CAudioProcessWrap final : public IAudioProcessor, public FRAMEWORKSDK::CFrameUnknown
{
public:
    // The class table's create function: null without hr.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IUnknown* framework, HRESULT* hr);
    ~CAudioProcessWrap() override;

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;
    HRESULT QueryInterface(REFIID iid, void** out) override { return GetOwner()->QueryInterface(iid, out); }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }

    HRESULT Create(const AudioProcesserParam* param, IConfigCenter* config) override;
    HRESULT Destroy() override;
    HRESULT SetParam(uint32_t type, const void* value, uint32_t size) override;
    int32_t GetEnergy() override;
    HRESULT Encode(audio_filter::AudioCodecFrame* frame) override;
    uint32_t GetFrameSize() override;
    HRESULT GetParam(uint32_t type, void* value, uint32_t size) override;

private:
    CAudioProcessWrap(IUnknown* outer, IUnknown* framework);
    void DestroyProcesser();

    WAudioProcesser* m_pProcesser = nullptr;
    IConfigCenter* m_pConfig = nullptr;
};

} // namespace av_device
