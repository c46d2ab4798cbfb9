// The stream layer over the sound server itself (platform/audio/SoundStreams.h), the one the
// program uses whenever a server answers: a late block is played late and a busy machine costs
// at most a short gap, where the way through PortAudio and ALSA's sound-server plug-in made a
// new server stream at every late block (the plug-in answers the recovery from an underrun by
// making its server stream again) and lost what was buffered.
//
// The device lists are read once, at construction: entry 0 of each is "pulse", the server's
// default device (followed when the default changes), then the server's own devices by name,
// monitors left out of the capture list. Streams are 48000 Hz stereo, in 10 ms blocks; the
// server converts to and from its devices' formats.
#pragma once

#include "waudio/AudioManagerBase.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
class ISoundServer;
class ISoundCapture;
class ISoundPlayback;
} // namespace platform

namespace waudio {

class PulseAudioManager : public CAudioManagerBase
{
public:
    // The name of entry 0 of both lists, the one ALSA's plug-in device to the server had.
    static constexpr const char* kDefaultDevice = "pulse";

    // Reads the device lists from the server given.
    explicit PulseAudioManager(platform::ISoundServer& server);
    ~PulseAudioManager() override;

    // Whether the server answered when the lists were read; without it both lists are empty.
    bool ServerAnswered() const { return m_answered; }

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

    // Times the server ran out of the open play stream's audio; 0 without one.
    uint64_t PlayUnderflows() const;
    // How much the server is asked to hold of the open play stream, in ms; 0 without one.
    uint32_t PlayTargetMs() const;

private:
    static int DeviceName(const std::vector<std::string>& list, int index, wchar_t* name, int length,
                          const char* missing);
    // Checks the index (logging `missing` when it is not in the list) and chooses the stream's
    // format, written to `format` when given.
    static bool PrepareStart(const std::vector<std::string>& list, int index, const char* missing,
                             WaveFormatEx* format, WaveFormatEx& chosen);
    // The server's name of a list entry: empty for the default.
    static std::string ServerDevice(const std::vector<std::string>& list, int index);

    bool m_answered = false;
    std::vector<std::string> m_capDevices;
    std::vector<std::string> m_playDevices;
    WaveFormatEx m_capFormat{};
    std::unique_ptr<platform::ISoundCapture> m_capture;
    std::unique_ptr<platform::ISoundPlayback> m_play;
};

} // namespace waudio
