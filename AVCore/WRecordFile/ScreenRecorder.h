// The screen recorder component ("ScreenRecorder"): captures a rectangle of the main screen at a
// frame rate, takes the PCM audio written to it, and writes both through the MP4 writer; keeps
// the pause accounting and answers how long the recording runs.
//
// Threads: the owner's thread calls the interface; the capture thread hands pictures and the
// owner's audio thread writes audio. The recorder lock serialises pictures, audio and the
// writer's close; StopRecord stops and joins the capture before it takes the lock, since the
// capture callback takes it.
#pragma once

#include "WRecordFile/IScreenRecorder.h"
#include "WRecordFile/Mp4Record.h"
#include "WRecordFile/RecordStreamInfo.h"
#include "framework/FrameUnknown.h"
#include "platform/x11/ScreenCapture.h"
#include "wbase/WLock.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace wrecordfile {

// Starts the capture of a rectangle at a frame rate; null when it cannot.
using CaptureStarter = std::unique_ptr<platform::IScreenCapture> (*)(const platform::ScreenRect& rect,
                                                                     int32_t framesPerSecond,
                                                                     platform::ScreenPictureCallback callback);
// The X11 capture of the display named by DISPLAY.
std::unique_ptr<platform::IScreenCapture> StartX11Capture(const platform::ScreenRect& rect, int32_t framesPerSecond,
                                                          platform::ScreenPictureCallback callback);
// The capture every recorder started from now on uses; null restores the X11 capture.
void SetCaptureStarterForTesting(CaptureStarter starter);

class CScreenRecorder final : public IScreenRecorder, public IStreamCallback, public FRAMEWORKSDK::CFrameUnknown
{
public:
    // Null for a null out pointer or without a framework object (E_FAIL).
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IUnknown* framework, HRESULT* hr);

    // The stream description a recording with these parameters hands the writer.
    static RecordStreamInfo StreamInfoOf(const ScreenRecordParam& param);

    // IUnknown, through the owner.
    HRESULT QueryInterface(REFIID iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    // IScreenRecorder
    HRESULT StartScreenRecord(const ScreenRecordShortParam* param, const wchar_t* fileName) override;
    HRESULT PauseRecord(bool pause) override;
    HRESULT StopRecord() override;
    HRESULT WriteAudioData(const void* data, uint32_t length) override;
    uint32_t GetRecordTime() override;
    HRESULT StartRecord(const ScreenRecordParam* param, const wchar_t* fileName) override;
    int32_t GetWriteError() override { return m_writeError.load(); }
    uint32_t GetKeptTime() override { return m_keptMs.load(); }

    // IStreamCallback: never called by the writer.
    HRESULT OnStreamEvent(uint32_t, uint64_t) override { return S_OK; }

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;

private:
    CScreenRecorder(IUnknown* outer, IUnknown* framework);
    ~CScreenRecorder() override;
    void OnFrameExit() override;

    void OnPicture(const platform::ScreenPicture& picture);
    // 100 ns units: the audio written when the recording has audio, else the time recorded.
    uint64_t RecordedTime() const;
    // Under m_lock: takes the writer's first write error.
    void NoteWriterError(const CMp4Record& writer);

    WBASELIB::WLock m_lock; // the writer and the capture object
    ScreenRecordParam m_param{};
    RecordStreamInfo m_info{};
    std::unique_ptr<CMp4Record> m_writer;
    std::unique_ptr<platform::IScreenCapture> m_capture;
    std::atomic<bool> m_hasAudio{false};
    uint32_t m_avgBytesPerSec = 0;
    uint32_t m_frameBytes = 0; // width x height x 4

    std::atomic<uint64_t> m_audioTime{0}; // 100 ns units
    std::atomic<uint32_t> m_startTick{0};
    std::atomic<uint32_t> m_pauseStartTick{0};
    std::atomic<uint32_t> m_totalPauseMs{0};
    std::atomic<bool> m_paused{false};
    std::atomic<int32_t> m_writeError{0}; // an errno
    std::atomic<uint32_t> m_keptMs{0};
};

} // namespace wrecordfile
