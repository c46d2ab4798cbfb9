// The process-wide audio engine: the capture and play device lists (capture plug-ins after the
// system devices), the open device of each, the echo-canceller settings that survive a device
// change, and everything else forwarded to the audio manager through its WAudio_* interface.
// Audio processing happens in the manager; the name is historical.
#pragma once

#include "WAVDevice/IAudioEngine.h"
#include "waudio/WAudio.h"
#include "wbase/WLock.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace av_device {

// The record a capture plug-in is given and whose copy it attaches to its frames.
struct PluginAudioFormat
{
    uint32_t size = 20;
    uint32_t formatTag = 0;
    uint32_t samplesPerSec = 0;
    uint32_t channels = 0;
    uint32_t bitsPerSample = 0;
};
static_assert(sizeof(PluginAudioFormat) == 20, "exchanged with plug-ins as 20 bytes");

class CNormalSpeexEngine : public IAudioEngine
{
public:
    CNormalSpeexEngine();
    ~CNormalSpeexEngine() override;

    // The engine, made on first use; every call counts one reference.
    static CNormalSpeexEngine* GetInstance();
    // Drops one reference; the last one uninitialises and destroys the engine.
    static void ReleaseInstance();

    HRESULT Init(IAudioEngineCallback* callback, const WaveFormatEx* format) override;
    void DetachCallback(IAudioEngineCallback* callback) override;
    HRESULT StartCapture(int index) override;
    HRESULT StopCapture() override;
    HRESULT StartPlay(int index) override;
    HRESULT StopPlay() override;
    HRESULT SetParam(int type, void* value, uint32_t size) override;
    HRESULT GetParam(int type, void* value, uint32_t size) override;
    HRESULT SetCapVolume(int percent) override;
    HRESULT GetCapVolume(int* volume, int* max, int* min) override;
    HRESULT GetSysCapVolume(int* volume, int* max, int* min) override;
    HRESULT SetPlayVolume(int percent) override;
    HRESULT GetPlayVolume(int* volume, int* max, int* min) override;
    HRESULT GetSysPlayVolume(int* volume, int* max, int* min) override;
    HRESULT SetCapMute(bool mute) override;
    HRESULT GetCapMute(bool* mute) override;
    HRESULT GetSysCapMute(bool* mute) override;
    HRESULT SetPlayMute(bool mute) override;
    HRESULT GetPlayMute(bool* mute) override;
    HRESULT GetSysPlayMute(bool* mute) override;
    HRESULT SetCapInputType(int type) override;
    HRESULT GetCapInputType(int* type) override;
    bool IsParamSupported(int type) override;
    HRESULT StartDelayDetect(const char* fileName, int nameLength) override;
    HRESULT StopDelayDetect() override;
    HRESULT SetEchoDelayTime(int ms) override;
    HRESULT GetCapFormat(WaveFormatEx* format) override;
    HRESULT Uninit() override;
    int GetCapDevCount() override;
    HRESULT GetCapDevInfo(int index, wchar_t* name, int length) override;
    int GetPlayDevCount() override;
    HRESULT GetPlayDevInfo(int index, wchar_t* name, int length) override;
    HRESULT AddAudioPlugin(IVideoCapturePlugin* plugin, const wchar_t* name) override;
    HRESULT RemoveAudioPlugin(IVideoCapturePlugin* plugin) override;
    HRESULT UpdateAudioDevice() override;
    int GetCapEnergy() override;
    int GetPlayEnergy() override;

private:
    using Manager = std::shared_ptr<waudio::CAudioManagerBase>;

    struct DeviceEntry
    {
        uint32_t kind = 0; // 0 system device, 1 capture plug-in
        IVideoCapturePlugin* plugin = nullptr;
        std::wstring name; // at most 511 characters
    };

    static void CaptureFunction(void* user, int kind, const void* data, uint32_t bytes);
    static void PlayFunction(void* user, waudio::CAudioManagerBase* manager, void* buffer, uint32_t bytes);
    static int DelayFunction(void* user, int state, int delay);
    static void PluginFrame(void* user, const PluginVideoSample* sample);

    // The callback for one call, counted while it runs so that DetachCallback can wait for it;
    // null when none is set.
    class CallbackUse
    {
    public:
        explicit CallbackUse(CNormalSpeexEngine& engine);
        ~CallbackUse();
        CallbackUse(const CallbackUse&) = delete;
        CallbackUse& operator=(const CallbackUse&) = delete;
        IAudioEngineCallback* operator->() const { return m_callback; }
        explicit operator bool() const { return m_callback != nullptr; }

    private:
        CNormalSpeexEngine& m_engine;
        IAudioEngineCallback* m_callback;
    };

    // A new manager; gone becomes ready once it is destroyed, on whichever thread lets it go last.
    static Manager MakeManager(std::future<void>* gone);
    Manager CurrentManager() const { return std::atomic_load(&m_manager); }
    bool PluginMode() const { return m_captureKind.load() == 1; }
    HRESULT SetManagerParam(int type, int value);
    bool GetManagerParam(int type, int* value);
    HRESULT ReadVolume(int type, int* volume, int* max, int* min);
    HRESULT ReadMute(int type, bool* mute);
    static HRESULT CopyName(const std::wstring& source, wchar_t* name, int length);
    // Lists rebuilt from manager; answers the last index whose name equals match (-1 if none).
    static std::vector<DeviceEntry> ListDevices(waudio::CAudioManagerBase* manager, bool capture,
                                                const std::wstring* match, int* matched);

    WaveFormatEx m_appFormat{};
    // Declared before the manager it belongs to. Under m_lock after construction.
    std::future<void> m_managerGone;
    Manager m_manager; // read through std::atomic_load: UpdateAudioDevice replaces it
    std::mutex m_callbackMutex; // the callback and its running calls; never held during a call
    std::condition_variable m_callbackIdle;
    IAudioEngineCallback* m_callback = nullptr; // under m_callbackMutex
    int m_callbacksRunning = 0;                 // under m_callbackMutex
    WBASELIB::WLock m_lock;
    IVideoCapturePlugin* m_activePlugin = nullptr;
    std::mutex m_formatMutex; // the record below, read on the plug-in's thread
    PluginAudioFormat m_pluginFormat{};
    std::atomic<uint32_t> m_captureKind{0};
    std::vector<DeviceEntry> m_capList;
    std::vector<DeviceEntry> m_playList;
    int m_capIndex = -1;
    int m_playIndex = -1;
    std::atomic<bool> m_capturing{false};
    std::atomic<bool> m_playing{false};
    // AEC, ANS, VAD, AGC, reserved: the last values set, for a new manager.
    std::array<std::atomic<int>, 5> m_saved{};
};

} // namespace av_device
