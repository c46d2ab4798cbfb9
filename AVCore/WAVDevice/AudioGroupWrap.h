// The mixing group component: IAudioGroup over one group of the audio filter library, created
// by Create and replaced by the next Create.
#pragma once

#include "WAVDevice/IAudioGroup.h"

#include "framework/FrameUnknown.h"
#include "waudiofilter/mixing/WAudioSourceGroup.h"

namespace av_device {

class CAudioGroupWrap final : public IAudioGroup, public FRAMEWORKSDK::CFrameUnknown
{
public:
    // The class table's create function: null without hr.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IUnknown* framework, HRESULT* hr);
    ~CAudioGroupWrap() override;

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;
    HRESULT QueryInterface(REFIID iid, void** out) override { return GetOwner()->QueryInterface(iid, out); }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }

    // a[i] = saturate(a[i] + b[i]).
    HRESULT MixTwo(int16_t* a, const int16_t* b, uint32_t count) override;
    // a[i] = saturate(b[i] + c[i]): the interface's writable buffer takes the mix of the other two.
    HRESULT MixThree(int16_t* a, const int16_t* b, const int16_t* c, uint32_t count) override;
    HRESULT Create(const WaveFormatEx* format) override;
    HRESULT Destroy() override;
    bool SourceIsExist(uint32_t sourceId) override;
    uint32_t AddSource(uint32_t kind, const WaveFormatEx* format) override;
    HRESULT SetSyncTime(uint32_t sourceId, IPlaySyncTime* clock) override;
    HRESULT RemoveSource(uint32_t sourceId) override;
    HRESULT WriteSourceData(uint32_t sourceId, const void* data, uint32_t length) override;
    uint32_t ReadSourceData(uint32_t sourceId, void* buffer, uint32_t length) override;
    HRESULT SetSourceVolume(uint32_t sourceId, int32_t volume) override;
    int32_t GetSourceVolume(uint32_t sourceId) override;
    HRESULT EnableSourceCalEnergy(uint32_t sourceId, bool enable) override;
    int32_t GetSourceEnergy(uint32_t sourceId) override;
    uint32_t Mix(void* buffer, uint32_t length) override;
    int32_t GetEnergy() override;
    HRESULT EnableCalEnergy(bool enable) override;

private:
    CAudioGroupWrap(IUnknown* outer, IUnknown* framework);
    void DestroyGroup();

    WAudioSourceGroup* m_pGroup = nullptr;
};

} // namespace av_device
