// The process-wide audio engine as the audio device component and the global device manager
// drive it, and the callback through which the device component receives what it produces.
// Results are 32-bit codes (S_OK, E_FAIL, E_POINTER, E_NOTIMPL, E_NOINTERFACE, E_INVALIDARG,
// E_OUTOFMEMORY). Plug-in mode: a capture plug-in, not a system device, is the capture device.
#pragma once

#include "WAVDevice/VideoCapturePlugin.h"
#include "waudiofilter/conversion/WaveFormat.h"
#include "wbase/WTypes.h"

#include <cstdint>

namespace av_device {

// Media kind of audio in the capture plug-in interface.
inline constexpr int32_t kPluginMediaAudio = 1;
// The device index that stands for the system's default device.
inline constexpr int kDefaultDeviceIndex = 255;

// Device-change kinds of HandleDeviceChangeCallback.
enum AudioDeviceChange : int
{
    kCaptureDeviceGone = 0,
    kCaptureDeviceMoved = 1,
    kPlayDeviceGone = 2,
    kPlayDeviceMoved = 3,
};

class IAudioEngineCallback
{
public:
    // Play stream thread: fill the buffer with application-format audio; answers the bytes.
    virtual uint32_t HandlePlayCallback(void* buffer, uint32_t bytes) = 0;
    // Capture stream thread: a block as the device delivered it. Answers the bytes taken, 0 when
    // nobody wanted them; the engine does not act on the answer.
    virtual uint32_t HandleCaptureCallback(const void* data, uint32_t bytes) = 0;
    // A processed block in the application format, or a capture plug-in's frame; answers as above.
    virtual uint32_t HandleCaptureProcessedCallback(const void* data, uint32_t bytes) = 0;
    // state 1 success (delay in ms), 0 failure (-1), 2 the probe file was played to its end.
    virtual void HandleDelayDetectCallback(int state, int delay) = 0;
    virtual void HandleDeviceChangeCallback(int type, int index) = 0;

protected:
    ~IAudioEngineCallback() = default;
};

class IAudioEngine
{
public:
    virtual ~IAudioEngine() = default;

    virtual HRESULT Init(IAudioEngineCallback* callback, const WaveFormatEx* format) = 0;
    // Stops calling the callback, if it is the one Init was given, and returns once no call of
    // it is still running: its owner may go then.
    virtual void DetachCallback(IAudioEngineCallback* callback) = 0;
    virtual HRESULT StartCapture(int index) = 0;
    virtual HRESULT StopCapture() = 0;
    virtual HRESULT StartPlay(int index) = 0;
    virtual HRESULT StopPlay() = 0;
    // The value is read and written within size bytes: 1, 2 or 4; other sizes are refused.
    virtual HRESULT SetParam(int type, void* value, uint32_t size) = 0;
    virtual HRESULT GetParam(int type, void* value, uint32_t size) = 0;
    virtual HRESULT SetCapVolume(int percent) = 0;
    virtual HRESULT GetCapVolume(int* volume, int* max, int* min) = 0;
    virtual HRESULT GetSysCapVolume(int* volume, int* max, int* min) = 0;
    virtual HRESULT SetPlayVolume(int percent) = 0;
    virtual HRESULT GetPlayVolume(int* volume, int* max, int* min) = 0;
    virtual HRESULT GetSysPlayVolume(int* volume, int* max, int* min) = 0;
    virtual HRESULT SetCapMute(bool mute) = 0;
    virtual HRESULT GetCapMute(bool* mute) = 0;
    virtual HRESULT GetSysCapMute(bool* mute) = 0;
    virtual HRESULT SetPlayMute(bool mute) = 0;
    virtual HRESULT GetPlayMute(bool* mute) = 0;
    virtual HRESULT GetSysPlayMute(bool* mute) = 0;
    virtual HRESULT SetCapInputType(int type) = 0;
    virtual HRESULT GetCapInputType(int* type) = 0;
    virtual bool IsParamSupported(int type) = 0;
    virtual HRESULT StartDelayDetect(const char* fileName, int nameLength) = 0;
    virtual HRESULT StopDelayDetect() = 0;
    virtual HRESULT SetEchoDelayTime(int ms) = 0;
    virtual HRESULT GetCapFormat(WaveFormatEx* format) = 0;
    virtual HRESULT Uninit() = 0;
    virtual int GetCapDevCount() = 0;
    // length: the buffer's size in wide characters; a name that does not fit with its
    // terminator answers E_OUTOFMEMORY and nothing is written.
    virtual HRESULT GetCapDevInfo(int index, wchar_t* name, int length) = 0;
    virtual int GetPlayDevCount() = 0;
    virtual HRESULT GetPlayDevInfo(int index, wchar_t* name, int length) = 0;
    virtual HRESULT AddAudioPlugin(IVideoCapturePlugin* plugin, const wchar_t* name) = 0;
    virtual HRESULT RemoveAudioPlugin(IVideoCapturePlugin* plugin) = 0;
    // Re-reads the device lists after the system's devices changed; running streams follow
    // their devices by name.
    virtual HRESULT UpdateAudioDevice() = 0;
    virtual int GetCapEnergy() = 0;
    virtual int GetPlayEnergy() = 0;
};

} // namespace av_device
