/*
 * Runs sound capture and playback for the process through one shared, reference-counted engine,
 * which drives a WAudio manager for hardware devices and a plug-in for other capture sources.
 * UpdateAudioDevice fills the hardware part of the device lists, so it has to run before a
 * hardware device can be started by index. Sound and delay reports arrive in static functions that
 * get the engine as their user pointer and pass the data to the callback given to Init.
 * CallbackUse counts those calls, so that DetachCallback can wait for them. m_lock guards the
 * lists and the starting of devices, while parameter and level calls work on a counted reference
 * to the manager, which UpdateAudioDevice replaces.
 */
#include "WAVDevice/AudioEngine.h"

#include "WAVDevice/SizedParam.h"
#include "log/Log.h"

#include <algorithm>
#include <cstring>

namespace av_device {

namespace {

// The engine and its reference count, both under this mutex.
std::mutex g_instanceMutex;
CNormalSpeexEngine* g_instance = nullptr;
int g_references = 0;

// The saved settings, in the order a new manager is given them again.
constexpr int kSavedTypes[] = {waudio::AUDIO_PARAM_AEC, waudio::AUDIO_PARAM_ANS, waudio::AUDIO_PARAM_VAD,
                               waudio::AUDIO_PARAM_AGC, waudio::AUDIO_PARAM_RESERVED};
constexpr int kSysCapVolume = 4110;
constexpr int kSysPlayVolume = 4111;
constexpr int kSysCapMute = 4112;
constexpr int kSysPlayMute = 4113;
constexpr size_t kMaxNameChars = 511;
constexpr int kListNameChars = 256;

// Gives the position of a type in kSavedTypes, which is also its index in m_saved, or -1 for a
// type that is not kept. The table and m_saved must therefore keep the same order and length.
int SavedSlot(int type)
{
    const auto* at = std::find(std::begin(kSavedTypes), std::end(kSavedTypes), type);
    return at == std::end(kSavedTypes) ? -1 : static_cast<int>(at - std::begin(kSavedTypes));
}

} // namespace

// The future handed out through gone becomes ready once the last reference to this manager has
// been dropped and WAudio_Destroy has returned. UpdateAudioDevice waits on it before it makes the
// next manager.
CNormalSpeexEngine::Manager CNormalSpeexEngine::MakeManager(std::future<void>* gone)
{
    auto destroyed = std::make_shared<std::promise<void>>();
    *gone = destroyed->get_future();
    waudio::CAudioManagerBase* made = WAudio_Create();
    if (!made)
        KES_LOGI("NormalSpeexEngine: Construction WAudio_Create Failed.\n");
    // A shared_ptr built from a null pointer and a deleter still runs the deleter. The promise is
    // thus fulfilled even when WAudio_Create failed, and a later wait on the future does not hang.
    return Manager(made, [destroyed](waudio::CAudioManagerBase* manager) {
        WAudio_Destroy(manager);
        destroyed->set_value();
    });
}

// MakeManager writes the future into m_managerGone while m_manager is being initialised. Members
// are initialised in the order of their declaration, so m_managerGone has to be declared before
// m_manager, or its own initialisation would come later and lose the future.
CNormalSpeexEngine::CNormalSpeexEngine() : m_manager(MakeManager(&m_managerGone))
{
    KES_LOGI("NormalSpeexEngine::Construction NormalSpeexEngine.\n");
}

CNormalSpeexEngine::~CNormalSpeexEngine()
{
    KES_LOGI("NormalSpeexEngine::Destruction NormalSpeexEngine.\n");
    std::atomic_store(&m_manager, Manager());
}

CNormalSpeexEngine* CNormalSpeexEngine::GetInstance()
{
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance)
        g_instance = new CNormalSpeexEngine();
    ++g_references;
    return g_instance;
}

void CNormalSpeexEngine::ReleaseInstance()
{
    std::lock_guard lock(g_instanceMutex);
    // With two users, the first release finds 2 and leaves the engine running; the second finds 1
    // and goes on to destroy it. A release without a matching GetInstance takes the count below
    // zero, so it is set back to 0 and the null check ends the call.
    if (g_references-- > 1)
        return;
    g_references = 0;
    if (!g_instance)
        return;
    g_instance->Uninit();
    delete g_instance;
    g_instance = nullptr;
}

// A null format keeps the one already in m_appFormat. That format is also what StartCapture asks
// of a plug-in and what UpdateAudioDevice gives to a new manager.
HRESULT CNormalSpeexEngine::Init(IAudioEngineCallback* callback, const WaveFormatEx* format)
{
    KES_LOGI("NormalSpeexEngine::use normal audio module.\n");
    {
        std::lock_guard lock(m_callbackMutex);
        m_callback = callback;
    }
    if (format)
        m_appFormat = *format;
    WAudio_Init(CurrentManager().get(), &m_appFormat);
    return S_OK;
}

// Reading the callback and raising the count happen under one lock, so DetachCallback either sees
// this use in the count or has already cleared the pointer. With no callback set, nothing is
// counted and the destructor has nothing to undo.
CNormalSpeexEngine::CallbackUse::CallbackUse(CNormalSpeexEngine& engine) : m_engine(engine)
{
    std::lock_guard lock(engine.m_callbackMutex);
    m_callback = engine.m_callback;
    if (m_callback)
        ++engine.m_callbacksRunning;
}

CNormalSpeexEngine::CallbackUse::~CallbackUse()
{
    if (!m_callback)
        return;
    {
        std::lock_guard lock(m_engine.m_callbackMutex);
        --m_engine.m_callbacksRunning;
    }
    m_engine.m_callbackIdle.notify_all();
}

// Once this returns for the current callback, the calls that were running in it have ended and its
// owner may go away. It must not be called from inside a callback: that call's own use is counted,
// so the wait would not end. If another callback is set, it returns at once.
void CNormalSpeexEngine::DetachCallback(IAudioEngineCallback* callback)
{
    std::unique_lock lock(m_callbackMutex);
    if (m_callback != callback)
        return;
    m_callback = nullptr;
    m_callbackIdle.wait(lock, [this] { return m_callbacksRunning == 0; });
}

// The user pointer is the engine, as StartCapture passed it. Raw sound and processed sound go to
// different handlers, and any kind other than kCaptureRaw counts as processed.
void CNormalSpeexEngine::CaptureFunction(void* user, int kind, const void* data, uint32_t bytes)
{
    const CallbackUse callback(*static_cast<CNormalSpeexEngine*>(user));
    if (!callback)
        return;
    if (kind == waudio::kCaptureRaw)
        callback->HandleCaptureCallback(data, bytes);
    else
        callback->HandleCaptureProcessedCallback(data, bytes);
}

void CNormalSpeexEngine::PlayFunction(void* user, waudio::CAudioManagerBase*, void* buffer, uint32_t bytes)
{
    const CallbackUse callback(*static_cast<CNormalSpeexEngine*>(user));
    if (callback)
        callback->HandlePlayCallback(buffer, bytes);
}

int CNormalSpeexEngine::DelayFunction(void* user, int state, int delay)
{
    KES_LOGI("CNormalSpeexEngine::HandleDelayDetectCallback nDelay:%d\n", delay);
    const CallbackUse callback(*static_cast<CNormalSpeexEngine*>(user));
    if (callback)
        callback->HandleDelayDetectCallback(state, delay);
    return 0;
}

// Frames from a plug-in go straight to the handler for processed sound. A frame that carries no
// format is taken as it is, and one that carries a format must match m_pluginFormat byte for byte.
// The format has a mutex of its own, so a frame need not wait for m_lock, which StartCapture and
// StopCapture hold while they call the plug-in.
void CNormalSpeexEngine::PluginFrame(void* user, const PluginVideoSample* sample)
{
    if (!sample || !sample->data)
        return;
    auto* self = static_cast<CNormalSpeexEngine*>(user);
    if (sample->format)
    {
        // A frame of another format than the one the plug-in was asked for is dropped.
        std::lock_guard lock(self->m_formatMutex);
        if (sample->formatSize != sizeof(PluginAudioFormat) ||
            std::memcmp(sample->format, &self->m_pluginFormat, sizeof(PluginAudioFormat)) != 0)
            return;
    }
    if (const CallbackUse callback(*self); callback)
        callback->HandleCaptureProcessedCallback(sample->data, static_cast<uint32_t>(sample->length));
}

// The index counts through m_capList, hardware and plug-ins together, and for hardware it is
// passed on to WAudio unchanged. This works because UpdateAudioDevice lists the manager's devices
// first, in the manager's own order, and puts the plug-ins behind them.
HRESULT CNormalSpeexEngine::StartCapture(int index)
{
    KES_LOGI("NormalSpeexEngine::Start Audio Capture Device %d.\n", index);
    WBASELIB::WAutoLock lock(&m_lock);
    // The reference is taken after m_lock. A thread that held one while waiting for the lock would
    // block UpdateAudioDevice, which holds the lock until the old manager is gone.
    const Manager manager = CurrentManager();
    if (index == kDefaultDeviceIndex)
        index = manager ? WAudio_GetDefaultCapDev(manager.get()) : -1;
    if (index < 0 || index >= static_cast<int>(m_capList.size()))
        return E_FAIL;
    if (m_capturing.load())
    {
        if (index == m_capIndex)
            return S_OK;
        // StopCapture takes m_lock again on this thread, so the lock has to be one that its owner
        // can enter twice.
        StopCapture();
    }
    const DeviceEntry entry = m_capList[static_cast<size_t>(index)];
    m_captureKind.store(entry.kind);
    if (entry.kind == 0)
    {
        if (!WAudio_StartCapture(manager.get(), index, this, &CaptureFunction))
        {
            KES_LOGI("NormalSpeexEngine::Start Audio Capture Device %d Failed.\n", index);
            return E_FAIL;
        }
    }
    else
    {
        if (!entry.plugin)
            return E_NOINTERFACE;
        m_activePlugin = entry.plugin;
        PluginAudioFormat format;
        {
            std::lock_guard formatLock(m_formatMutex);
            // The expected format is stored before the plug-in is told to start, because
            // PluginFrame compares incoming frames with it. The local copy lets SetFormat run
            // without m_formatMutex.
            m_pluginFormat = PluginAudioFormat{20, m_appFormat.wFormatTag, m_appFormat.nSamplesPerSec,
                                               m_appFormat.nChannels, m_appFormat.wBitsPerSample};
            format = m_pluginFormat;
        }
        const HRESULT hr = entry.plugin->SetFormat(kPluginMediaAudio, &format, sizeof(format));
        if (hr < 0)
        {
            KES_LOGI("PluginAudioEngine::Start Audio Capture Device %d Failed,hr = 0x%08x.\n", index,
                     static_cast<unsigned>(hr));
            return hr;
        }
        // The receiver is set before the plug-in starts, so the first frames have somewhere to go.
        // StopCapture goes the other way: it stops the plug-in and then takes the receiver away.
        entry.plugin->SetSampleCallback(kPluginMediaAudio, &PluginFrame, this);
        entry.plugin->StartStop(kPluginMediaAudio, true);
    }
    m_capIndex = index;
    m_capturing.store(true);
    KES_LOGI("NormalSpeexEngine::Start Audio Capture Device %d OK.\n", index);
    return S_OK;
}

// m_capIndex and m_activePlugin are left as they are. UpdateAudioDevice still needs the index
// after the stop to find the device's name, and Uninit clears the plug-in later.
HRESULT CNormalSpeexEngine::StopCapture()
{
    KES_LOGI("NormalSpeexEngine::Stop Capture.\n");
    m_capturing.store(false);
    WBASELIB::WAutoLock lock(&m_lock);
    if (PluginMode())
    {
        if (m_activePlugin)
        {
            m_activePlugin->StartStop(kPluginMediaAudio, false);
            m_activePlugin->SetSampleCallback(kPluginMediaAudio, nullptr, nullptr);
        }
    }
    else
    {
        WAudio_StopCapture(CurrentManager().get());
    }
    return S_OK;
}

// Hardware only: m_playList has no plug-in entries. A default index turns into the manager's own
// choice, or into -1 and so E_FAIL when there is no manager. Asking again for the device that is
// already playing succeeds without touching the stream.
HRESULT CNormalSpeexEngine::StartPlay(int index)
{
    KES_LOGI("NormalSpeexEngine::Start Audio Play Device %d.\n", index);
    WBASELIB::WAutoLock lock(&m_lock);
    const Manager manager = CurrentManager();
    if (index == kDefaultDeviceIndex)
        index = manager ? WAudio_GetDefaultPlayDev(manager.get()) : -1;
    if (index < 0 || index >= static_cast<int>(m_playList.size()))
        return E_FAIL;
    if (m_playing.load() && index == m_playIndex)
        return S_OK;
    if (!WAudio_StartPlay(manager.get(), index, this, &PlayFunction))
    {
        KES_LOGI("NormalSpeexEngine::Start Audio Play Device %d Failed.\n", index);
        return E_FAIL;
    }
    m_playIndex = index;
    m_playing.store(true);
    KES_LOGI("NormalSpeexEngine::Start Audio Play Device %d OK.\n", index);
    return S_OK;
}

HRESULT CNormalSpeexEngine::StopPlay()
{
    KES_LOGI("NormalSpeexEngine::Stop Play.\n");
    m_playing.store(false);
    WAudio_StopPlay(CurrentManager().get());
    return S_OK;
}

// The local reference keeps the manager alive for the whole call, even if UpdateAudioDevice swaps
// it meanwhile; the swap then waits until this reference is dropped.
HRESULT CNormalSpeexEngine::SetManagerParam(int type, int value)
{
    const Manager manager = CurrentManager();
    return WAudio_SetParam(manager.get(), type, &value, sizeof(value)) ? S_OK : E_FAIL;
}

bool CNormalSpeexEngine::GetManagerParam(int type, int* value)
{
    const Manager manager = CurrentManager();
    return WAudio_GetParam(manager.get(), type, value, sizeof(*value));
}

// With a plug-in as the source, the call succeeds without setting or saving anything. Otherwise
// only the types in kSavedTypes are accepted, in a size that IsParamSize allows.
HRESULT CNormalSpeexEngine::SetParam(int type, void* value, uint32_t size)
{
    if (!value)
        return E_POINTER;
    if (PluginMode())
        return S_OK;
    if (!IsParamSize(size))
        return E_INVALIDARG;
    int v = 0;
    const int slot = SavedSlot(type);
    if (slot < 0 || !ReadSizedParam(value, size, &v) || !CurrentManager())
        return E_FAIL;
    const HRESULT hr = SetManagerParam(type, v);
    // The value is saved even when the manager refused it, so UpdateAudioDevice offers it again to
    // the next manager. Without any manager the method has already returned, and nothing is saved.
    m_saved[static_cast<size_t>(slot)].store(v);
    return hr;
}

HRESULT CNormalSpeexEngine::GetParam(int type, void* value, uint32_t size)
{
    if (!value)
        return E_POINTER;
    if (PluginMode())
        return S_OK;
    if (!IsParamSize(size))
        return E_INVALIDARG;
    int v = 0;
    if (SavedSlot(type) < 0 || !GetManagerParam(type, &v))
        return E_FAIL;
    WriteSizedParam(v, value, size);
    return S_OK;
}

// The outputs are written even when the read fails, so the result has to be checked before the
// volume is used. Each pointer may be null, and the range is fixed at 0 to 100.
HRESULT CNormalSpeexEngine::ReadVolume(int type, int* volume, int* max, int* min)
{
    int v = 0;
    const HRESULT hr = GetManagerParam(type, &v) ? S_OK : E_FAIL;
    if (volume)
        *volume = v;
    if (max)
        *max = 100;
    if (min)
        *min = 0;
    return hr;
}

HRESULT CNormalSpeexEngine::SetCapVolume(int percent)
{
    return PluginMode() ? E_NOTIMPL : SetManagerParam(waudio::AUDIO_PARAM_CAP_VOLUME, percent);
}

// In plug-in mode the outputs are still filled, with volume 0 in a range of 0 to 100, although the
// result is E_NOTIMPL.
HRESULT CNormalSpeexEngine::GetCapVolume(int* volume, int* max, int* min)
{
    if (!PluginMode())
        return ReadVolume(waudio::AUDIO_PARAM_CAP_VOLUME, volume, max, min);
    if (volume)
        *volume = 0;
    if (max)
        *max = 100;
    if (min)
        *min = 0;
    return E_NOTIMPL;
}

HRESULT CNormalSpeexEngine::GetSysCapVolume(int* volume, int* max, int* min)
{
    return PluginMode() ? GetCapVolume(volume, max, min) : ReadVolume(kSysCapVolume, volume, max, min);
}

// Having no manager counts as success here, whereas SetManagerParam returns whatever
// WAudio_SetParam answers.
HRESULT CNormalSpeexEngine::SetPlayVolume(int percent)
{
    return CurrentManager() ? SetManagerParam(waudio::AUDIO_PARAM_PLAY_VOLUME, percent) : S_OK;
}

HRESULT CNormalSpeexEngine::GetPlayVolume(int* volume, int* max, int* min)
{
    return ReadVolume(waudio::AUDIO_PARAM_PLAY_VOLUME, volume, max, min);
}

// In plug-in mode the engine's own play volume is read in place of the system's; GetSysPlayMute
// makes the same choice.
HRESULT CNormalSpeexEngine::GetSysPlayVolume(int* volume, int* max, int* min)
{
    return ReadVolume(PluginMode() ? waudio::AUDIO_PARAM_PLAY_VOLUME : kSysPlayVolume, volume, max, min);
}

// Unlike ReadVolume, this leaves the output untouched on failure.
HRESULT CNormalSpeexEngine::ReadMute(int type, bool* mute)
{
    if (!mute)
        return E_POINTER;
    int v = 0;
    if (!CurrentManager() || !GetManagerParam(type, &v))
        return E_FAIL;
    *mute = v != 0;
    return S_OK;
}

HRESULT CNormalSpeexEngine::SetCapMute(bool mute)
{
    KES_LOGI("NormalSpeexEngine::SetCapMute %d.\n", mute ? 1 : 0);
    return PluginMode() ? E_NOTIMPL : SetManagerParam(waudio::AUDIO_PARAM_CAP_MUTE, mute ? 1 : 0);
}

HRESULT CNormalSpeexEngine::GetCapMute(bool* mute)
{
    return PluginMode() ? E_NOTIMPL : ReadMute(waudio::AUDIO_PARAM_CAP_MUTE, mute);
}

HRESULT CNormalSpeexEngine::GetSysCapMute(bool* mute)
{
    return PluginMode() ? E_NOTIMPL : ReadMute(kSysCapMute, mute);
}

HRESULT CNormalSpeexEngine::SetPlayMute(bool mute)
{
    KES_LOGI("NormalSpeexEngine::SetPlayMute %d.\n", mute ? 1 : 0);
    return SetManagerParam(waudio::AUDIO_PARAM_PLAY_MUTE, mute ? 1 : 0);
}

HRESULT CNormalSpeexEngine::GetPlayMute(bool* mute)
{
    return ReadMute(waudio::AUDIO_PARAM_PLAY_MUTE, mute);
}

HRESULT CNormalSpeexEngine::GetSysPlayMute(bool* mute)
{
    return ReadMute(PluginMode() ? waudio::AUDIO_PARAM_PLAY_MUTE : kSysPlayMute, mute);
}

HRESULT CNormalSpeexEngine::SetCapInputType(int type)
{
    return PluginMode() ? E_NOTIMPL : SetManagerParam(waudio::AUDIO_PARAM_CAP_INPUT_TYPE, type);
}

HRESULT CNormalSpeexEngine::GetCapInputType(int* type)
{
    if (PluginMode())
        return E_NOTIMPL;
    if (!type)
        return E_POINTER;
    return GetManagerParam(waudio::AUDIO_PARAM_CAP_INPUT_TYPE, type) ? S_OK : E_FAIL;
}

// The answer is false in plug-in mode, even for types whose SetParam would return S_OK without
// effect. A caller that asks first, as CAudioDevice::SetParam does, can then turn to another
// handler.
bool CNormalSpeexEngine::IsParamSupported(int type)
{
    return !PluginMode() && SavedSlot(type) >= 0;
}

// The result says that a manager was there to ask, not that the detection worked; the outcome
// comes later through DelayFunction.
HRESULT CNormalSpeexEngine::StartDelayDetect(const char* fileName, int nameLength)
{
    KES_LOGI("NormalSpeexEngine::StartDelayDetect.\n");
    const Manager manager = CurrentManager();
    if (!manager)
        return E_FAIL;
    WAudio_StartDelayDetect(manager.get(), fileName, nameLength, this, &DelayFunction);
    return S_OK;
}

HRESULT CNormalSpeexEngine::StopDelayDetect()
{
    KES_LOGI("NormalSpeexEngine::StopDelayDetect.\n");
    const Manager manager = CurrentManager();
    if (!manager)
        return E_FAIL;
    WAudio_StopDelayDetect(manager.get());
    return S_OK;
}

HRESULT CNormalSpeexEngine::SetEchoDelayTime(int ms)
{
    KES_LOGI("NormalSpeexEngine::SetEchoDelayTime.\n");
    const Manager manager = CurrentManager();
    if (!manager)
        return E_FAIL;
    WAudio_SetEchoDelayTime(manager.get(), ms);
    return S_OK;
}

HRESULT CNormalSpeexEngine::GetCapFormat(WaveFormatEx* format)
{
    return WAudio_GetCapFormat(CurrentManager().get(), format) ? S_OK : E_FAIL;
}

// Capture is stopped before m_activePlugin is cleared, because StopCapture needs that pointer to
// stop the plug-in and take its receiver away. The callback and the device lists stay as they are.
HRESULT CNormalSpeexEngine::Uninit()
{
    if (m_capturing.load())
        StopCapture();
    if (m_playing.load())
        StopPlay();
    WBASELIB::WAutoLock lock(&m_lock);
    if (PluginMode())
        m_activePlugin = nullptr;
    return S_OK;
}

int CNormalSpeexEngine::GetCapDevCount()
{
    KES_LOGI("Call Interface CNormalSpeexEngine::GetCapDevCount.\n");
    WBASELIB::WAutoLock lock(&m_lock);
    return static_cast<int>(m_capList.size());
}

int CNormalSpeexEngine::GetPlayDevCount()
{
    KES_LOGI("Call Interface CNormalSpeexEngine::GetPlayDevCount\n");
    WBASELIB::WAutoLock lock(&m_lock);
    return static_cast<int>(m_playList.size());
}

// The length counts the closing zero: a name of 4 characters needs a length of 5, and with 4 the
// result is E_OUTOFMEMORY and the buffer is untouched. Callers must rule out a length below 1
// first, since a negative one would turn into a huge size in the cast.
HRESULT CNormalSpeexEngine::CopyName(const std::wstring& source, wchar_t* name, int length)
{
    if (source.size() >= static_cast<size_t>(length))
        return E_OUTOFMEMORY;
    std::copy(source.begin(), source.end(), name);
    name[source.size()] = 0;
    return S_OK;
}

// The default index is resolved under m_lock, so it is checked against the same list the name is
// read from. A bad index gives E_INVALIDARG here but E_FAIL in GetPlayDevInfo.
HRESULT CNormalSpeexEngine::GetCapDevInfo(int index, wchar_t* name, int length)
{
    KES_LOGI("Call Interface CNormalSpeexEngine::GetCapDevInfo nDevIndex[%d]\n", index);
    WBASELIB::WAutoLock lock(&m_lock);
    if (index == kDefaultDeviceIndex)
        index = WAudio_GetDefaultCapDev(CurrentManager().get());
    if (!name || length <= 0 || index < 0 || index >= static_cast<int>(m_capList.size()))
        return E_INVALIDARG;
    return CopyName(m_capList[static_cast<size_t>(index)].name, name, length);
}

HRESULT CNormalSpeexEngine::GetPlayDevInfo(int index, wchar_t* name, int length)
{
    KES_LOGI("Call Interface CNormalSpeexEngine::GetPlayDevInfo nDevIndex[%d]\n", index);
    if (!name)
        return E_POINTER;
    WBASELIB::WAutoLock lock(&m_lock);
    if (index == kDefaultDeviceIndex)
        index = WAudio_GetDefaultPlayDev(CurrentManager().get());
    if (index < 0 || index >= static_cast<int>(m_playList.size()) || length <= 0)
    {
        KES_LOGI("Invalid audio play device index = %d.\n", index);
        return E_FAIL;
    }
    return CopyName(m_playList[static_cast<size_t>(index)].name, name, length);
}

// Adding a plug-in twice succeeds and keeps the first entry with its first name. New entries go to
// the end, so the indexes of devices already listed do not change.
HRESULT CNormalSpeexEngine::AddAudioPlugin(IVideoCapturePlugin* plugin, const wchar_t* name)
{
    if (!plugin || !name)
        return E_POINTER;
    WBASELIB::WAutoLock lock(&m_lock);
    for (const DeviceEntry& entry : m_capList)
        if (entry.plugin == plugin)
            return S_OK;
    std::wstring copy(name);
    // Long names are cut, not refused: 600 characters become 511, while 5 stay 5.
    copy.resize(std::min(copy.size(), kMaxNameChars));
    m_capList.push_back(DeviceEntry{1, plugin, std::move(copy)});
    return S_OK;
}

HRESULT CNormalSpeexEngine::RemoveAudioPlugin(IVideoCapturePlugin* plugin)
{
    WBASELIB::WAutoLock lock(&m_lock);
    const auto at = std::find_if(m_capList.begin(), m_capList.end(),
                                 [plugin](const DeviceEntry& entry) { return entry.plugin == plugin; });
    if (at == m_capList.end())
        return S_OK;
    // The active plug-in is stopped while its entry is still listed, and the pointer is cleared so
    // that no later StopCapture calls into it.
    if (plugin == m_activePlugin)
    {
        StopCapture();
        m_activePlugin = nullptr;
    }
    m_capList.erase(at);
    return S_OK;
}

// Devices are matched by name because an index may mean another device after a change. If two
// devices share the name, the later index is reported; if none has it, or match is null, matched
// stays -1.
std::vector<CNormalSpeexEngine::DeviceEntry>
CNormalSpeexEngine::ListDevices(waudio::CAudioManagerBase* manager, bool capture, const std::wstring* match,
                                int* matched)
{
    std::vector<DeviceEntry> list;
    *matched = -1;
    const int count = capture ? WAudio_GetCapDevCount(manager) : WAudio_GetPlayDevCount(manager);
    for (int i = 0; i < count; ++i)
    {
        wchar_t name[kListNameChars] = {};
        if (capture)
            WAudio_GetCapDevName(manager, i, name, kListNameChars);
        else
            WAudio_GetPlayDevName(manager, i, name, kListNameChars);
        // The last character is forced to zero, so a name that fills the buffer still ends inside
        // it.
        name[kListNameChars - 1] = 0;
        list.push_back(DeviceEntry{0, nullptr, name});
        if (match && list.back().name == *match)
            *matched = i;
    }
    return list;
}

// Stops what runs, replaces the manager, lists the devices afresh and restarts each stream on the
// device of the same name. If the microphone in use moves from index 2 to 1, m_capIndex becomes 1
// and kCaptureDeviceMoved is reported with 1; if its name is no longer listed, capture stays off
// and kCaptureDeviceGone is reported with -1.
HRESULT CNormalSpeexEngine::UpdateAudioDevice()
{
    // Device-change reports go out after the lock is let go.
    std::vector<std::pair<int, int>> changes;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        const bool capturing = m_capturing.load();
        const bool playing = m_playing.load();
        if (capturing)
            StopCapture();
        if (playing)
            StopPlay();
        // The stream layer is process-wide: it lists devices afresh only when its last user has
        // gone, and must not be torn down under the next manager's streams. A thread still
        // reading the old manager (a level meter) is waited for; readers never hold it while
        // they wait for this lock.
        std::atomic_store(&m_manager, Manager());
        m_managerGone.wait();
        const Manager manager = MakeManager(&m_managerGone);
        std::atomic_store(&m_manager, manager);

        // The returned pointer refers into the old list, so both ListDevices calls must be
        // finished before the new lists are moved in.
        const auto current = [](const std::vector<DeviceEntry>& list, int index) -> const std::wstring* {
            return index >= 0 && index < static_cast<int>(list.size()) ? &list[static_cast<size_t>(index)].name
                                                                       : nullptr;
        };
        int capMatch = -1;
        std::vector<DeviceEntry> capList =
            ListDevices(manager.get(), true, capturing ? current(m_capList, m_capIndex) : nullptr, &capMatch);
        for (const DeviceEntry& entry : m_capList)
            if (entry.kind == 1 && entry.plugin)
                capList.push_back(entry);
        int playMatch = -1;
        std::vector<DeviceEntry> playList =
            ListDevices(manager.get(), false, playing ? current(m_playList, m_playIndex) : nullptr, &playMatch);
        m_capList = std::move(capList);
        m_playList = std::move(playList);

        if (capturing || playing)
            WAudio_Init(manager.get(), &m_appFormat);
        // This use lasts just for the test. Without a callback nobody would receive the sound, so
        // the streams stay stopped.
        const bool haveCallback = static_cast<bool>(CallbackUse(*this));
        if (capturing && haveCallback)
        {
            if (capMatch < 0)
            {
                changes.emplace_back(kCaptureDeviceGone, -1);
            }
            else
            {
                // The new manager knows none of the earlier settings, so they are given to it
                // before capture starts.
                for (size_t i = 0; i < std::size(kSavedTypes); ++i)
                    SetManagerParam(kSavedTypes[i], m_saved[i].load());
                if (capMatch != m_capIndex)
                {
                    m_capIndex = capMatch;
                    changes.emplace_back(kCaptureDeviceMoved, capMatch);
                }
                // StopCapture has cleared m_capturing, so this really opens a stream; otherwise an
                // unchanged index would return S_OK at once, with nothing running on the new
                // manager. The same holds for StartPlay and m_playing.
                StartCapture(m_capIndex);
            }
        }
        if (playing && haveCallback)
        {
            if (playMatch < 0)
            {
                changes.emplace_back(kPlayDeviceGone, -1);
            }
            else
            {
                if (playMatch != m_playIndex)
                {
                    m_playIndex = playMatch;
                    changes.emplace_back(kPlayDeviceMoved, playMatch);
                }
                StartPlay(m_playIndex);
            }
        }
    }
    // One use covers all the reports, so DetachCallback waits until the last of them has returned.
    // A capture change is reported before a play change.
    if (const CallbackUse callback(*this); callback)
        for (const auto& [type, index] : changes)
            callback->HandleDeviceChangeCallback(type, index);
    KES_LOGI("INF: UpdateAudioDevice audio device successful !.\n");
    return S_OK;
}

// The temporary reference lives until the end of the full expression, so the manager outlasts the
// call. m_lock is not needed, and a level meter can go on reading while a device is being started.
int CNormalSpeexEngine::GetCapEnergy()
{
    return WAudio_GetCapEnergy(CurrentManager().get());
}

int CNormalSpeexEngine::GetPlayEnergy()
{
    return WAudio_GetPlayEnergy(CurrentManager().get());
}

} // namespace av_device
