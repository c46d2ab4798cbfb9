// The audio mixing group: PCM sources of one format mixed into one output, with per-source
// volume and energy. Used where several received streams must become one (local recording).
#pragma once

#include "avcommon/IPlaySyncTime.h"
#include "framework/IUnknown.h"

#include <cstdint>

struct WaveFormatEx;

// {20259CFC-C0AB-458E-A7CF-EA7018C9E14B}
inline constexpr IID IID_IAudioGroup = {0x20259CFC, 0xC0AB, 0x458E, {0xA7, 0xCF, 0xEA, 0x70, 0x18, 0xC9, 0xE1, 0x4B}};
// {A1557819-07D6-4392-A9DB-F3D58A8C0F9A}
inline constexpr CLSID CLSID_AudioGroup = {0xA1557819, 0x07D6, 0x4392, {0xA9, 0xDB, 0xF3, 0xD5, 0x8A, 0x8C, 0x0F, 0x9A}};

class IAudioGroup : public IUnknown
{
public:
    // Mix count 16-bit samples of b (and c) into a.
    virtual HRESULT MixTwo(int16_t* a, const int16_t* b, uint32_t count) = 0;
    virtual HRESULT MixThree(int16_t* a, const int16_t* b, const int16_t* c, uint32_t count) = 0;
    // The output format; an existing group is replaced. E_POINTER for null.
    virtual HRESULT Create(const WaveFormatEx* format) = 0;
    virtual HRESULT Destroy() = 0;
    virtual bool SourceIsExist(uint32_t sourceId) = 0;
    // A new source, 0 without a group.
    virtual uint32_t AddSource(uint32_t kind, const WaveFormatEx* format) = 0;
    virtual HRESULT SetSyncTime(uint32_t sourceId, IPlaySyncTime* clock) = 0;
    virtual HRESULT RemoveSource(uint32_t sourceId) = 0;
    virtual HRESULT WriteSourceData(uint32_t sourceId, const void* data, uint32_t length) = 0;
    // Bytes read.
    virtual uint32_t ReadSourceData(uint32_t sourceId, void* buffer, uint32_t length) = 0;
    virtual HRESULT SetSourceVolume(uint32_t sourceId, int32_t volume) = 0;
    virtual int32_t GetSourceVolume(uint32_t sourceId) = 0;
    virtual HRESULT EnableSourceCalEnergy(uint32_t sourceId, bool enable) = 0;
    virtual int32_t GetSourceEnergy(uint32_t sourceId) = 0;
    // The mixed output of every source; the length filled.
    virtual uint32_t Mix(void* buffer, uint32_t length) = 0;
    virtual int32_t GetEnergy() = 0;
    virtual HRESULT EnableCalEnergy(bool enable) = 0;

protected:
    ~IAudioGroup() = default;
};
