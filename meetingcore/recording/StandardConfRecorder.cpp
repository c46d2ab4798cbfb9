/*
 * Makes one recording file by feeding a screen recorder component with the sound the audio device
 * plays, mixed with the local user's own audio. Start creates the components, picks the file and
 * format and hooks the playback sink last; from then on OnMediaData passes local audio to the
 * audio group, and OnAudioData mixes it with the played block and writes the result. StopRecord
 * unhooks the sink before it takes the components away. m_componentLock guards the components,
 * state, sources and buffer these threads share; where the stream list's lock is needed too, it is
 * taken first.
 */
#include "meetingcore/recording/StandardConfRecorder.h"

#include "WAVDevice/IAudioDevice.h"
#include "WAVDevice/IAudioGroup.h"
#include "WRecordFile/IScreenRecorder.h"
#include "frameclient/IComponentFactory.h"
#include "meetingcore/ConfLog.h"
#include "meetingcore/confctrl/messages/MsgMgr.h"
#include "meetingcore/recording/ConfRecorderHost.h"
#include "meetingcore/recording/RecordStreamMgr.h"
#include "platform/x11/ScreenGeometry.h"
#include "waudiofilter/conversion/WaveFormat.h"
#include "wbase/WSysUtil.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

constexpr int32_t kRecordTypeScreen = 2;
constexpr int32_t kRecordTypeAudioOnly = 3;
constexpr int32_t kRecordRectScreen = 1;
constexpr int32_t kRecordRectArea = 3;
constexpr int32_t kIgnoredMessage = 1128;

std::tm SystemLocalTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

std::atomic<CStandardConfRecorder::LocalTimeSource> g_localTime{&SystemLocalTime};

// Clears the caller's pointer before the release, so a second call on it does nothing.
template <typename T>
void ReleaseComponent(T*& component)
{
    if (component)
        std::exchange(component, nullptr)->Release();
}

} // namespace

// Gives the frame rate and the bit rate per area unit; values other than 2 and 3 get the lowest
// setting.
CStandardConfRecorder::Quality CStandardConfRecorder::QualityOf(int32_t recordQuality)
{
    switch (recordQuality)
    {
    case 2:
        return {6, 500000};
    case 3:
        return {15, 1500000};
    default:
        return {2, 128000};
    }
}

ScreenRecordParam CStandardConfRecorder::VideoParam(const RecordParam& param, int32_t width, int32_t height)
{
    ScreenRecordParam out{};
    out.dwSize = sizeof(ScreenRecordParam);
    out.bHasVideo = 1;
    out.nReserved = param.nRecordProfile;
    out.bReserved = param.bClipUponWnd;
    // With neither rectangle kind the size stays 0 by 0, as it does for a full screen whose size
    // is unknown; the bit rate then rests on the minimum below.
    if (param.nRecordRect == kRecordRectArea)
    {
        out.nLeft = param.nRecordLeft;
        out.nRight = param.nRecordTop;
        out.nWidth = param.nRecordWidth;
        out.nHeight = param.nRecordHeight;
    }
    else if (param.nRecordRect == kRecordRectScreen)
    {
        out.nWidth = width;
        out.nHeight = height;
    }
    const Quality quality = QualityOf(param.nRecordQuality);
    out.nFrameRate = quality.frameRate;
    // In 64 bits: a hostile configuration's area must not wrap the bit rate.
    const int64_t pixels = static_cast<int64_t>(out.nWidth) * out.nHeight;
    // At least two units count, so at quality 3 a tiny area still gets 2 * 1500000 = 3000000. The
    // cap keeps the cast in range: 1432 units would make 2148000000, above INT32_MAX.
    const int64_t units = std::max<int64_t>(2, pixels / kPixelsPerUnit);
    out.nVideoBitrate = static_cast<int32_t>(std::min<int64_t>(INT32_MAX, units * quality.bitrateUnit));
    return out;
}

std::string CStandardConfRecorder::RecordFileName(const std::string& folder, const std::tm& t, int32_t recordType)
{
    // tm_year counts from 1900 and tm_mon from 0. Fields are not padded, so 9:07:05 ends the stem
    // in 9-7-5.
    const std::string stem = folder + "/" + std::to_string(t.tm_year + 1900) + "-" + std::to_string(t.tm_mon + 1) +
                             "-" + std::to_string(t.tm_mday) + "-" + std::to_string(t.tm_hour) + "-" +
                             std::to_string(t.tm_min) + "-" + std::to_string(t.tm_sec);
    const std::string extension = recordType == kRecordTypeAudioOnly ? ".wma" : ".mp4";
    std::string name = stem + extension;
    std::error_code error;
    // A taken name gets -1, then -2 and so on, so an earlier file is not overwritten. When the
    // check itself fails, exists returns false and the loop ends with the current name.
    for (int suffix = 1; std::filesystem::exists(name, error); ++suffix)
        name = stem + "-" + std::to_string(suffix) + extension;
    return name;
}

void CStandardConfRecorder::SetLocalTimeSourceForTesting(LocalTimeSource source)
{
    g_localTime = source ? source : &SystemLocalTime;
}

CStandardConfRecorder::CStandardConfRecorder(IConfRecorderHost* host, uint32_t localUserId)
    : m_pHost(host), m_dwLocalUserID(localUserId)
{
    MsgMgr::GetInstance()->AddHandler(this);
}

CStandardConfRecorder::~CStandardConfRecorder()
{
    StopRecord();
    MsgMgr::GetInstance()->RemoveHandler(this);
}

bool CStandardConfRecorder::handleMsg(HandlerMsg* msg)
{
    return msg && msg->id == kIgnoredMessage;
}

int32_t CStandardConfRecorder::GetRecordState()
{
    std::lock_guard<std::mutex> guard(m_componentLock);
    return m_nState;
}

int32_t CStandardConfRecorder::GetRecordError()
{
    std::lock_guard<std::mutex> guard(m_componentLock);
    // Once the screen recorder is gone, the error StopRecord took from it answers.
    return m_pScreenRecorder ? m_pScreenRecorder->GetWriteError() : m_nRecordError;
}

uint32_t CStandardConfRecorder::GetRecordKeptTime()
{
    std::lock_guard<std::mutex> guard(m_componentLock);
    return m_nKeptTime;
}

std::string CStandardConfRecorder::GetRecordFilePath()
{
    return m_strRecordPath;
}

bool CStandardConfRecorder::SetStreamMgr(CRecordStreamMgr* streams)
{
    if (!streams)
        return false;
    m_pStreams = streams;
    return true;
}

void CStandardConfRecorder::Uninit()
{
    StopRecord();
    m_pStreams = nullptr;
}

int32_t CStandardConfRecorder::StartRecord()
{
    const int32_t result = Start();
    // Only 0 is cleaned up here; after 255 the components stay held until the caller stops, so the
    // write error can still be read from the screen recorder.
    if (result == 0)
        StopRecord();
    return result;
}

int32_t CStandardConfRecorder::Start()
{
    if (!m_pHost)
        return 0;
    bool running = false;
    {
        std::lock_guard<std::mutex> guard(m_componentLock);
        running = m_pScreenRecorder != nullptr;
    }
    // Outside the block above, because StopRecord locks the same std::mutex, which one thread must
    // not lock twice.
    if (running)
        StopRecord();

    IComponentFactory* factory = m_pHost->RecorderComponentFactory();
    IScreenRecorder* screenRecorder = nullptr;
    if (!factory ||
        FAILED(factory->CreateComponent(CLSID_ScreenRecorder, IID_IScreenRecorder, nullptr,
                                        reinterpret_cast<void**>(&screenRecorder))) ||
        !screenRecorder)
    {
        ConfLog("Create Screen Recorder Failed.\n");
        return 0;
    }
    {
        std::lock_guard<std::mutex> guard(m_componentLock);
        // Stored at once, so that each return of 0 below leaves it for StopRecord to release.
        m_pScreenRecorder = screenRecorder;
    }

    RecordParam param;
    m_pHost->ReadRecorderParam(param);
    if (!FrameCreateDirectory(param.strRecordPath.c_str()))
    {
        ConfLog("Create Record Path %s failed.\n", param.strRecordPath.c_str());
        return 0;
    }
    const std::string fileName = RecordFileName(param.strRecordPath, g_localTime.load()(), param.nRecordType);
    // The file, not its folder: the application says where the recording was saved by this path.
    m_strRecordPath = fileName;

    ScreenRecordParam recordParam{};
    recordParam.dwSize = sizeof(ScreenRecordParam);
    if (param.nRecordType == kRecordTypeScreen)
    {
        int32_t width = 0;
        int32_t height = 0;
        if (param.nRecordRect == kRecordRectScreen)
        {
            platform::IScreenGeometry* geometry = m_pHost->RecorderScreenGeometry();
            if (auto size = geometry ? geometry->MainScreenSize() : std::nullopt)
            {
                width = size->width;
                height = size->height;
            }
        }
        recordParam = VideoParam(param, width, height);
    }

    IAudioDevice* audioDevice = m_pHost->RecorderAudioDevice();
    // Without an audio device bHasAudio stays 0 and a screen recording goes on with video only; an
    // audio-only one ends at the check further down.
    if (audioDevice)
    {
        WaveFormatEx format{};
        audioDevice->GetPlayDataFormat(&format);
        recordParam.bHasAudio = 1;
        recordParam.nSampleRate = static_cast<int32_t>(format.nSamplesPerSec);
        recordParam.nChannels = format.nChannels;
        recordParam.nBitsPerSample = format.wBitsPerSample;
        recordParam.nAudioBitrate = kAudioBitrate;

        IAudioGroup* group = nullptr;
        const HRESULT hr = factory->CreateComponent(CLSID_AudioGroup, IID_IAudioGroup, nullptr,
                                                    reinterpret_cast<void**>(&group));
        if (FAILED(hr) || !group)
        {
            ConfLog("Create Audio Group Component Failed,hr = 0x%08x.\n", static_cast<unsigned>(hr));
            return 0;
        }
        const HRESULT created = group->Create(&format);
        if (FAILED(created))
            ConfLog("Start Screen Recorder failed,m_pAudioGroup Create failed,hr = 0x%08x.\n",
                    static_cast<unsigned>(created));
        std::lock_guard<std::mutex> guard(m_componentLock);
        m_pAudioGroup = group;
    }

    if (!recordParam.bHasAudio && !recordParam.bHasVideo)
    {
        ConfLog("Start Screen Recorder failed,no audio and video.\n");
        return 0;
    }

    const std::wstring wideName = WBASELIB::Utf8ToWide(fileName.c_str());
    if (FAILED(screenRecorder->StartRecord(&recordParam, wideName.c_str())))
    {
        ConfLog("Start Screen Recorder failed,StartRecord failed,wszFileName = %s\n", fileName.c_str());
        return 255;
    }
    std::error_code error;
    if (!std::filesystem::is_directory(param.strRecordPath, error))
        return 255;

    {
        std::lock_guard<std::mutex> guard(m_componentLock);
        m_nState = STATE_RECORDING;
        // Sized in 16-bit samples, hence the half; it must be ready before the sink is added, as
        // OnAudioData skips mixing for blocks larger than the buffer.
        if (recordParam.bHasAudio)
            m_mixBuffer.assign(kMixBufferSize / 2, 0);
    }
    if (recordParam.bHasAudio)
    {
        AddLocalAudioSources();
        // Hooked last: playback blocks can arrive from here on, and the recorder, buffer and
        // sources they need are in place.
        audioDevice->AddPlayDataSink(this, reinterpret_cast<uintptr_t>(this));
        m_pPlaySinkDevice = audioDevice;
    }
    return 1;
}

void CStandardConfRecorder::AddLocalAudioSources()
{
    if (!m_pStreams)
        return;
    // List lock first, then component lock, as in OnStreamChange; the opposite order in one place
    // could deadlock. Streams() locks the list again on this thread, so the lock has to be
    // re-entrant.
    WBASELIB::WAutoLock streams(&m_pStreams->Lock());
    std::lock_guard<std::mutex> guard(m_componentLock);
    if (!m_pAudioGroup)
        return;
    for (const RecordStream& stream : m_pStreams->Streams())
    {
        // A media id that already has a source is skipped, which keeps one source per stream and
        // m_nSourceCount exact.
        if (stream.bMediaType != 1 || stream.dwUserID != m_dwLocalUserID || m_sourceIds[stream.bMediaID])
            continue;
        if (const uint32_t id = m_pAudioGroup->AddSource(1, nullptr))
        {
            m_sourceIds[stream.bMediaID] = id;
            ++m_nSourceCount;
        }
    }
}

void CStandardConfRecorder::StopRecord()
{
    if (!m_pHost)
        return;
    // Unhook the playback sink first: once the device has let go, no audio-thread call can
    // reach the components released below.
    if (IAudioDevice* device = std::exchange(m_pPlaySinkDevice, nullptr))
        device->RemovePlayDataSink(this);

    IAudioGroup* group = nullptr;
    IScreenRecorder* recorder = nullptr;
    {
        // The pointers are swapped out under the lock and released after it, so the component
        // calls run unlocked, and a repeated stop finds null and leaves the saved error and kept
        // time alone.
        std::lock_guard<std::mutex> guard(m_componentLock);
        group = std::exchange(m_pAudioGroup, nullptr);
        recorder = std::exchange(m_pScreenRecorder, nullptr);
        m_sourceIds.fill(0);
        m_nSourceCount = 0;
        m_mixBuffer.clear();
        m_mixBuffer.shrink_to_fit();
        m_nState = STATE_IDLE;
    }
    ReleaseComponent(group);
    if (recorder)
    {
        // Stop first, so the error and kept time are final, and read both before Release gives up
        // the reference.
        recorder->StopRecord();
        const int32_t error = recorder->GetWriteError();
        const uint32_t kept = recorder->GetKeptTime();
        recorder->Release();
        std::lock_guard<std::mutex> guard(m_componentLock);
        m_nRecordError = error;
        m_nKeptTime = kept;
    }
}

void CStandardConfRecorder::PauseRecord()
{
    std::lock_guard<std::mutex> guard(m_componentLock);
    // Only a running recording pauses, and only a paused one resumes. OnAudioData does not look at
    // m_nState, so leaving out audio during a pause rests on the screen recorder.
    if (m_nState != STATE_RECORDING || !m_pScreenRecorder)
        return;
    m_nState = STATE_PAUSED;
    m_pScreenRecorder->PauseRecord(true);
}

void CStandardConfRecorder::RestoreRecord()
{
    std::lock_guard<std::mutex> guard(m_componentLock);
    if (m_nState != STATE_PAUSED || !m_pScreenRecorder)
        return;
    m_nState = STATE_RECORDING;
    m_pScreenRecorder->PauseRecord(false);
}

uint32_t CStandardConfRecorder::GetRecordTime()
{
    std::lock_guard<std::mutex> guard(m_componentLock);
    return m_pScreenRecorder ? m_pScreenRecorder->GetRecordTime() : 0;
}

void CStandardConfRecorder::OnStreamChange(uint32_t userId, uint8_t mediaType, uint8_t mediaId, bool add)
{
    if (mediaType != 1 || userId != m_dwLocalUserID || !m_pStreams)
        return;
    WBASELIB::WAutoLock streams(&m_pStreams->Lock());
    std::lock_guard<std::mutex> guard(m_componentLock);
    if (!m_pScreenRecorder || !m_pAudioGroup)
        return;
    // Zero means no source, so a repeated add or removal changes nothing and m_nSourceCount stays
    // the number of non-zero ids.
    uint32_t& source = m_sourceIds[mediaId];
    if (add && !source)
    {
        source = m_pAudioGroup->AddSource(1, nullptr);
        if (source)
            ++m_nSourceCount;
    }
    else if (!add && source)
    {
        m_pAudioGroup->RemoveSource(std::exchange(source, 0));
        --m_nSourceCount;
    }
}

void CStandardConfRecorder::OnMediaData(uint8_t mediaType, uint8_t mediaId, const uint8_t* data, uint32_t length,
                                        uint32_t userId)
{
    if (mediaType != 1 || userId != m_dwLocalUserID || !data)
        return;
    std::lock_guard<std::mutex> guard(m_componentLock);
    // Data for a stream without a source is dropped, for instance when AddSource returned 0 for
    // it.
    if (!m_pScreenRecorder || !m_pAudioGroup || !m_sourceIds[mediaId])
        return;
    m_pAudioGroup->WriteSourceData(m_sourceIds[mediaId], data, length);
}

int32_t CStandardConfRecorder::OnAudioData(const void* data, uint32_t length, uint64_t)
{
    if (!data)
        return 0;
    std::lock_guard<std::mutex> guard(m_componentLock);
    if (!m_pScreenRecorder)
        return 0;
    const void* block = data;
    // Blocks are written as played when no local source exists or the block exceeds the mix
    // buffer.
    if (m_pAudioGroup && m_nSourceCount > 0 && length <= m_mixBuffer.size() * 2)
    {
        auto* mix = reinterpret_cast<uint8_t*>(m_mixBuffer.data());
        const uint32_t mixed = m_pAudioGroup->Mix(mix, length);
        // The buffer still holds the last block, so the part Mix did not fill is silenced: with
        // 600 of 960 bytes mixed, the last 360 become 0.
        if (mixed < length)
            std::memset(mix + mixed, 0, length - mixed);
        // The copy makes no assumption about the played block's alignment.
        int16_t played[kMixBufferSize / 2];
        const uint32_t samples = length / 2;
        std::memcpy(played, data, samples * 2);
        m_pAudioGroup->MixTwo(m_mixBuffer.data(), played, samples);
        block = mix;
    }
    // Written under the lock, so StopRecord cannot take the recorder away and release it during
    // the write.
    m_pScreenRecorder->WriteAudioData(block, length);
    return 0;
}
