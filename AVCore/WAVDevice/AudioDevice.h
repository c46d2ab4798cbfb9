// The audio device component ("AudioDevice"): the microphone and speakers as the rest of the
// client uses them. It opens the shared audio engine with its own callback, hands captured audio
// through a worker thread to its sinks and the encode chain, mixes the received streams of its
// sources into the play signal, and keeps the processing settings, volumes and mutes.
//
// Threads: callers on any thread; the engine's capture and play threads call the callback part,
// which only queues; the worker thread calls every sink and runs the encode chain. The device
// lock serialises the engine calls; flags read on the audio threads are atomic.
#pragma once

#include "WAVDevice/AudioBuffer.h"
#include "WAVDevice/AudioSinkList.h"
#include "WAVDevice/IAudioDevice.h"
#include "WAVDevice/IAudioEncSource.h"
#include "WAVDevice/IAudioEngine.h"

#include "framework/FrameUnknown.h"
#include "waudiofilter/encoding/WAudioProcesser.h"
#include "waudiofilter/mixing/WAudioSourceGroup.h"
#include "wbase/WLock.h"
#include "wbase/WPoolTemplate.h"
#include "wbase/WThread.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

class IConfigCenter;

namespace av_device {

class CGlobalDeviceManager;

class CAudioDevice final : public IAudioDevice,
                           public IAudioEncSource,
                           public IAudioEngineCallback,
                           public FRAMEWORKSDK::CFrameUnknown,
                           private WBASELIB::WThread
{
public:
    // The class table's create function: null without hr, or when construction fails.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IUnknown* framework, HRESULT* hr);

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;
    HRESULT QueryInterface(REFIID iid, void** out) override { return GetOwner()->QueryInterface(iid, out); }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }

    // IAudioDevice
    uint32_t GetStreamID() override { return m_nStreamId; }
    uint32_t GetSourceStreamID(uint32_t sourceId) override;
    int32_t GetCapDevicesCount() override;
    HRESULT GetCapDeviceInfo(uint32_t index, wchar_t* name, uint32_t size) override;
    int32_t GetPlayDevicesCount() override;
    HRESULT GetPlayDeviceInfo(uint32_t index, wchar_t* name, uint32_t size) override;
    int32_t GetEncoderCount() override;
    HRESULT GetEncoderInfo(uint32_t index, int32_t* encoderId, int32_t* bitrate, wchar_t* name,
                           uint32_t size) override;
    HRESULT StartCapture(uint32_t deviceIndex) override;
    HRESULT StopCapture() override;
    HRESULT StartPlay(uint32_t deviceIndex) override;
    HRESULT StopPlay() override;
    HRESULT AddPlayDataSink(IAudioDataSink* sink, uint64_t userValue) override;
    HRESULT RemovePlayDataSink(IAudioDataSink* sink) override;
    HRESULT GetPlayDataFormat(WaveFormatEx* format) override;
    HRESULT AddSysPlayDataSink(IAudioDataSink* sink) override;
    HRESULT RemoveSysPlayDataSink(IAudioDataSink* sink) override;
    HRESULT Reserved() override { return S_OK; }
    HRESULT AddCapDataSink(IAudioDataSink* sink, uint64_t userValue) override;
    HRESULT RemoveCapDataSink(IAudioDataSink* sink) override;
    HRESULT AddCapRawDataSink(IAudioDataSink* sink, uint64_t userValue) override;
    HRESULT RemoveCapRawDataSink(IAudioDataSink* sink) override;
    HRESULT GetCapFormat(WaveFormatEx* format) override;
    HRESULT AddCapProcessedDataSink(IAudioDataSink* sink, uint64_t userValue) override;
    HRESULT RemoveCapProcessedDataSink(IAudioDataSink* sink) override;
    HRESULT GetCapDataFormat(WaveFormatEx* format) override;
    // Values of 1, 2 or 4 bytes; any other size answers E_INVALIDARG, reading and storing nothing.
    HRESULT SetParam(uint32_t type, const void* value, uint32_t size) override;
    HRESULT GetParam(uint32_t type, void* value, uint32_t size) override;
    uint32_t AddSource(uint32_t sourceType, const WaveFormatEx* rawFormat) override;
    HRESULT RemoveSource(uint32_t sourceId) override;
    HRESULT SetSyncTime(uint32_t sourceId, IPlaySyncTime* clock) override;
    uint32_t SourceIsExist(uint32_t sourceId) override;
    HRESULT WriteSource(uint32_t sourceId, const void* data, uint32_t length) override;
    HRESULT SetSourceVolume(uint32_t sourceId, int32_t volume) override;
    HRESULT GetSourceVolume(uint32_t sourceId, int32_t* volume, int32_t* max, int32_t* min) override;
    HRESULT GetSourceEnergy(uint32_t sourceId, int32_t* energy, int32_t* max, int32_t* min) override;
    HRESULT GetPlayEnergy(int32_t* energy, int32_t* max, int32_t* min) override;
    HRESULT GetCapEnergy(int32_t* energy, int32_t* max, int32_t* min) override;
    HRESULT SetCapVolume(int32_t volume) override;
    HRESULT GetCapVolume(int32_t* volume, int32_t* max, int32_t* min) override;
    HRESULT GetSysCapVolume(int32_t* volume, int32_t* max, int32_t* min) override;
    HRESULT SetPlayVolume(int32_t volume) override;
    HRESULT GetPlayVolume(int32_t* volume, int32_t* max, int32_t* min) override;
    HRESULT GetSysPlayVolume(int32_t* volume, int32_t* max, int32_t* min) override;
    HRESULT SetCapMute(bool mute) override;
    HRESULT GetCapMute(bool* mute) override;
    HRESULT SetPlayMute(bool mute) override;
    HRESULT GetPlayMute(bool* mute) override;
    HRESULT GetSysPlayMute(bool* mute) override;
    HRESULT GetSysCapMute(bool* mute) override;
    HRESULT SetCapInputType(uint32_t inputType) override;
    HRESULT GetCapInputType(uint32_t* inputType) override;
    HRESULT SetPlayLocal(bool local) override;
    HRESULT GetPlayLocal(bool* local) override;
    HRESULT SetPlaySoftMute(bool mute) override;
    HRESULT GetPlaySoftMute(bool* mute) override;
    HRESULT SetAudioEngine(uint32_t engineIndex) override;
    HRESULT StartAudioDevice(uint32_t captureIndex, uint32_t playIndex) override;
    HRESULT StopAudioDevice() override;
    HRESULT StartDelayDetect(const char* fileName, uint32_t nameLength, IAudioDelayDetectNotify* notify) override;
    HRESULT StopDelayDetect() override;
    HRESULT SetEchoDelayTime(uint32_t delayMs) override;
    HRESULT UpdateAudioDevice() override;

    // Turns of the worker thread's loop so far (tests): one per chunk it took and one when it
    // is stopped; none while nothing is queued.
    uint64_t WorkerTurns() const { return m_nWorkerTurns.load(std::memory_order_relaxed); }

    // IAudioEncSource
    HRESULT AddDataSink(IAudioDataSink* sink, uint64_t userValue) override { return AddCapDataSink(sink, userValue); }
    HRESULT RemoveDataSink(IAudioDataSink* sink) override { return RemoveCapDataSink(sink); }
    HRESULT Enable(bool enable) override;

    // IAudioEngineCallback
    uint32_t HandlePlayCallback(void* buffer, uint32_t bytes) override;
    uint32_t HandleCaptureCallback(const void* data, uint32_t bytes) override;
    uint32_t HandleCaptureProcessedCallback(const void* data, uint32_t bytes) override;
    void HandleDelayDetectCallback(int state, int delay) override;
    void HandleDeviceChangeCallback(int type, int index) override;

private:
    static constexpr uint32_t kPoolCount = 32;
    static constexpr uint32_t kEncodedBytes = 512;
    static constexpr size_t kNameBytes = 512;
    // Both directions write their rate record this often.
    static constexpr uint32_t kStatsIntervalMs = 5000;

    CAudioDevice(IUnknown* outer, IUnknown* framework, HRESULT* hr);
    ~CAudioDevice() override;

    HRESULT Construct(IUnknown* framework);
    void OnFrameExit() override;
    // Stops the worker and the engine's streams; safe to call twice.
    void Shut();

    // The engine part of the interface: under the device lock, E_NOINTERFACE without an engine.
    template <typename Call>
    HRESULT WithEngine(Call call);
    HRESULT InitAudioEngine();
    void RefreshDeviceName(bool capture);
    void ClearDeviceName(bool capture);
    // Reads the configuration keys into the wave format.
    void ReadFormat(IConfigCenter* config);

    // The worker thread and what it does with each kind of chunk.
    uint32_t ThreadProc() override;
    // The worker sleeps in the pool without a time-out: a quit, however asked, closes the pool
    // so that it wakes.
    void PostQuitMessage() override;
    void ProcessCaptured(const uint8_t* pcm, uint32_t bytes);
    void EncodeFrame(const uint8_t* frame);
    bool QueueChunk(const void* data, uint32_t bytes, AudioChunkType type);
    // "audiocap" or "audioplay": the stream's rate over the window since the last record.
    void WriteRateRecord(bool capture, uint32_t bytes, uint32_t elapsedMs);

    CGlobalDeviceManager* m_pManager = nullptr; // counted: a live device keeps the manager
    WBASELIB::WLock m_deviceLock;
    std::atomic<int32_t> m_nEngineIndex{-1};
    IAudioEngine* m_pEngine = nullptr;
    bool m_bEngineOpened = false; // under m_deviceLock
    std::atomic<bool> m_bPlayRequested{false};
    std::atomic<int32_t> m_nPlayIndex{-1};
    std::atomic<bool> m_bCapRequested{false};
    std::atomic<int32_t> m_nCapIndex{-1};
    std::atomic<int32_t> m_nAgc{1};
    std::atomic<int32_t> m_nAns{1};
    std::atomic<int32_t> m_nAec{1};
    std::atomic<int32_t> m_nVad{1};
    std::atomic<int32_t> m_nReserved{0};
    std::atomic<bool> m_bCapMute{false};
    std::atomic<bool> m_bPlayMute{false};
    std::atomic<bool> m_bPlaySoftMute{false};

    CAudioSinkList m_rawSinks;
    CAudioSinkList m_processedSinks;
    CAudioSinkList m_encodedSinks;
    CAudioSinkList m_playSinks;
    std::atomic<bool> m_bSinksEnabled{true};

    // The worker's alone, except the discard request set on the capture thread.
    uint32_t m_nAccumulated = 0;
    std::vector<uint8_t> m_accumulator;
    std::atomic<bool> m_bDiscardPartial{false};
    std::array<uint8_t, kEncodedBytes> m_encoded{};

    std::atomic<bool> m_bPlayLocal{false};
    std::atomic<uint32_t> m_nLocalSourceId{0};
    std::mutex m_playLocalMutex; // one switch of the loopback source at a time

    WaveFormatEx m_format{};
    uint32_t m_nFrameBytes = 0;
    WAudioSourceGroup* m_pGroup = nullptr;
    WAudioProcesser* m_pProcesser = nullptr;
    uint32_t m_nStreamId = 0;

    WBASELIB::WLock m_sourceLock;
    std::map<uint32_t, uint32_t> m_sources; // source id → stream id, under m_sourceLock

    IConfigCenter* m_pConfig = nullptr;
    std::atomic<IAudioDelayDetectNotify*> m_pDelayNotify{nullptr};

    std::mutex m_nameMutex;
    std::array<char, kNameBytes> m_capName{}; // under m_nameMutex
    std::array<char, kNameBytes> m_playName{};

    std::atomic<uint32_t> m_nLastPlayStatsTick{0};
    std::atomic<uint32_t> m_nLastBitrateTick{0};
    std::atomic<uint32_t> m_nLastCapStatsTick{0};

    WBASELIB::WPoolTemplate<CAudioBuffer> m_pool{kPoolCount, 0};
    std::atomic<bool> m_bShut{false};
    std::atomic<uint64_t> m_nWorkerTurns{0};
};

} // namespace av_device
