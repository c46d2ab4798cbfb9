// The one device manager of the process ("GlobalDeviceManager"): microphone questions through
// the shared audio engine, the camera list with registered video plug-ins, the module-wide
// stream ids, and the video capture objects the video device component needs per stream.
#pragma once

#include "WAVDevice/AudioEngine.h"
#include "WAVDevice/IAVDevManager.h"
#include "WAVDevice/IVideoCapture.h"
#include "WAVDevice/VideoCapturePlugin.h"

#include "framework/FrameUnknown.h"
#include "wbase/WLock.h"

#include <functional>
#include <string>
#include <vector>

namespace av_device {

struct VideoCapDevItem
{
    int32_t deviceId = -1; // index in the camera list; -1 for a plug-in
    int32_t type = 0;      // 0 for cameras, the plug-in's own type for a plug-in
    IVideoCapturePlugin* plugin = nullptr;
    IVideoCapture* capture = nullptr;
    std::wstring identifier;
    std::wstring name;
    std::wstring description;
};

class CGlobalDeviceManager final : public IAVDevManager, public FRAMEWORKSDK::CFrameUnknown
{
public:
    // What the manager asks of the video module; tests put in their own.
    struct Seams
    {
        std::function<std::vector<VideoCapDevItem>()> cameras;
        std::function<IVideoCapture*(uint32_t streamId)> makeCapture;
        // Takes the plug-in away from a capture object that uses it.
        std::function<void(IVideoCapture*)> detachPlugin;
    };
    static Seams DefaultSeams();
    // Used by the next CreateInstance; empty members fall back to the defaults.
    static void SetSeamsForTesting(Seams seams);

    // The class table's create function: the singleton, made on the first call.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IUnknown* framework, HRESULT* hr);
    static CGlobalDeviceManager* GetInstance();
    // 1, 2, 3, ... across the module, from any thread.
    static uint32_t GenerateID();
    // Run when the framework the singleton was made with exits, after the components made
    // later have stopped: the module lets go there of what it holds for that framework.
    static void SetFrameExitHook(void (*hook)());

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;
    HRESULT QueryInterface(REFIID iid, void** out) override { return GetOwner()->QueryInterface(iid, out); }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }

    HRESULT AddAudioPlugin(void* plugin, const wchar_t* name) override;
    HRESULT AddVideoPlugin(void* plugin, const wchar_t* name) override;
    HRESULT RemoveAudioPlugin(void* plugin) override;
    HRESULT RemoveVideoPlugin(void* plugin) override;
    int32_t GetAudioCapDevCount() override;
    HRESULT GetAudioCapDevInfo(uint32_t index, wchar_t* name, uint32_t size) override;
    uint32_t GetVideoCapDevCount() override;
    HRESULT GetVideoCapDevInfo(uint32_t index, wchar_t* name, uint32_t size) override;
    uint32_t GetVideoCapDevInfo(VideoCapDevInfo* records, uint32_t count) override;
    HRESULT NotifyCapDeviceChange() override;
    bool QueryVideoCapDevice(uint32_t index) override;

    // On failure to start the object is stopped and released, *out is null and the start
    // code is returned.
    HRESULT CreateVideoCapture(uint32_t streamId, const Video_CapEnc_Param* param, IVideoDataSink* sink,
                               IVideoCapture** out);
    HRESULT CreateVideoDisableCapture(uint32_t streamId, const Video_CapEnc_Param* param, IVideoDataSink* sink,
                                      IVideoCapture** out);
    void DestroyVideoCapture(IVideoCapture* capture);
    // True when moving from one device to the other needs a new capture object.
    bool NeedRecreateVideoCapture(uint32_t oldIndex, uint32_t newIndex);
    void UpdateAudioCaptureDevice();
    void UpdateVideoCaptureDevice();
    bool FindCapDevItem(void* plugin);

private:
    CGlobalDeviceManager(IUnknown* outer, IUnknown* framework, Seams seams);
    ~CGlobalDeviceManager() override;
    void OnFrameExit() override;

    const Seams m_seams;
    WBASELIB::WLock m_lock;
    std::vector<VideoCapDevItem> m_cameras;
    IAudioEngine* m_engine = nullptr;
};

} // namespace av_device
