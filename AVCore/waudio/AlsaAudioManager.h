// The stream layer over PortAudio (on Linux through ALSA, whose "pulse" and "default" devices
// lead to the sound server). The device lists are read once, at construction. Streams prefer
// 48000 Hz stereo and otherwise take the first channel count (2, 1) and rate (48000, 16000,
// 44100) the device supports, in 10 ms blocks.
#pragma once

#include "waudio/AudioManagerBase.h"

#include <map>

namespace waudio {

class AlsaAudioManager : public CAudioManagerBase
{
public:
    AlsaAudioManager();
    ~AlsaAudioManager() override;

    int GetCapDevCount() override;
    int GetCapDevName(int index, wchar_t* name, int length) override;
    int GetPlayDevCount() override;
    int GetPlayDevName(int index, wchar_t* name, int length) override;
    bool GetCapFormat(WaveFormatEx* format) override;
    int GetDefaultCapDev() override;
    int GetDefaultPlayDev() override;
    bool StartCaptureStream(int index, WaveFormatEx* format, void* user, CaptureStreamFunction function) override;
    bool StartPlayStream(int index, WaveFormatEx* format, void* user, PlayStreamFunction function) override;
    int StopCaptureStream() override;
    int StopPlayStream() override;

private:
    // One direction: its device list, its open stream and where its blocks go. The function
    // is stored before the stream opens and cleared after it is closed (which waits for the
    // stream's thread), so the stream's thread reads it without a lock.
    struct Stream
    {
        bool capture;
        std::map<int, int>& devices; // list index -> PortAudio device index
        void* handle = nullptr;
        void* user = nullptr;
        CaptureStreamFunction captureFunction = nullptr;
        PlayStreamFunction playFunction = nullptr;
        int channels = 0;
    };

    bool StartStream(Stream& stream, int index, WaveFormatEx* format);
    int StopStream(Stream& stream);
    bool FormatSupported(const Stream& stream, int index, uint32_t rate, int channels);
    static int DeviceName(const std::map<int, int>& map, int index, wchar_t* name, int length, const char* missing);
    static int DefaultIndex(const std::map<int, int>& map, int device);

    bool m_initialized = false;
    std::map<int, int> m_capDevices;
    std::map<int, int> m_playDevices;
    Stream m_capture{true, m_capDevices};
    Stream m_play{false, m_playDevices};
    WaveFormatEx m_capFormat{};
};

} // namespace waudio
