/*
 * Turns a start request into a running screen capture and an open MP4 writer, then feeds the
 * writer pictures from the capture callback and PCM from WriteAudioData. m_lock serialises both
 * feeds with the publishing and the close of the writer, which has no lock of its own. A start
 * launches the capture first and publishes the writer last, so pictures that come in between are
 * dropped. StopRecord takes them down in the same order, capture and then writer, and is also the
 * cleanup for failed starts, destruction and framework exit. The first write error stays until the
 * next start.
 */
#include "WRecordFile/ScreenRecorder.h"

#include "WRecordFile/RecordLog.h"
#include "WRecordFile/RecordTick.h"
#include "WVideo/codec/HWAccController.h"
#include "framework/FramePtr.h"
#include "framework/IConfigCenter.h"
#include "wbase/WLock.h"

#include <cerrno>
#include <cinttypes>
#include <limits>
#include <utility>

namespace wrecordfile {

namespace {

constexpr uint64_t kUnitsPerSecond = 10000000; // 100 ns units
constexpr uint32_t kUnitsPerMs = 10000;
constexpr uint32_t kLogPeriodMs = 14999;
constexpr uint32_t kFallbackAvgBytesPerSec = 32000;

std::atomic<CaptureStarter> g_captureStarter{&StartX11Capture};

// The record module's own budget of hardware encoders, configured when a recorder is made and
// let go of its configuration centre when the last recorder goes.
CHWAccController& ModuleHWAccController()
{
    // Never deleted, so no static destructor can take it away from a recorder that is still alive
    // at process exit.
    static CHWAccController* controller = new CHWAccController;
    return *controller;
}
std::atomic<int32_t> g_liveRecorders{0};

// The counters of the 15-second log lines, shared by every recorder of the process.
struct RateCounter
{
    std::atomic<uint32_t> count{0};
    std::atomic<uint32_t> startTick{0};
    std::atomic<bool> started{false};

    // Adds n; when the period is over, answers the elapsed ms and the count, and restarts.
    bool Add(uint32_t n, uint32_t now, uint32_t& elapsed, uint32_t& total)
    {
        // The flag, not a start tick of 0, marks the first call, because 0 is a valid tick.
        if (!started.exchange(true))
            startTick.store(now);
        const uint32_t sum = count.fetch_add(n) + n;
        // Unsigned subtraction stays right across a wrap of the tick. 14999 ms still belongs to
        // the period and 15000 ms ends it, so callers that get true can divide by elapsed.
        elapsed = now - startTick.load();
        if (elapsed <= kLogPeriodMs)
            return false;
        total = sum;
        count.store(0);
        startTick.store(now);
        return true;
    }
};
RateCounter g_frameCounter;
RateCounter g_audioCounter;

} // namespace

std::unique_ptr<platform::IScreenCapture> StartX11Capture(const platform::ScreenRect& rect, int32_t framesPerSecond,
                                                          platform::ScreenPictureCallback callback)
{
    return platform::StartScreenCapture(platform::CreateX11ScreenGrabber(rect), framesPerSecond, std::move(callback));
}

void SetCaptureStarterForTesting(CaptureStarter starter)
{
    g_captureStarter.store(starter ? starter : &StartX11Capture);
}

FRAMEWORKSDK::INonDelegatingUnknown* CScreenRecorder::CreateInstance(IUnknown* outer, IUnknown* framework, HRESULT* hr)
{
    if (!hr)
        return nullptr;
    if (!framework)
    {
        *hr = E_FAIL;
        return nullptr;
    }
    auto* self = new CScreenRecorder(outer, framework);
    // A framework without a configuration centre still gets its recorder; the failure is logged
    // and this call leaves the hardware controller as it was.
    FRAMEWORKSDK::CFramePtr<IConfigCenter> centre;
    if (framework->QueryInterface(IID_IConfigCenter, centre.Out()) != S_OK || !centre)
        RECORD_LOG("CScreenRecorder QueryInterface ConfigCenter Component failed.\n");
    else
        ModuleHWAccController().Init(centre.Get());
    *hr = S_OK;
    return static_cast<FRAMEWORKSDK::CFrameUnknown*>(self);
}

CScreenRecorder::CScreenRecorder(IUnknown* outer, IUnknown* framework)
    : CFrameUnknown("RecordFileReader", outer, framework)
{
    g_liveRecorders.fetch_add(1);
    JoinFrameExit();
}

// The stop comes first: the capture calls back into this object, and the writer holds a pointer to
// the shared controller. Only the recorder that brings the count to zero takes the configuration
// centre away, since others may still rely on it.
CScreenRecorder::~CScreenRecorder()
{
    StopRecord();
    if (g_liveRecorders.fetch_sub(1) == 1)
        ModuleHWAccController().Init(nullptr);
}

void CScreenRecorder::OnFrameExit()
{
    // The capture thread must not outlive the framework whose logger it writes to.
    StopRecord();
}

// The three public IUnknown calls go to the owner, so that an aggregated recorder shares the
// identity and reference count of its outer object. NonDelegatingQueryInterface answers for the
// recorder itself.
HRESULT CScreenRecorder::QueryInterface(REFIID iid, void** out)
{
    return GetOwner()->QueryInterface(iid, out);
}

uint32_t CScreenRecorder::AddRef()
{
    return GetOwner()->AddRef();
}

uint32_t CScreenRecorder::Release()
{
    return GetOwner()->Release();
}

HRESULT CScreenRecorder::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IScreenRecorder)
        return GetInterface(static_cast<IScreenRecorder*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

RecordStreamInfo CScreenRecorder::StreamInfoOf(const ScreenRecordParam& param)
{
    RecordStreamInfo info{};
    if (param.bHasAudio)
    {
        info.dwAudioBitrate = static_cast<uint32_t>(param.nAudioBitrate);
        info.dwReserved = 80;
        WaveFormatEx& wave = info.audioFormat;
        wave.wFormatTag = WAVE_FORMAT_PCM;
        wave.nChannels = static_cast<uint16_t>(param.nChannels);
        wave.nSamplesPerSec = static_cast<uint32_t>(param.nSampleRate);
        // 2 channels of 16 bits give blocks of 4 bytes, and at 44100 Hz 176400 bytes per second.
        wave.nBlockAlign = static_cast<uint16_t>(param.nChannels * param.nBitsPerSample / 8);
        wave.wBitsPerSample = static_cast<uint16_t>(param.nBitsPerSample);
        const uint32_t avg = wave.nSamplesPerSec * wave.nBlockAlign;
        // WriteAudioData divides by this rate and skips audio when it is 0, so a format that
        // multiplies to 0 gets the fallback.
        wave.nAvgBytesPerSec = avg ? avg : kFallbackAvgBytesPerSec;
        wave.cbSize = 0;
        info.bHasAudio = 1;
    }
    if (param.bHasVideo)
    {
        info.dwReserved = 80;
        info.wVideoWidth = static_cast<uint16_t>(param.nWidth);
        info.wVideoHeight = static_cast<uint16_t>(param.nHeight);
        info.wVideoFrameRate = static_cast<uint16_t>(param.nFrameRate);
        // 32-bit RGB means BGRA to the writer, and matches the 4 bytes per pixel that StartRecord
        // counts in m_frameBytes.
        info.wVideoBitCount = 32;
        info.dwVideoCompression = kCompressionRgb;
        info.wVideoEncoder = 2;
        info.wVideoReserved[0] = 0;
        info.wVideoReserved[1] = 15;
        info.wVideoReserved[2] = 80;
        info.wVideoReserved[3] = 75;
        info.dwVideoBitrate = static_cast<uint32_t>(param.nVideoBitrate);
        info.bHasVideo = 1;
    }
    return info;
}

HRESULT CScreenRecorder::StartScreenRecord(const ScreenRecordShortParam* shortParam, const wchar_t* fileName)
{
    if (!shortParam || !fileName)
        return E_POINTER;
    // The short form has no video switch: video is always on. Fields not copied below stay zero,
    // and dwSize must be set because StartRecord refuses any other size.
    ScreenRecordParam param{};
    param.dwSize = sizeof(ScreenRecordParam);
    param.bHasVideo = 1;
    param.nReserved = shortParam->nReserved;
    param.bReserved = shortParam->bReserved;
    param.hWnd = shortParam->hWnd;
    param.nLeft = shortParam->nLeft;
    param.nRight = shortParam->nRight;
    param.nWidth = shortParam->nWidth;
    param.nHeight = shortParam->nHeight;
    param.nFrameRate = shortParam->nFrameRate;
    param.nVideoBitrate = shortParam->nVideoBitrate;
    param.bHasAudio = shortParam->bHasAudio;
    param.nSampleRate = shortParam->nSampleRate;
    param.nChannels = shortParam->nChannels;
    param.nBitsPerSample = shortParam->nBitsPerSample;
    param.nAudioBitrate = shortParam->nAudioBitrate;
    return StartRecord(&param, fileName);
}

HRESULT CScreenRecorder::StartRecord(const ScreenRecordParam* param, const wchar_t* fileName)
{
    if (!param || !fileName)
        return E_POINTER;
    if (param->dwSize != sizeof(ScreenRecordParam))
        return E_INVALIDARG;
    // Works on a copy, so that the checks and the later steps see the same values even if the
    // caller changes its structure.
    const ScreenRecordParam p = *param;
    RECORD_LOG("Starting screen recorder,left = %d,right = %d,width = %d,height = %d,hasaudio = %d,hasvideo = %d,"
               "hwnd = %p,framerate = %d,video bitrate = %d,audio bitrate = %d.\n",
               p.nLeft, p.nRight, p.nWidth, p.nHeight, p.bHasAudio, p.bHasVideo, p.hWnd, p.nFrameRate,
               p.nVideoBitrate, p.nAudioBitrate);
    bool busy = false;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        busy = m_capture || m_writer;
    }
    // A second start, with or without video, never replaces the open writer: that file would be
    // left without its index.
    if (busy)
    {
        RECORD_LOG("Recording..., Failed to start screen recorder stop and try again.\n");
        // The refused start also ends the running recording: its file is closed here, and the
        // caller has to start again.
        StopRecord();
        return E_FAIL;
    }
    const RecordStreamInfo info = StreamInfoOf(p);
    {
        // Reset before the capture starts, because its callback reads these values from another
        // thread. m_paused in particular is left true by StopRecord and would make the new
        // recording drop everything.
        WBASELIB::WAutoLock guard(&m_lock);
        m_startTick = RecordTick();
        m_totalPauseMs = 0;
        m_pauseStartTick = 0;
        m_audioTime = 0;
        m_param = p;
        m_info = info;
        m_hasAudio = p.bHasAudio != 0;
        m_avgBytesPerSec = info.audioFormat.nAvgBytesPerSec;
        m_paused = false;
        m_writeError = 0;
        m_keptMs = 0;
    }
    if (p.bHasVideo)
    {
        // The stream description holds 16-bit sizes; a picture must fit the 32-bit frame size.
        const bool sizeValid = p.nWidth > 0 && p.nHeight > 0 && p.nWidth <= std::numeric_limits<uint16_t>::max() &&
                               p.nHeight <= std::numeric_limits<uint16_t>::max() &&
                               static_cast<uint64_t>(p.nWidth) * static_cast<uint64_t>(p.nHeight) * 4 <=
                                   std::numeric_limits<uint32_t>::max();
        std::unique_ptr<platform::IScreenCapture> capture;
        if (sizeValid)
        {
            {
                // Set before the capture starts, since OnPicture drops pictures whose size differs
                // from it.
                WBASELIB::WAutoLock guard(&m_lock);
                m_frameBytes = static_cast<uint32_t>(p.nWidth) * static_cast<uint32_t>(p.nHeight) * 4;
            }
            // The callback holds a bare pointer to this recorder, so the capture must be stopped
            // before the recorder goes; StopRecord does that.
            capture = g_captureStarter.load()(platform::ScreenRect{p.nLeft, p.nRight, p.nWidth, p.nHeight},
                                              p.nFrameRate,
                                              [this](const platform::ScreenPicture& picture) { OnPicture(picture); });
        }
        if (!capture)
        {
            RECORD_LOG("Failed to start screen recorder.\n");
            StopRecord();
            return E_FAIL;
        }
        WBASELIB::WAutoLock guard(&m_lock);
        m_capture = std::move(capture);
    }

    // The writer stays local until it is open, so OnPicture and WriteAudioData never meet a
    // half-opened one, and a failed start destroys it on return.
    auto writer = std::make_unique<CMp4Record>(&ModuleHWAccController());
    writer->SetTotalPause(0);
    if (writer->SetOutputFileName(fileName) < 0)
    {
        RECORD_LOG("Failed to start screen recorder,SetOutputFileName failed.\n");
        StopRecord();
        return E_FAIL;
    }
    if (writer->OpenRaw(&info, this, this) != S_OK)
    {
        RECORD_LOG("Failed to start screen recorder,OpenRaw failed.\n");
        {
            // The local writer is destroyed on return, so its error is copied to the recorder
            // first.
            WBASELIB::WAutoLock guard(&m_lock);
            NoteWriterError(*writer);
        }
        StopRecord();
        return E_FAIL;
    }
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_writer = std::move(writer);
    }
    RECORD_LOG("Succeed to start screen recorder,video width = %d,height = %d,framerate = %d,bitrate = %d,"
               "encoder = %d,Audio Samplerate = %d,channels = %d,bits = %d,bytesrate = %d,bitrate = %d.\n",
               info.wVideoWidth, info.wVideoHeight, info.wVideoFrameRate, static_cast<int>(info.dwVideoBitrate),
               info.wVideoEncoder, static_cast<int>(info.audioFormat.nSamplesPerSec), info.audioFormat.nChannels,
               info.audioFormat.wBitsPerSample, static_cast<int>(info.audioFormat.nAvgBytesPerSec),
               static_cast<int>(info.dwAudioBitrate));
    return S_OK;
}

// In 100 ns units. With audio it is the play time of the PCM handed to the writer; without audio
// it comes from the tick, less the total pause. 5000 ms after the start with 2000 ms paused gives
// 3000 x 10000 = 30000000. The 32-bit subtraction stays right across a tick wrap.
uint64_t CScreenRecorder::RecordedTime() const
{
    if (m_hasAudio)
        return m_audioTime.load();
    const uint32_t recorded = RecordTick() - m_startTick.load() - m_totalPauseMs.load();
    return static_cast<uint64_t>(recorded) * kUnitsPerMs;
}

void CScreenRecorder::OnPicture(const platform::ScreenPicture& picture)
{
    // Serves the log line below; the writer ignores the timestamp it is passed and stamps samples
    // from the tick.
    const uint64_t timestamp = RecordedTime();
    {
        WBASELIB::WAutoLock guard(&m_lock);
        if (!m_paused && m_writer && picture.size == m_frameBytes)
        {
            m_writer->WriteStreamSample(kSampleVideo, timestamp, picture.bgra, picture.size);
            NoteWriterError(*m_writer);
        }
    }
    uint32_t elapsed = 0;
    uint32_t frames = 0;
    // 450 frames in 15000 ms are logged as 30 fps.
    if (g_frameCounter.Add(1, RecordTick(), elapsed, frames))
        RECORD_LOG("ScreenCapDataCallBack FrameRate: %u fps,TimeStamp = %" PRIu64 ".\n", frames * 1000 / elapsed,
                   timestamp);
}

// Answers S_OK even for null data, dropped audio or a failed write; a write error is kept in
// m_writeError and comes out of StopRecord.
HRESULT CScreenRecorder::WriteAudioData(const void* data, uint32_t length)
{
    if (!data)
        return S_OK;
    uint64_t audioTime = 0;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        if (!m_paused && m_writer && m_avgBytesPerSec)
        {
            // The length is widened to 64 bits before it is multiplied. At 176400 bytes per
            // second, 3528 bytes add 200000 units, or 20 ms. Audio that arrives during a pause
            // adds nothing, so the recorded time stands still.
            audioTime = m_audioTime.load() + static_cast<uint64_t>(length) * kUnitsPerSecond / m_avgBytesPerSec;
            m_audioTime = audioTime;
            m_writer->WriteStreamSample(kSampleAudio, audioTime, static_cast<const uint8_t*>(data), length);
            NoteWriterError(*m_writer);
        }
        else
            audioTime = m_audioTime.load();
    }
    uint32_t elapsed = 0;
    uint32_t bytes = 0;
    // Bits per millisecond equal kilobits per second: 2646000 bytes in 15000 ms are logged as 1411
    // kbps.
    if (g_audioCounter.Add(length, RecordTick(), elapsed, bytes))
        RECORD_LOG("WriteAudioData br[%u kbps] ts[%" PRIu64 "].\n", static_cast<uint32_t>(uint64_t{bytes} * 8 / elapsed),
                   audioTime);
    return S_OK;
}

HRESULT CScreenRecorder::PauseRecord(bool pause)
{
    // A repeated pause must not move the start tick, and a repeated resume must not add the same
    // pause twice.
    if (m_paused.load() == pause)
        return S_OK;
    m_paused = pause;
    const uint32_t now = RecordTick();
    if (pause)
        m_pauseStartTick = now;
    else
    {
        // A pause that starts at tick 4294967196 and ends at tick 400, after the wrap, adds 500
        // ms.
        const uint32_t start = m_pauseStartTick.load();
        // "Before now" in tick arithmetic that survives a wrap.
        if (static_cast<int32_t>(now - start) > 0)
            m_totalPauseMs += now - start;
        // The writer's pause total is atomic; the lock is for m_writer, which StopRecord may take
        // away at the same time.
        WBASELIB::WAutoLock guard(&m_lock);
        if (m_writer)
            m_writer->SetTotalPause(m_totalPauseMs.load());
    }
    RECORD_LOG("PauseRecord,Pause = %d,TotalPauseTime = %u.\n", pause ? 1 : 0, m_totalPauseMs.load());
    return S_OK;
}

HRESULT CScreenRecorder::StopRecord()
{
    // Makes both feeds drop their samples while the teardown runs. It stays true until the next
    // start or a resume.
    m_paused = true;
    std::unique_ptr<platform::IScreenCapture> capture;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        // Moving the pointer out under the lock means that only one of several concurrent stops
        // gets the capture, and the others find null. The writer below is taken in the same way.
        capture = std::move(m_capture);
    }
    // Joined outside the lock: the capture callback takes it.
    if (capture)
        capture->Stop();
    capture.reset();
    std::unique_ptr<CMp4Record> writer;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        // The close runs with the lock held, so a WriteAudioData call waits for it and then finds
        // no writer.
        writer = std::move(m_writer);
        // The close writes the last fragment and the index: on a full disk these fail too, and
        // the file keeps only its whole fragments.
        if (writer && writer->Close() != S_OK)
        {
            m_keptMs = writer->KeptMs();
            NoteWriterError(*writer);
            // A failed close must count as a failure even when the writer names no error, so EIO
            // stands in.
            if (m_writeError.load() == 0)
                m_writeError = EIO;
        }
    }
    // With nothing open, this repeats the result of the last recording, as m_writeError is reset
    // only by a start.
    return m_writeError.load() == 0 ? S_OK : E_FAIL;
}

// Called with m_lock held. Only the first error is kept, as later ones tend to follow from it.
// AVERROR(ENOSPC) is -28 on Linux and is stored as 28, while AVERROR_INVALIDDATA lies far below
// -4096 and becomes EIO.
void CScreenRecorder::NoteWriterError(const CMp4Record& writer)
{
    const int error = writer.WriteError();
    if (error == 0 || m_writeError.load() != 0)
        return;
    // FFmpeg's errors of the system are negated errnos; its own ones say no more than EIO.
    const int32_t code = error < 0 && -error < 4096 ? -error : EIO;
    m_writeError = code;
    RECORD_LOG("Screen recorder: a write of the recording failed (errno %d); nothing more is written.\n", code);
}

// Whole seconds, rounded down: 19999999 units give 1.
uint32_t CScreenRecorder::GetRecordTime()
{
    return static_cast<uint32_t>(RecordedTime() / kUnitsPerSecond);
}

} // namespace wrecordfile
