/*
 * Keeps the process's one device manager, which lists cameras, makes and releases video captures,
 * and passes audio device calls on to the shared audio engine. CreateInstance builds it, fills
 * both device lists and only then publishes it for GetInstance. Camera data comes from the cameras
 * seam into m_cameras, where plug-ins are added and removed and captures are looked up.
 * g_singletonMutex guards the published pointer and the test seams, m_lock guards m_cameras. The
 * manager holds one engine reference from constructor to destructor.
 */
#include "WAVDevice/GlobalDeviceManager.h"

#include "WAVDevice/PluginVideoCapture.h"
#include "WAVDevice/VideoCapture.h"
#include "WVideo/capture/CaptureDevices.h"
#include "log/Log.h"
#include "wbase/WSysUtil.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace av_device {

namespace {

// The singleton is made once by the module entry; the mutex keeps the pointer and the seams
// sound when tests make and drop it from several threads.
std::mutex g_singletonMutex;
// A plain pointer that holds no reference; the destructor of the object it names clears it.
CGlobalDeviceManager* g_singleton = nullptr;
// An empty member means the default seam is used for that step.
CGlobalDeviceManager::Seams g_testSeams;
// The last id handed out. The first call to GenerateID gives 1, and 0 appears only after the
// 32-bit counter wraps.
std::atomic<uint32_t> g_lastId{0};
std::atomic<void (*)()> g_frameExitHook{nullptr};

// The room offered to the capture library in one enumeration; cameras beyond it are not listed.
constexpr int32_t kMaxCameras = 64;

// Makes a name fit for the log's narrow strings: each character outside 1 to 127 becomes one
// question mark, so "Caméra" is logged as "Cam?ra".
std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out.push_back(c > 0 && c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// Copies at most 255 characters and the terminator.
void CopyWide(const std::wstring& from, wchar_t (&to)[256])
{
    const size_t n = std::min<size_t>(from.size(), 255);
    std::copy_n(from.begin(), n, to);
    to[n] = 0;
}

} // namespace

CGlobalDeviceManager::Seams CGlobalDeviceManager::DefaultSeams()
{
    Seams seams;
    seams.cameras = [] {
        std::vector<VideoCapDevInfo> records(kMaxCameras);
        const int32_t n = WVideo_GetCaptureDeviceInfo(records.data(), kMaxCameras);
        std::vector<VideoCapDevItem> items;
        // The clamp keeps the loop inside records whatever the library answers: -1 gives no items,
        // 70 gives 64.
        for (int32_t i = 0; i < std::clamp(n, 0, kMaxCameras); ++i)
        {
            const VideoCapDevInfo& r = records[static_cast<size_t>(i)];
            // System enumeration knows neither a type nor a running capture, so these start as 0
            // and null. UpdateVideoCaptureDevice fills in the capture from the old list.
            items.push_back(VideoCapDevItem{r.nDevID, 0, static_cast<IVideoCapturePlugin*>(r.pPlugin), nullptr,
                                            r.szIdentifier, r.szName, r.szDescription});
        }
        return items;
    };
    seams.makeCapture = [](uint32_t streamId) -> IVideoCapture* {
        return new CVideoCapture(static_cast<int32_t>(streamId));
    };
    // The cast yields null for a capture of another class, which is then left alone.
    seams.detachPlugin = [](IVideoCapture* capture) {
        if (auto* plugin = dynamic_cast<CPluginVideoCapture*>(capture))
            plugin->DetachPlugin();
    };
    return seams;
}

// Takes effect for the next manager that is made; an existing one keeps the seams it was built
// with.
void CGlobalDeviceManager::SetSeamsForTesting(Seams seams)
{
    std::lock_guard lock(g_singletonMutex);
    g_testSeams = std::move(seams);
}

FRAMEWORKSDK::INonDelegatingUnknown* CGlobalDeviceManager::CreateInstance(IUnknown* outer, IUnknown* framework,
                                                                           HRESULT* hr)
{
    KES_LOGI("INF:Call CGlobalDeviceManager::CreateInstance.\n");
    if (!hr)
        return nullptr;
    std::unique_lock lock(g_singletonMutex);
    // A later call gets the existing manager, and its outer and framework arguments are ignored.
    if (g_singleton)
    {
        *hr = S_OK;
        return g_singleton;
    }
    Seams seams = DefaultSeams();
    // Each seam is replaced on its own, so a test may set one and keep the other defaults.
    if (g_testSeams.cameras)
        seams.cameras = g_testSeams.cameras;
    if (g_testSeams.makeCapture)
        seams.makeCapture = g_testSeams.makeCapture;
    if (g_testSeams.detachPlugin)
        seams.detachPlugin = g_testSeams.detachPlugin;
    auto* manager = new CGlobalDeviceManager(outer, framework, std::move(seams));
    if (!framework || !manager->m_engine)
    {
        // The destructor locks g_singletonMutex as well, and a std::mutex must not be locked twice
        // by one thread, so it is let go before the delete.
        lock.unlock();
        delete manager;
        *hr = E_FAIL;
        return nullptr;
    }
    KES_LOGI("INF:Call Interface CGlobalDeviceManager::Initialize\n");
    // Both lists are filled before the pointer is published, so GetInstance cannot return a
    // manager without them. The mutex is still held here, so the cameras seam must not call
    // GetInstance or SetSeamsForTesting.
    manager->UpdateAudioCaptureDevice();
    manager->UpdateVideoCaptureDevice();
    g_singleton = manager;
    *hr = S_OK;
    return manager;
}

// Null before the manager is made and after it is destroyed. No reference is added, so the pointer
// is good only while someone else keeps the manager alive.
CGlobalDeviceManager* CGlobalDeviceManager::GetInstance()
{
    std::lock_guard lock(g_singletonMutex);
    return g_singleton;
}

uint32_t CGlobalDeviceManager::GenerateID()
{
    return g_lastId.fetch_add(1) + 1;
}

CGlobalDeviceManager::CGlobalDeviceManager(IUnknown* outer, IUnknown* framework, Seams seams)
    : CFrameUnknown("GlobalDeviceManager", outer, framework), m_seams(std::move(seams))
{
    KES_LOGI("INF:Construction CGlobalDeviceManager Component.\n");
    // Counts one engine reference, which the destructor pairs with ReleaseInstance.
    m_engine = CNormalSpeexEngine::GetInstance();
    JoinFrameExit();
}

void CGlobalDeviceManager::SetFrameExitHook(void (*hook)())
{
    g_frameExitHook.store(hook);
}

void CGlobalDeviceManager::OnFrameExit()
{
    // The hook is loaded once into a local, so clearing it on another thread between the test and
    // the call cannot lead to a null call.
    if (void (*hook)() = g_frameExitHook.load())
        hook();
}

CGlobalDeviceManager::~CGlobalDeviceManager()
{
    KES_LOGI("INF:Destruction CGlobalDeviceManager Component.\n");
    {
        std::lock_guard lock(g_singletonMutex);
        // A manager that CreateInstance gave up on was never published. The comparison stops its
        // destruction from clearing a pointer to another manager made in the meantime.
        if (g_singleton == this)
            g_singleton = nullptr;
    }
    if (m_engine)
        CNormalSpeexEngine::ReleaseInstance();
}

HRESULT CGlobalDeviceManager::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    KES_LOGI("INF:Call CGlobalDeviceManager::NonDelegatingQueryInterface.\n");
    if (!out)
        return E_POINTER;
    if (iid == IID_IAVDevManager)
        return GetInterface(static_cast<IAVDevManager*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT CGlobalDeviceManager::AddAudioPlugin(void* plugin, const wchar_t* name)
{
    // A null name is replaced by an empty text for the log only; the engine receives the null
    // itself.
    KES_LOGI("Call Interface CGlobalDeviceManager::AddAudioPlugin[%p, %s]\n", plugin,
             name ? Narrow(name).c_str() : "");
    return m_engine->AddAudioPlugin(static_cast<IVideoCapturePlugin*>(plugin), name);
}

HRESULT CGlobalDeviceManager::RemoveAudioPlugin(void* plugin)
{
    KES_LOGI("Call Interface CGlobalDeviceManager::RemoveAudioPlugin[%p]\n", plugin);
    return m_engine->RemoveAudioPlugin(static_cast<IVideoCapturePlugin*>(plugin));
}

int32_t CGlobalDeviceManager::GetAudioCapDevCount()
{
    KES_LOGI("Call Interface CGlobalDeviceManager::GetAudioCapDevCount\n");
    return m_engine->GetCapDevCount();
}

HRESULT CGlobalDeviceManager::GetAudioCapDevInfo(uint32_t index, wchar_t* name, uint32_t size)
{
    KES_LOGI("Call Interface CGlobalDeviceManager::GetAudioCapDevInfo nDevIndex[%d]\n", static_cast<int>(index));
    // The engine takes int, so larger values would turn negative in the casts: 0x80000000 would
    // become -2147483648.
    if (index > 0x7FFFFFFF || size > 0x7FFFFFFF)
        return E_INVALIDARG;
    return m_engine->GetCapDevInfo(static_cast<int>(index), name, static_cast<int>(size));
}

HRESULT CGlobalDeviceManager::AddVideoPlugin(void* plugin, const wchar_t* name)
{
    if (!plugin || !name)
        return E_POINTER;
    auto* videoPlugin = static_cast<IVideoCapturePlugin*>(plugin);
    // The plug-in is asked for its type before m_lock is taken, so its code does not run under the
    // lock.
    const int32_t type = videoPlugin->GetType();
    KES_LOGI("Call Interface CGlobalDeviceManager::AddVideoPlugin[%p, %s, %d]\n", plugin, Narrow(name).c_str(), type);
    WVideo_StubZero();
    std::wstring copy(name);
    // Cut to 255 characters, the most a 256-character record field can hold with its terminator.
    copy.resize(std::min<size_t>(copy.size(), 255));
    WBASELIB::WAutoLock lock(&m_lock);
    // FindCapDevItem takes m_lock again on this thread, so the lock has to allow re-entry. A
    // plug-in already listed keeps its first name and type, and the call still succeeds. New
    // entries get device id -1, as they have no system number.
    if (!FindCapDevItem(plugin))
        m_cameras.push_back(VideoCapDevItem{-1, type, videoPlugin, nullptr, L"", std::move(copy), L""});
    return S_OK;
}

HRESULT CGlobalDeviceManager::RemoveVideoPlugin(void* plugin)
{
    KES_LOGI("Call Interface CGlobalDeviceManager::RemoveVideoPlugin[%p]\n", plugin);
    if (!plugin)
        return E_POINTER;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        // A plug-in that is not listed is no error: nothing is erased and the result is S_OK.
        const auto at = std::find_if(m_cameras.begin(), m_cameras.end(),
                                     [plugin](const VideoCapDevItem& item) { return item.plugin == plugin; });
        if (at != m_cameras.end())
        {
            // Detaching comes before the erase, which drops the list's pointer to the capture.
            // Holding m_lock keeps DestroyVideoCapture from clearing the entry and releasing that
            // capture in between.
            if (at->capture)
                m_seams.detachPlugin(at->capture);
            m_cameras.erase(at);
        }
    }
    WVideo_StubZero();
    return S_OK;
}

uint32_t CGlobalDeviceManager::GetVideoCapDevCount()
{
    // Asks the capture library rather than m_cameras, so the number can differ from what the
    // record-filling GetVideoCapDevInfo writes. A negative answer is raised to 0; cast directly,
    // -1 would read as 4294967295 cameras.
    const int32_t count = WVideo_GetCaptureDeviceCount();
    KES_LOGI("Call Interface CGlobalDeviceManager::GetVideoCapDevCount[%d]\n", count);
    return static_cast<uint32_t>(std::max(count, 0));
}

HRESULT CGlobalDeviceManager::GetVideoCapDevInfo(uint32_t index, wchar_t* name, uint32_t size)
{
    KES_LOGI("Call Interface CGlobalDeviceManager::GetVideoCapDevInfo nDevIndex[%d, %s, %d].\n",
             static_cast<int>(index), "", static_cast<int>(size));
    if (!name || size == 0)
        return E_INVALIDARG;
    // Keeps the capacity positive after the cast: a size of 0xFFFFFFFF is passed on as 0x7FFFFFFF.
    const int32_t capacity = static_cast<int32_t>(std::min<uint32_t>(size, 0x7FFFFFFF));
    if (WVideo_GetCaptureDeviceName(static_cast<int32_t>(index), name, capacity) < 0)
    {
        KES_LOGI("ERR:CGlobalDeviceManager::GetVideoCapDevInfo Fail!\n");
        return E_FAIL;
    }
    return S_OK;
}

uint32_t CGlobalDeviceManager::GetVideoCapDevInfo(VideoCapDevInfo* records, uint32_t count)
{
    KES_LOGI("Call Interface CGlobalDeviceManager::GetVideoCapDevInfo[%p %d].\n", static_cast<void*>(records),
             static_cast<int>(count));
    WBASELIB::WAutoLock lock(&m_lock);
    // Copies what fits and returns that number: with five cameras and room for three, three
    // records are filled and the shortage is logged. A null array counts as room for none.
    const uint32_t written = records ? static_cast<uint32_t>(std::min<size_t>(m_cameras.size(), count)) : 0;
    for (uint32_t i = 0; i < written; ++i)
    {
        const VideoCapDevItem& item = m_cameras[i];
        records[i].nDevID = item.deviceId;
        records[i].pPlugin = item.plugin;
        CopyWide(item.identifier, records[i].szIdentifier);
        CopyWide(item.name, records[i].szName);
        CopyWide(item.description, records[i].szDescription);
    }
    if (written < m_cameras.size())
        KES_LOGI("ERR:CGlobalDeviceManager::GetVideoCapDevInfo array len[%d] too small!\n", static_cast<int>(count));
    return written;
}

HRESULT CGlobalDeviceManager::NotifyCapDeviceChange()
{
    KES_LOGI("Call Interface CGlobalDeviceManager::NotifyCapDeviceChange.\n");
    WVideo_StubZero();
    // Rereads the cameras only; the audio lists are refreshed through UpdateAudioCaptureDevice.
    UpdateVideoCaptureDevice();
    return S_OK;
}

bool CGlobalDeviceManager::QueryVideoCapDevice(uint32_t)
{
    return WVideo_StubZero() != 0;
}

HRESULT CGlobalDeviceManager::CreateVideoCapture(uint32_t streamId, const Video_CapEnc_Param* param,
                                                 IVideoDataSink* sink, IVideoCapture** out)
{
    // These checks come before out is written; past them, each failure leaves null in it.
    if (!param || !sink || !out)
        return E_POINTER;
    *out = nullptr;
    KES_LOGI("INF:CGlobalDeviceManager::CreateVideoCapture stmid[%d] devid[%d] type[%d] name[%s].\n",
             static_cast<int>(streamId), 0, 0, "");
    IVideoCapture* capture = m_seams.makeCapture(streamId);
    if (!capture)
        return E_OUTOFMEMORY;
    const HRESULT rc = capture->StartCapture(param, sink);
    // Only negative codes are failures; a positive success code goes back to the caller unchanged.
    if (rc < 0)
    {
        KES_LOGI("ERR:CGlobalDeviceManager::CreateVideoCapture stmid[%d] StartCapture fail!\n",
                 static_cast<int>(streamId));
        // A failed start is still stopped before the reference from makeCapture is dropped. On
        // success that reference passes to the caller, who returns it through DestroyVideoCapture.
        capture->StopCapture();
        capture->Release();
        return rc;
    }
    *out = capture;
    KES_LOGI("INF:CGlobalDeviceManager::CreateVideoCapture stmid[%d] Type[%d].\n", static_cast<int>(streamId), 0);
    return rc;
}

HRESULT CGlobalDeviceManager::CreateVideoDisableCapture(uint32_t streamId, const Video_CapEnc_Param* param,
                                                        IVideoDataSink* sink, IVideoCapture** out)
{
    KES_LOGI("Call Interface CGlobalDeviceManager::CreateVideoDisableCapture\n");
    // Takes the same path as CreateVideoCapture, so the same checks, results and ownership apply.
    return CreateVideoCapture(streamId, param, sink, out);
}

void CGlobalDeviceManager::DestroyVideoCapture(IVideoCapture* capture)
{
    KES_LOGI("Call Interface CGlobalDeviceManager::DestroyVideoCapture pCapture[%p]\n", static_cast<void*>(capture));
    if (!capture)
        return;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        const auto at = std::find_if(m_cameras.begin(), m_cameras.end(),
                                     [capture](const VideoCapDevItem& item) { return item.capture == capture; });
        // The entry forgets the capture before the release below, so the list does not keep a
        // pointer to a freed object. The release itself runs after m_lock is let go.
        if (at != m_cameras.end())
            at->capture = nullptr;
    }
    capture->Release();
}

// Decides whether changing camera needs a new capture object or the current one can carry on. The
// indexes are compared with device ids, not with places in the list.
bool CGlobalDeviceManager::NeedRecreateVideoCapture(uint32_t oldIndex, uint32_t newIndex)
{
    KES_LOGI("Call Interface CGlobalDeviceManager::NeedRecreateVideoCapture nOldDevIndex[%d] nNewDevIndex[%d]\n",
             static_cast<int>(oldIndex), static_cast<int>(newIndex));
    if (oldIndex == newIndex)
        return false;
    bool foundNew = false;
    bool foundOld = false;
    int32_t newType = 0;
    int32_t oldType = 0;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        for (const VideoCapDevItem& item : m_cameras)
        {
            // The cast makes 0xFFFFFFFF match id -1, the id of entries from AddVideoPlugin. The
            // loop runs to the end, so if several entries share an id, the type of the last one
            // counts.
            if (item.deviceId == static_cast<int32_t>(newIndex))
            {
                foundNew = true;
                newType = item.type;
            }
            else if (item.deviceId == static_cast<int32_t>(oldIndex))
            {
                foundOld = true;
                oldType = item.type;
            }
        }
    }
    // An unknown target gives no reason to recreate, while a known target with an unknown old
    // camera does.
    if (!foundNew)
        return false;
    if (!foundOld)
        return true;
    // A capture is kept only between two devices of type 0. Going from type 0 to type 0 answers
    // false; from type 0 to type 2, or back, answers true.
    return newType != 0 || oldType != 0;
}

void CGlobalDeviceManager::UpdateAudioCaptureDevice()
{
    KES_LOGI("Call Interface CGlobalDeviceManager::UpdateAudioCaptureDevice\n");
    m_engine->UpdateAudioDevice();
}

void CGlobalDeviceManager::UpdateVideoCaptureDevice()
{
    KES_LOGI("Call Interface CGlobalDeviceManager::UpdateVideoCaptureDevice\n");
    WBASELIB::WAutoLock lock(&m_lock);
    // The enumeration runs with m_lock held, so other users of the camera list wait until the new
    // list is in place.
    std::vector<VideoCapDevItem> items = m_seams.cameras();
    for (VideoCapDevItem& item : items)
    {
        // Devices are matched by id, so a capture recorded for a camera survives the refresh even
        // if the camera's name or place in the list has changed.
        const auto same = std::find_if(m_cameras.begin(), m_cameras.end(),
                                       [&item](const VideoCapDevItem& old) { return old.deviceId == item.deviceId; });
        if (same != m_cameras.end())
            item.capture = same->capture;
        KES_LOGI("INF:CGlobalDeviceManager::UpdateVideoCaptureDevice dev[%d] type[%d] name[%s] identifier[%s] "
                 "des[%s]\n",
                 item.deviceId, item.type, Narrow(item.name).c_str(), Narrow(item.identifier).c_str(),
                 Narrow(item.description).c_str());
    }
    // The new list replaces the old one whole; an entry that the seam did not return is gone, and
    // its capture is not stopped here.
    m_cameras = std::move(items);
}

// Takes m_lock itself, so it works for callers with or without the lock. The answer can be out of
// date once the lock is released, which is why AddVideoPlugin holds it across both the test and
// the insertion.
bool CGlobalDeviceManager::FindCapDevItem(void* plugin)
{
    KES_LOGI("Call Interface CGlobalDeviceManager::FindCapDevItem\n");
    WBASELIB::WAutoLock lock(&m_lock);
    return std::any_of(m_cameras.begin(), m_cameras.end(),
                       [plugin](const VideoCapDevItem& item) { return item.plugin == plugin; });
}

} // namespace av_device
