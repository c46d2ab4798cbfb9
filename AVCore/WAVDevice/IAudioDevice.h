// The audio device component: capture with its encode chain, playback of received streams
// (one source per remote stream) and the device settings the application drives.
#pragma once

#include "WAVDevice/IAudioDataSink.h"

#include "avcommon/IPlaySyncTime.h"
#include "framework/IUnknown.h"

#include <cstdint>

struct WaveFormatEx;

// {DC26810D-D3CC-48BF-94BB-E56B7FAE58BA}
inline constexpr IID IID_IAudioDevice = {0xDC26810D, 0xD3CC, 0x48BF,
                                         {0x94, 0xBB, 0xE5, 0x6B, 0x7F, 0xAE, 0x58, 0xBA}};
// {F0645FDB-A8E3-45BD-8C1A-54237A1F6EBF}
inline constexpr CLSID CLSID_AudioDevice = {0xF0645FDB, 0xA8E3, 0x45BD,
                                            {0x8C, 0x1A, 0x54, 0x23, 0x7A, 0x1F, 0x6E, 0xBF}};

// Receives the results of an echo-delay measurement, on the audio thread that finished it:
// state 1 success with the delay in ms, 0 failure, 2 the probe file was played to its end.
class IAudioDelayDetectNotify
{
public:
    virtual void OnDelayDetect(uint32_t state, uint32_t delayMs) = 0;

protected:
    ~IAudioDelayDetectNotify() = default;
};

class IAudioDevice : public IUnknown
{
public:
    virtual uint32_t GetStreamID() = 0;
    // The stream id recorded for a playback source, 0 when absent.
    virtual uint32_t GetSourceStreamID(uint32_t sourceId) = 0;
    virtual int32_t GetCapDevicesCount() = 0;
    virtual HRESULT GetCapDeviceInfo(uint32_t index, wchar_t* name, uint32_t size) = 0;
    virtual int32_t GetPlayDevicesCount() = 0;
    virtual HRESULT GetPlayDeviceInfo(uint32_t index, wchar_t* name, uint32_t size) = 0;
    virtual int32_t GetEncoderCount() = 0;
    virtual HRESULT GetEncoderInfo(uint32_t index, int32_t* encoderId, int32_t* bitrate, wchar_t* name,
                                   uint32_t size) = 0;
    virtual HRESULT StartCapture(uint32_t deviceIndex) = 0;
    virtual HRESULT StopCapture() = 0;
    virtual HRESULT StartPlay(uint32_t deviceIndex) = 0;
    virtual HRESULT StopPlay() = 0;
    // A sink of every block played, called on the audio thread. Once RemovePlayDataSink has
    // returned the sink is not being called and will not be, so its owner may go.
    virtual HRESULT AddPlayDataSink(IAudioDataSink* sink, uint64_t userValue) = 0;
    virtual HRESULT RemovePlayDataSink(IAudioDataSink* sink) = 0;
    virtual HRESULT GetPlayDataFormat(WaveFormatEx* format) = 0;
    virtual HRESULT AddSysPlayDataSink(IAudioDataSink* sink) = 0;
    virtual HRESULT RemoveSysPlayDataSink(IAudioDataSink* sink) = 0;
    virtual HRESULT Reserved() = 0;
    virtual HRESULT AddCapDataSink(IAudioDataSink* sink, uint64_t userValue) = 0;
    virtual HRESULT RemoveCapDataSink(IAudioDataSink* sink) = 0;
    virtual HRESULT AddCapRawDataSink(IAudioDataSink* sink, uint64_t userValue) = 0;
    virtual HRESULT RemoveCapRawDataSink(IAudioDataSink* sink) = 0;
    virtual HRESULT GetCapFormat(WaveFormatEx* format) = 0;
    virtual HRESULT AddCapProcessedDataSink(IAudioDataSink* sink, uint64_t userValue) = 0;
    virtual HRESULT RemoveCapProcessedDataSink(IAudioDataSink* sink) = 0;
    virtual HRESULT GetCapDataFormat(WaveFormatEx* format) = 0;
    virtual HRESULT SetParam(uint32_t type, const void* value, uint32_t size) = 0;
    virtual HRESULT GetParam(uint32_t type, void* value, uint32_t size) = 0;
    // A playback source for one received stream; 0 on failure.
    virtual uint32_t AddSource(uint32_t sourceType, const WaveFormatEx* rawFormat) = 0;
    virtual HRESULT RemoveSource(uint32_t sourceId) = 0;
    // Binds (or with null unbinds) the play clock of a source.
    virtual HRESULT SetSyncTime(uint32_t sourceId, IPlaySyncTime* clock) = 0;
    virtual uint32_t SourceIsExist(uint32_t sourceId) = 0;
    // One received frame, beginning with the full audio header.
    virtual HRESULT WriteSource(uint32_t sourceId, const void* data, uint32_t length) = 0;
    virtual HRESULT SetSourceVolume(uint32_t sourceId, int32_t volume) = 0;
    virtual HRESULT GetSourceVolume(uint32_t sourceId, int32_t* volume, int32_t* max, int32_t* min) = 0;
    virtual HRESULT GetSourceEnergy(uint32_t sourceId, int32_t* energy, int32_t* max, int32_t* min) = 0;
    virtual HRESULT GetPlayEnergy(int32_t* energy, int32_t* max, int32_t* min) = 0;
    virtual HRESULT GetCapEnergy(int32_t* energy, int32_t* max, int32_t* min) = 0;
    virtual HRESULT SetCapVolume(int32_t volume) = 0;
    virtual HRESULT GetCapVolume(int32_t* volume, int32_t* max, int32_t* min) = 0;
    virtual HRESULT GetSysCapVolume(int32_t* volume, int32_t* max, int32_t* min) = 0;
    virtual HRESULT SetPlayVolume(int32_t volume) = 0;
    virtual HRESULT GetPlayVolume(int32_t* volume, int32_t* max, int32_t* min) = 0;
    virtual HRESULT GetSysPlayVolume(int32_t* volume, int32_t* max, int32_t* min) = 0;
    virtual HRESULT SetCapMute(bool mute) = 0;
    virtual HRESULT GetCapMute(bool* mute) = 0;
    virtual HRESULT SetPlayMute(bool mute) = 0;
    virtual HRESULT GetPlayMute(bool* mute) = 0;
    virtual HRESULT GetSysPlayMute(bool* mute) = 0;
    virtual HRESULT GetSysCapMute(bool* mute) = 0;
    virtual HRESULT SetCapInputType(uint32_t inputType) = 0;
    virtual HRESULT GetCapInputType(uint32_t* inputType) = 0;
    virtual HRESULT SetPlayLocal(bool local) = 0;
    virtual HRESULT GetPlayLocal(bool* local) = 0;
    virtual HRESULT SetPlaySoftMute(bool mute) = 0;
    virtual HRESULT GetPlaySoftMute(bool* mute) = 0;
    virtual HRESULT SetAudioEngine(uint32_t engineIndex) = 0;
    virtual HRESULT StartAudioDevice(uint32_t captureIndex, uint32_t playIndex) = 0;
    virtual HRESULT StopAudioDevice() = 0;
    // The notify object is kept (also when starting fails) until the next call replaces it.
    virtual HRESULT StartDelayDetect(const char* fileName, uint32_t nameLength, IAudioDelayDetectNotify* notify) = 0;
    virtual HRESULT StopDelayDetect() = 0;
    virtual HRESULT SetEchoDelayTime(uint32_t delayMs) = 0;
    virtual HRESULT UpdateAudioDevice() = 0;

protected:
    ~IAudioDevice() = default;
};
