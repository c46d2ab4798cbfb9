// The audio device component: construction, the engine's opening, start and stop, device names
// and changes, volumes, mutes and echo-delay detection. The data paths and the parameters are in
// AudioDeviceCapture.cpp, AudioDevicePlay.cpp and AudioDeviceParams.cpp.
#include "WAVDevice/AudioDevice.h"

#include "WAVDevice/AudioEngine.h"
#include "WAVDevice/GlobalDeviceManager.h"

#include "framework/IConfigCenter.h"
#include "log/Log.h"
#include "wbase/WSysUtil.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace av_device {

namespace {

// Counts wide characters, terminator included. In UTF-8 a name can need more than kNameBytes
// (512): 255 characters of three bytes each make 765, which is why RefreshDeviceName checks the
// length after converting.
constexpr int kNameChars = 256;

// The gate key first: without the transport audio header the device stays at 16 kHz mono.
bool ReadKey(IConfigCenter* config, const char* key)
{
    // Starts as false, so a null config, a failed read and a key set to false all give the same
    // answer.
    bool value = false;
    return config && config->GetBool(key, &value) && value;
}

} // namespace

FRAMEWORKSDK::INonDelegatingUnknown* CAudioDevice::CreateInstance(IUnknown* outer, IUnknown* framework, HRESULT* hr)
{
    KES_LOGT("Call Interface CAudioDevice::CreateInstance\n");
    // A constructor cannot return a result, so without hr a failure could not be told from success
    // and nothing is built.
    if (!hr)
        return nullptr;
    auto* device = new CAudioDevice(outer, framework, hr);
    // The destructor also runs for a device whose Construct stopped half way, so members it
    // releases may still be null.
    if (FAILED(*hr))
    {
        delete device;
        return nullptr;
    }
    return device;
}

CAudioDevice::CAudioDevice(IUnknown* outer, IUnknown* framework, HRESULT* hr)
    : CFrameUnknown("AudioDevice", outer, framework)
{
    *hr = Construct(framework);
    // Joined only after Construct succeeded, because CreateInstance deletes a failed device
    // straight away.
    if (SUCCEEDED(*hr))
        JoinFrameExit();
}

// Builds the device in order of dependency: engine, configuration, format, then the source group
// and the processer, which both take the format. The worker comes last. An early return leaves the
// cleanup to the destructor.
HRESULT CAudioDevice::Construct(IUnknown* framework)
{
    m_pManager = CGlobalDeviceManager::GetInstance();
    if (m_pManager)
        m_pManager->AddRef();
    m_nStreamId = CGlobalDeviceManager::GenerateID();

    // The engine is shared in the process. A successful GetInstance is paired with the
    // ReleaseInstance in the destructor, which is skipped when m_pEngine is null.
    m_pEngine = CNormalSpeexEngine::GetInstance();
    if (!m_pEngine)
    {
        KES_LOGT("ERR:CNormalSpeexEngine::GetInstance Failed stmid[%d].\n", m_nStreamId);
        return E_FAIL;
    }
    KES_LOGT("INF:CAudioDevice local stmid[%d].\n", m_nStreamId);

    // A missing configuration component is not fatal: m_pConfig stays null, ReadKey then answers
    // false for each key, and the device runs at 16 kHz mono. When found, the reference from
    // QueryInterface is kept until the destructor releases it.
    void* config = nullptr;
    if (!framework || framework->QueryInterface(IID_IConfigCenter, &config) != S_OK || !config)
        KES_LOGT("ERR:CAudioDevice QueryInterface ConfigCenter Component failed.\n");
    else
        m_pConfig = static_cast<IConfigCenter*>(config);
    ReadFormat(m_pConfig);

    m_pGroup = WAudio_SourceGroup_Create(&m_format);
    if (!m_pGroup)
    {
        KES_LOGT("ERR:WAudio_SourceGroup_Create Failed stmid[%d].\n", m_nStreamId);
        return E_FAIL;
    }
    AudioProcesserParam param{};
    param.codecId = 0;
    param.inFormat = m_format;
    m_pProcesser = WAudio_Processer_Create(true, &param, m_pConfig);
    if (!m_pProcesser)
    {
        KES_LOGT("WAudio_Processer_Create Failed stmid[%d].\n", m_nStreamId);
        return E_FAIL;
    }
    // Started last because the worker uses the processer, the source group and the accumulator
    // without checking that they exist.
    Start();
    return S_OK;
}

void CAudioDevice::ReadFormat(IConfigCenter* config)
{
    bool stereo = false;
    bool rate48k = false;
    if (ReadKey(config, "avcore.trans.audioheader.v1"))
    {
        stereo = ReadKey(config, "avcore.audio.channel.stereo");
        rate48k = ReadKey(config, "avcore.audio.sample.48k");
    }
    // With the gate key on, the other two keys act independently, so 48 kHz mono and 16 kHz stereo
    // are possible too.
    InitPcmWaveFormat(&m_format, rate48k ? 48000 : 16000, stereo ? 2 : 1);
    // ProcessCaptured cuts frames of this size for the encoder. 20 ms is 320 samples per channel
    // at 16 kHz and 960 at 48 kHz.
    m_nFrameBytes = WaveFormatBytesForMs(m_format, 20);
    // One second of audio, or fifty 20 ms frames. ProcessCaptured takes its capacity from this
    // size and needs room for more than one frame, so the buffer must stay well above
    // m_nFrameBytes.
    m_accumulator.assign(WaveFormatBytesForMs(m_format, 1000), 0);
}

CAudioDevice::~CAudioDevice()
{
    KES_LOGT("INF:Destruction AudioDevice Component stmid[%d].\n", m_nStreamId);
    // Must come first: the worker and the engine's callbacks use the sinks, the source group and
    // the processer that are torn down below.
    Shut();
    if (m_pEngine)
        CNormalSpeexEngine::ReleaseInstance();
    WAudio_Processer_Destroy(m_pProcesser);
    WAudio_SourceGroup_Destroy(m_pGroup);
    for (CAudioSinkList* list : {&m_rawSinks, &m_processedSinks, &m_encodedSinks, &m_playSinks})
        list->Clear();
    {
        WBASELIB::WAutoLock lock(&m_sourceLock);
        m_sources.clear();
    }
    if (m_pConfig)
        m_pConfig->Release();
    if (m_pManager)
        m_pManager->Release();
}

void CAudioDevice::OnFrameExit()
{
    Shut();
}

void CAudioDevice::Shut()
{
    // The exchange lets one call do the work, so the destructor's call after OnFrameExit returns
    // here.
    if (m_bShut.exchange(true))
        return;
    // Closing wakes the worker, which then leaves its loop.
    m_pool.SetClosing(true);
    WThread::Stop();
    if (!m_pEngine)
        return;
    {
        // The lock covers Uninit only. DetachCallback waits for a callback in progress, and a
        // delay notification may call back into a method that takes this lock, so holding it
        // across that wait could deadlock.
        WBASELIB::WAutoLock lock(&m_deviceLock);
        m_pEngine->Uninit();
    }
    // The engine outlives this device when others share it: it must not call back into a device
    // that is going, nor be in such a call when this returns.
    m_pEngine->DetachCallback(this);
}

void CAudioDevice::PostQuitMessage()
{
    m_pool.SetClosing(true);
    WThread::PostQuitMessage();
}

HRESULT CAudioDevice::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    // The class has several bases, each at its own address. The cast picks the base that matches
    // the iid, since a plain this could hand out a pointer to the wrong method table.
    if (iid == IID_IAudioDevice)
        return GetInterface(static_cast<IAudioDevice*>(this), out);
    if (iid == IID_IAudioEncSource)
        return GetInterface(static_cast<IAudioEncSource*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

template <typename Call>
HRESULT CAudioDevice::WithEngine(Call call)
{
    // Held for the whole of call, so engine calls made through here run one at a time. A lambda
    // passed in should stay short, because other callers of the device wait for it.
    WBASELIB::WAutoLock lock(&m_deviceLock);
    return m_pEngine ? call(*m_pEngine) : E_NOINTERFACE;
}

int32_t CAudioDevice::GetCapDevicesCount()
{
    KES_LOGT("Call Interface CAudioDevice::GetCapDevicesCount stmid[%d]\n", m_nStreamId);
    // Capture devices are listed by the global device manager, while play devices are listed by
    // the engine. An index is therefore only meaningful within its own direction.
    return m_pManager ? m_pManager->GetAudioCapDevCount() : 0;
}

HRESULT CAudioDevice::GetCapDeviceInfo(uint32_t index, wchar_t* name, uint32_t size)
{
    KES_LOGT("Call Interface CAudioDevice::GetCapDeviceInfo stmid[%d] nDevIndex[%d]\n", m_nStreamId,
             static_cast<int>(index));
    return m_pManager ? m_pManager->GetAudioCapDevInfo(index, name, size) : E_NOINTERFACE;
}

int32_t CAudioDevice::GetPlayDevicesCount()
{
    KES_LOGT("Call Interface CAudioDevice::GetPlayDevicesCount stmid[%d]\n", m_nStreamId);
    return m_pEngine ? m_pEngine->GetPlayDevCount() : 0;
}

HRESULT CAudioDevice::GetPlayDeviceInfo(uint32_t index, wchar_t* name, uint32_t size)
{
    KES_LOGT("Call Interface CAudioDevice::GetPlayDeviceInfo stmid[%d] nDevIndex[%d]\n", m_nStreamId,
             static_cast<int>(index));
    // Answers S_OK and leaves name untouched when there is no engine. RefreshDeviceName passes a
    // zeroed buffer and so gets an empty name.
    if (!m_pEngine)
        return S_OK;
    // The engine takes a signed size. Without the limit, a size of 0x80000000 would arrive as a
    // negative number.
    return m_pEngine->GetPlayDevInfo(static_cast<int>(index), name, static_cast<int>(std::min<uint32_t>(size, INT32_MAX)));
}

int32_t CAudioDevice::GetEncoderCount()
{
    KES_LOGT("Call Interface CAudioDevice::GetEncoderCount stmid[%d]\n", m_nStreamId);
    return WAudio_Encoder_GetCount();
}

HRESULT CAudioDevice::GetEncoderInfo(uint32_t index, int32_t* encoderId, int32_t* bitrate, wchar_t* name,
                                     uint32_t size)
{
    KES_LOGT("Call Interface CAudioDevice::GetEncoderInfo stmid[%d] nIndex[%d]\n", m_nStreamId,
             static_cast<int>(index));
    if (!encoderId || !bitrate)
        return E_POINTER;
    // The results go through locals so that the caller's variables keep their values when the
    // lookup fails.
    int32_t id = 0;
    int32_t rate = 0;
    if (!WAudio_Encoder_GetInfo(static_cast<uint8_t>(index), &id, &rate, name, size))
        return E_FAIL;
    *encoderId = id;
    *bitrate = rate;
    return S_OK;
}

// Opens the engine with this device as its callback, then applies what was asked for while it was
// closed: starts, processing settings and mutes. It reads the device indexes from the members, so
// callers store them first. They also check m_pEngine, which is used here without a test.
HRESULT CAudioDevice::InitAudioEngine()
{
    KES_LOGT("Call Interface CAudioDevice::InitAudioEngine stmid[%d]\n", m_nStreamId);
    // StartCapture, StartPlay and StartAudioDevice already hold this lock when they call here, and
    // SetCapMute below takes it once more through WithEngine. The code relies on m_deviceLock
    // being re-entrant for the same thread.
    WBASELIB::WAutoLock lock(&m_deviceLock);
    if (m_bEngineOpened)
        return S_OK;
    HRESULT r = m_pEngine->Init(this, &m_format);
    if (r != S_OK)
    {
        KES_LOGT("ERR:CAudioDevice::InitAudioEngine stmid[%d] Init Fail[0x%x]!\n", m_nStreamId,
                 static_cast<unsigned>(r));
        // Undoes a partial opening. m_bEngineOpened stays false, so the next start tries Init
        // again.
        m_pEngine->Uninit();
        return r;
    }
    // Both directions are looked at, whichever start opened the engine.
    if (m_bCapRequested.load())
        r = m_pEngine->StartCapture(m_nCapIndex.load());
    if (m_bPlayRequested.load())
        r = m_pEngine->StartPlay(m_nPlayIndex.load());
    // 4099 is left as the engine has it.
    const std::pair<uint32_t, std::atomic<int32_t>*> stored[] = {
        {4097, &m_nAec}, {4098, &m_nAns}, {4100, &m_nAgc}, {4103, &m_nReserved}};
    for (const auto& [type, value] : stored)
    {
        // SetParam takes an address and a size, so the atomic is copied to a plain variable first.
        // Its four bytes are one of the sizes SetParam accepts.
        const int32_t v = value->load();
        SetParam(type, &v, sizeof(v));
    }
    // Stores the same flag again and passes it to the engine, which could not be given a mute set
    // before it was opened.
    SetCapMute(m_bCapMute.load());
    SetPlayMute(m_bPlayMute.load());
    // Records that Init succeeded, not that the streams run. Even if a start above failed, the
    // next StartCapture or StartPlay goes straight to the engine instead of opening it again.
    m_bEngineOpened = true;
    return r;
}

HRESULT CAudioDevice::StartCapture(uint32_t deviceIndex)
{
    KES_LOGT("Call Interface CAudioDevice::StartCapture stmid[%d] nDevIndex[%d]\n", m_nStreamId,
             static_cast<int>(deviceIndex));
    WBASELIB::WAutoLock lock(&m_deviceLock);
    // The index and the request are stored before the engine is touched, because InitAudioEngine
    // takes them from these members when this call is the one that opens it.
    m_nCapIndex.store(static_cast<int32_t>(deviceIndex));
    m_bCapRequested.store(true);
    RefreshDeviceName(true);
    if (!m_pEngine)
        return E_NOINTERFACE;
    return m_bEngineOpened ? m_pEngine->StartCapture(static_cast<int>(deviceIndex)) : InitAudioEngine();
}

HRESULT CAudioDevice::StopCapture()
{
    KES_LOGT("Call Interface CAudioDevice::StopCapture stmid[%d]\n", m_nStreamId);
    // The index is kept and only the request is cleared. From here on InitAudioEngine would not
    // start capture, and delay detection is refused.
    m_bCapRequested.store(false);
    return WithEngine([](IAudioEngine& e) { return e.StopCapture(); });
}

HRESULT CAudioDevice::StartPlay(uint32_t deviceIndex)
{
    KES_LOGT("Call Interface CAudioDevice::StartPlay stmid[%d] nDevIndex[%d]\n", m_nStreamId,
             static_cast<int>(deviceIndex));
    // Stored before the name lookup, which reads the index from this member, and before
    // InitAudioEngine, which reads both members.
    m_nPlayIndex.store(static_cast<int32_t>(deviceIndex));
    m_bPlayRequested.store(true);
    RefreshDeviceName(false);
    WBASELIB::WAutoLock lock(&m_deviceLock);
    if (!m_pEngine)
        return E_NOINTERFACE;
    return m_bEngineOpened ? m_pEngine->StartPlay(static_cast<int>(deviceIndex)) : InitAudioEngine();
}

HRESULT CAudioDevice::StopPlay()
{
    KES_LOGT("Call Interface CAudioDevice::StopPlay stmid[%d]\n", m_nStreamId);
    m_bPlayRequested.store(false);
    return WithEngine([](IAudioEngine& e) { return e.StopPlay(); });
}

HRESULT CAudioDevice::StartAudioDevice(uint32_t captureIndex, uint32_t playIndex)
{
    KES_LOGT("Call Interface CAudioDevice::StartAudioDevice stmid[%d] nCapDev[%d] nPlayDev[%d]\n", m_nStreamId,
             static_cast<int>(captureIndex), static_cast<int>(playIndex));
    // Taken before the members are written, so a StartCapture on another thread cannot change the
    // capture index between the store and the engine's start.
    WBASELIB::WAutoLock lock(&m_deviceLock);
    m_nCapIndex.store(static_cast<int32_t>(captureIndex));
    m_nPlayIndex.store(static_cast<int32_t>(playIndex));
    m_bCapRequested.store(true);
    m_bPlayRequested.store(true);
    RefreshDeviceName(true);
    RefreshDeviceName(false);
    if (!m_pEngine)
        return E_NOINTERFACE;
    if (!m_bEngineOpened)
        return InitAudioEngine();
    HRESULT r = m_pEngine->StartCapture(static_cast<int>(captureIndex));
    // Play is not started after a failed capture start, and the first failure is returned.
    // InitAudioEngine differs: it tries each requested direction whatever the other one answered.
    if (r == S_OK)
        r = m_pEngine->StartPlay(static_cast<int>(playIndex));
    return r;
}

HRESULT CAudioDevice::StopAudioDevice()
{
    KES_LOGT("Call Interface CAudioDevice::StopAudioDevice stmid[%d]\n", m_nStreamId);
    // Both requests are cleared even without an engine. In that case the answer is S_OK, unlike
    // StopCapture and StopPlay, which answer E_NOINTERFACE.
    m_bCapRequested.store(false);
    m_bPlayRequested.store(false);
    WBASELIB::WAutoLock lock(&m_deviceLock);
    // The engine stays opened: a later start goes straight to it.
    return m_pEngine ? m_pEngine->Uninit() : S_OK;
}

// Looks up the name for the stored index and keeps it as UTF-8 for the periodic rate record. The
// lookup's result is not checked: the buffer starts zeroed, so if nothing is written the stored
// name becomes empty.
void CAudioDevice::RefreshDeviceName(bool capture)
{
    wchar_t wide[kNameChars] = {};
    if (capture)
        GetCapDeviceInfo(static_cast<uint32_t>(m_nCapIndex.load()), wide, kNameChars);
    else
        GetPlayDeviceInfo(static_cast<uint32_t>(m_nPlayIndex.load()), wide, kNameChars);
    // Guarantees a terminator for the conversion, even if the lookup filled the whole buffer.
    wide[kNameChars - 1] = 0;
    const std::string utf8 = WBASELIB::WideToUtf8(wide);
    // The extra byte is the terminator. A name of 170 three-byte characters needs 511 bytes and
    // fits; one of 171 needs 514 and is rejected.
    if (utf8.size() + 1 > kNameBytes)
    {
        if (capture)
            KES_LOGT("ERR:CAudioDevice::GetCurCapDevName stmid[%d] capture device name is too long [%d > %d]!\n",
                     m_nStreamId, static_cast<int>(utf8.size() + 1), static_cast<int>(kNameBytes));
        else
            KES_LOGT("ERR:CAudioDevice::GetCurPlayDevName stmid[%d] play device name is too long [%d > %d]!\n",
                     m_nStreamId, static_cast<int>(utf8.size() + 1), static_cast<int>(kNameBytes));
        // The previously stored name stays in place rather than being replaced by a cut one, which
        // could end in the middle of a character.
        return;
    }
    // Taken only for the copy, not for the device lookup, so WriteRateRecord on an audio thread
    // waits for no more than a short copy.
    std::lock_guard lock(m_nameMutex);
    std::array<char, kNameBytes>& name = capture ? m_capName : m_playName;
    // Clears the tail of a longer earlier name and leaves the terminator after the bytes copied
    // next.
    name.fill(0);
    std::memcpy(name.data(), utf8.data(), utf8.size());
}

void CAudioDevice::ClearDeviceName(bool capture)
{
    std::lock_guard lock(m_nameMutex);
    (capture ? m_capName : m_playName).fill(0);
}

void CAudioDevice::HandleDeviceChangeCallback(int type, int index)
{
    KES_LOGT("CAudioDevice::HandleDeviceChangeCallback Change Type[%d],DevID[%d] \n", type, index);
    // Runs on the engine's thread, outside the device lock, so that no lock order forms with
    // the engine's own.
    switch (type)
    {
    case kCaptureDeviceGone:
        // Clearing the request along with the index keeps a later InitAudioEngine from starting
        // the lost device, and makes delay detection refuse until capture is started again.
        m_nCapIndex.store(-1);
        m_bCapRequested.store(false);
        ClearDeviceName(true);
        break;
    case kCaptureDeviceMoved:
        // Only the number changed, so the request and the stored name are left as they are.
        m_nCapIndex.store(index);
        break;
    case kPlayDeviceGone:
        m_nPlayIndex.store(-1);
        m_bPlayRequested.store(false);
        ClearDeviceName(false);
        break;
    case kPlayDeviceMoved:
        m_nPlayIndex.store(index);
        break;
    default:
        break;
    }
}

HRESULT CAudioDevice::UpdateAudioDevice()
{
    KES_LOGT("Call Interface CAudioDevice::UpdateAudioDevice stmid[%d]\n", m_nStreamId);
    if (m_pEngine)
        m_pEngine->UpdateAudioDevice();
    return S_OK;
}

HRESULT CAudioDevice::SetAudioEngine(uint32_t engineIndex)
{
    KES_LOGT("Call Interface CAudioDevice::SetAudioEngine stmid[%d] nEngineIndex[%d]\n", m_nStreamId,
             static_cast<int>(engineIndex));
    // Only the index is recorded. The engine obtained in Construct stays in use and no stream is
    // restarted.
    m_nEngineIndex.store(static_cast<int32_t>(engineIndex));
    return S_OK;
}

HRESULT CAudioDevice::GetCapFormat(WaveFormatEx* format)
{
    if (!format)
        return E_POINTER;
    if (!m_pEngine)
        return E_FAIL;
    // This is the engine's own capture format, which need not equal the device format that
    // GetCapDataFormat returns.
    m_pEngine->GetCapFormat(format);
    return S_OK;
}

HRESULT CAudioDevice::GetCapDataFormat(WaveFormatEx* format)
{
    if (!format)
        return E_POINTER;
    *format = m_format;
    return S_OK;
}

HRESULT CAudioDevice::GetPlayEnergy(int32_t* energy, int32_t* max, int32_t* min)
{
    // Each output is optional, so a caller may pass null for those it does not want. Without an
    // engine the energy is 0, on the fixed scale of 0 to 100.
    if (energy)
        *energy = m_pEngine ? m_pEngine->GetPlayEnergy() : 0;
    if (max)
        *max = 100;
    if (min)
        *min = 0;
    return S_OK;
}

HRESULT CAudioDevice::GetCapEnergy(int32_t* energy, int32_t* max, int32_t* min)
{
    if (energy)
        *energy = m_pEngine ? m_pEngine->GetCapEnergy() : 0;
    if (max)
        *max = 100;
    if (min)
        *min = 0;
    return S_OK;
}

HRESULT CAudioDevice::SetCapVolume(int32_t volume)
{
    KES_LOGT("Call Interface CAudioDevice::SetCapVolume stmid[%d] nVolume[%d]\n", m_nStreamId, volume);
    return WithEngine([&](IAudioEngine& e) { return e.SetCapVolume(volume); });
}

HRESULT CAudioDevice::GetCapVolume(int32_t* volume, int32_t* max, int32_t* min)
{
    return WithEngine([&](IAudioEngine& e) { return e.GetCapVolume(volume, max, min); });
}

HRESULT CAudioDevice::GetSysCapVolume(int32_t* volume, int32_t* max, int32_t* min)
{
    return WithEngine([&](IAudioEngine& e) { return e.GetSysCapVolume(volume, max, min); });
}

HRESULT CAudioDevice::SetPlayVolume(int32_t volume)
{
    KES_LOGT("Call Interface CAudioDevice::SetPlayVolume stmid[%d] nVolume[%d]\n", m_nStreamId, volume);
    return WithEngine([&](IAudioEngine& e) { return e.SetPlayVolume(volume); });
}

HRESULT CAudioDevice::GetPlayVolume(int32_t* volume, int32_t* max, int32_t* min)
{
    return WithEngine([&](IAudioEngine& e) { return e.GetPlayVolume(volume, max, min); });
}

HRESULT CAudioDevice::GetSysPlayVolume(int32_t* volume, int32_t* max, int32_t* min)
{
    return WithEngine([&](IAudioEngine& e) { return e.GetSysPlayVolume(volume, max, min); });
}

HRESULT CAudioDevice::SetCapMute(bool mute)
{
    KES_LOGT("Call Interface CAudioDevice::SetCapMute stmid[%d] bMute[%d]\n", m_nStreamId, mute ? 1 : 0);
    // Stored whatever the engine answers. The capture callbacks read this flag and stop queueing
    // chunks, so the mute holds on the data path even without an engine, and InitAudioEngine
    // passes it on when opening.
    m_bCapMute.store(mute);
    return WithEngine([&](IAudioEngine& e) { return e.SetCapMute(mute); });
}

HRESULT CAudioDevice::GetCapMute(bool* mute)
{
    KES_LOGT("Call Interface CAudioDevice::GetCapMute stmid[%d]\n", m_nStreamId);
    if (!mute)
        return E_POINTER;
    // Asks the engine rather than reading m_bCapMute, so the answer can differ from the stored
    // flag if the engine did not take the last setting.
    return WithEngine([&](IAudioEngine& e) { return e.GetCapMute(mute); });
}

HRESULT CAudioDevice::SetPlayMute(bool mute)
{
    KES_LOGT("Call Interface CAudioDevice::SetPlayMute stmid[%d] bMute[%d]\n", m_nStreamId, mute ? 1 : 0);
    // Kept so that InitAudioEngine can pass the mute on when it opens the engine later.
    m_bPlayMute.store(mute);
    return WithEngine([&](IAudioEngine& e) { return e.SetPlayMute(mute); });
}

HRESULT CAudioDevice::GetPlayMute(bool* mute)
{
    KES_LOGT("Call Interface CAudioDevice::GetPlayMute stmid[%d]\n", m_nStreamId);
    if (!mute)
        return E_POINTER;
    return WithEngine([&](IAudioEngine& e) { return e.GetPlayMute(mute); });
}

HRESULT CAudioDevice::GetSysPlayMute(bool* mute)
{
    KES_LOGT("Call Interface CAudioDevice::GetSysPlayMute stmid[%d]\n", m_nStreamId);
    if (!mute)
        return E_POINTER;
    return WithEngine([&](IAudioEngine& e) { return e.GetSysPlayMute(mute); });
}

HRESULT CAudioDevice::GetSysCapMute(bool* mute)
{
    KES_LOGT("Call Interface CAudioDevice::GetSysCapMute stmid[%d]\n", m_nStreamId);
    if (!mute)
        return E_POINTER;
    return WithEngine([&](IAudioEngine& e) { return e.GetSysCapMute(mute); });
}

HRESULT CAudioDevice::SetCapInputType(uint32_t inputType)
{
    KES_LOGT("Call Interface CAudioDevice::SetCapInputType stmid[%d] nType[%d]\n", m_nStreamId,
             static_cast<int>(inputType));
    return WithEngine([&](IAudioEngine& e) { return e.SetCapInputType(static_cast<int>(inputType)); });
}

HRESULT CAudioDevice::GetCapInputType(uint32_t* inputType)
{
    KES_LOGT("Call Interface CAudioDevice::GetCapInputType stmid[%d]\n", m_nStreamId);
    if (!inputType)
        return E_POINTER;
    return WithEngine([&](IAudioEngine& e) {
        // The engine writes a signed int, so a local takes the value. The caller's variable is
        // written even when the call fails, with 0 if the engine set nothing; without an engine it
        // is not touched.
        int type = 0;
        const HRESULT hr = e.GetCapInputType(&type);
        *inputType = static_cast<uint32_t>(type);
        return hr;
    });
}

HRESULT CAudioDevice::StartDelayDetect(const char* fileName, uint32_t nameLength, IAudioDelayDetectNotify* notify)
{
    KES_LOGT("CAudioDevice::StartDelayDetect pfilename:%s, nSize:%d\n", fileName ? fileName : "",
             static_cast<int>(nameLength));
    WBASELIB::WAutoLock lock(&m_deviceLock);
    // Stored before the engine starts, as a result may arrive on the engine's thread before this
    // method returns. The pointer is kept without taking a reference, so the notify object must
    // outlive any detection that can still report. It is replaced even when the call then fails.
    m_pDelayNotify.store(notify);
    // Detection needs both directions requested, as it measures the delay between what is played
    // and what the microphone picks up.
    if (m_bCapRequested.load() && m_bPlayRequested.load() && m_pEngine)
        return m_pEngine->StartDelayDetect(fileName, static_cast<int>(std::min<uint32_t>(nameLength, INT32_MAX)));
    KES_LOGT("CAudioDevice::StartDelayDetect failed,audio device not opened.\n");
    return E_FAIL;
}

HRESULT CAudioDevice::StopDelayDetect()
{
    KES_LOGT("CAudioDevice::StopDelayDetect\n");
    WBASELIB::WAutoLock lock(&m_deviceLock);
    // If either direction was stopped or its device was lost since the start, the answer is E_FAIL
    // and the engine is not asked.
    if (m_bCapRequested.load() && m_bPlayRequested.load() && m_pEngine)
        return m_pEngine->StopDelayDetect();
    KES_LOGT("CAudioDevice::StopDelayDetect failed,audio device not opened.\n");
    return E_FAIL;
}

HRESULT CAudioDevice::SetEchoDelayTime(uint32_t delayMs)
{
    KES_LOGT("CAudioDevice::SetEchoDelayTime delay:%d\n", static_cast<int>(delayMs));
    WBASELIB::WAutoLock lock(&m_deviceLock);
    // S_FALSE counts as success for SUCCEEDED, so a caller must compare with S_OK to learn that
    // the delay reached an engine.
    return m_pEngine ? m_pEngine->SetEchoDelayTime(static_cast<int>(delayMs)) : S_FALSE;
}

void CAudioDevice::HandleDelayDetectCallback(int state, int delay)
{
    KES_LOGT("CAudioDevice::HandleDelayDetectCallback state:%d,nDelay:%d \n", state, delay);
    // Loaded once into a local, so a StartDelayDetect on another thread cannot swap the pointer
    // between the test and the call. The values are passed on unsigned: a delay of -1 would arrive
    // as 4294967295.
    if (IAudioDelayDetectNotify* notify = m_pDelayNotify.load())
        notify->OnDelayDetect(static_cast<uint32_t>(state), static_cast<uint32_t>(delay));
}

} // namespace av_device
