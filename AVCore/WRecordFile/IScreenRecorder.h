// The screen recorder component: records a rectangle of the screen, with the audio written
// to it, into an MP4 file.
#pragma once

#include "framework/IUnknown.h"

#include <cstdint>

// {15CCDE4A-9EBA-47EB-BA1B-F4FD5099C928}
inline constexpr IID IID_IScreenRecorder = {0x15CCDE4A, 0x9EBA, 0x47EB, {0xBA, 0x1B, 0xF4, 0xFD, 0x50, 0x99, 0xC9, 0x28}};
// {16FA842A-CE2E-42A5-B581-AC71B4DD65FE}
inline constexpr CLSID CLSID_ScreenRecorder = {0x16FA842A, 0xCE2E, 0x42A5, {0xB5, 0x81, 0xAC, 0x71, 0xB4, 0xDD, 0x65, 0xFE}};

// The fields from the reserved value to the audio bit rate, shared by both start forms.
struct ScreenRecordShortParam
{
    int32_t nReserved = 0;
    uint8_t bReserved = 0;
    void* hWnd = nullptr; // logged only
    int32_t nLeft = 0;
    int32_t nRight = 0; // the y of the capture rectangle
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nFrameRate = 0;
    int32_t nVideoBitrate = 0; // bit/s
    uint8_t bHasAudio = 0;
    int32_t nSampleRate = 0;
    int32_t nChannels = 0;
    int32_t nBitsPerSample = 0;
    int32_t nAudioBitrate = 0; // bit/s
};

struct ScreenRecordParam
{
    uint32_t dwSize = 72;
    uint8_t bHasVideo = 0;
    int32_t nReserved = 0;
    uint8_t bReserved = 0;
    void* hWnd = nullptr;
    int32_t nLeft = 0;
    int32_t nRight = 0;
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nFrameRate = 0;
    int32_t nVideoBitrate = 0;
    uint8_t bHasAudio = 0;
    int32_t nSampleRate = 0;
    int32_t nChannels = 0;
    int32_t nBitsPerSample = 0;
    int32_t nAudioBitrate = 0;
    int32_t nReserved2 = 0;
};
static_assert(sizeof(ScreenRecordParam) == 72);

class IScreenRecorder : public IUnknown
{
public:
    virtual HRESULT StartScreenRecord(const ScreenRecordShortParam* param, const wchar_t* fileName) = 0;
    virtual HRESULT PauseRecord(bool pause) = 0;
    virtual HRESULT StopRecord() = 0;
    // 16-bit PCM in the format given at the start.
    virtual HRESULT WriteAudioData(const void* data, uint32_t length) = 0;
    // Seconds recorded, pauses left out.
    virtual uint32_t GetRecordTime() = 0;
    virtual HRESULT StartRecord(const ScreenRecordParam* param, const wchar_t* fileName) = 0;
    // 0 while every write reached the recording's file; else the errno of the first that failed
    // (ENOSPC: the disk is full). From then on nothing more is written and the file cannot be
    // finished: the stop keeps what of it plays (GetKeptTime) or removes it. Also set by a start
    // whose file could not be made or begun, and kept after the stop until the next start.
    virtual int32_t GetWriteError() = 0;
    // After a stop with a write error: the milliseconds of recording kept in its file, which was
    // cut back to what plays; 0 when nothing was kept and the file is gone. Kept until the next
    // start.
    virtual uint32_t GetKeptTime() = 0;

protected:
    ~IScreenRecorder() = default;
};
