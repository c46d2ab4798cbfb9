// The audio manager: one capture and one play stream of its stream layer (the pure virtual
// slots, which a subclass supplies), the conversions between the devices', the echo
// canceller's and the application's formats, echo cancellation with the played audio as
// reference, the energies of what is captured and played, the manager's own mutes, the system
// volume, and a probe file played in place of the meeting audio while the echo delay is
// measured. The stream layer picks each stream's format itself and hands every block to the
// function it was started with, on its own threads; both take the manager lock.
#pragma once

#include "waudio/IAECProcessor.h"
#include "waudio/IVolumeControl.h"
#include "waudiofilter/conversion/WaveFormat.h"
#include "wbase/WLock.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace waudio {

// (user value, reserved (null), captured bytes, byte count).
using CaptureStreamFunction = void (*)(void* user, void* reserved, const void* data, uint32_t bytes);
// (user value, reserved (null), buffer to fill, byte count); what is left in the buffer plays.
using PlayStreamFunction = void (*)(void* user, void* reserved, void* buffer, uint32_t bytes);

class CAudioManagerBase;

// Kinds of block handed to the capture function.
constexpr int kCaptureProcessed = 0; // application format, after echo cancellation
constexpr int kCaptureRaw = 1;       // the capture device's format, as captured
// (user value, kind, data, bytes).
using ManagerCaptureFunction = void (*)(void* user, int kind, const void* data, uint32_t bytes);
// (user value, manager, buffer, bytes): fills the buffer with application-format audio.
using ManagerPlayFunction = void (*)(void* user, CAudioManagerBase* manager, void* buffer, uint32_t bytes);
// (user value, state, delay): state 0 failure, 1 success (delay in ms), 2 end of the probe file.
using ManagerDelayFunction = int (*)(void* user, int state, int delay);

// Parameter ids the manager takes (4-byte values).
enum AudioManagerParam : int
{
    AUDIO_PARAM_AEC = 4097,
    AUDIO_PARAM_ANS = 4098,
    AUDIO_PARAM_VAD = 4099,
    AUDIO_PARAM_AGC = 4100,
    AUDIO_PARAM_RESERVED = 4103,
    AUDIO_PARAM_CAP_VOLUME = 4106,
    AUDIO_PARAM_PLAY_VOLUME = 4107,
    AUDIO_PARAM_CAP_MUTE = 4108,
    AUDIO_PARAM_PLAY_MUTE = 4109,
    AUDIO_PARAM_CAP_INPUT_TYPE = 4114,
};

class CAudioManagerBase
{
public:
    CAudioManagerBase();
    // A subclass stops its streams in its own destructor, before the manager's state goes.
    virtual ~CAudioManagerBase();
    CAudioManagerBase(const CAudioManagerBase&) = delete;
    CAudioManagerBase& operator=(const CAudioManagerBase&) = delete;

    virtual int GetCapDevCount() = 0;
    // The device's name as wide characters, at most length of them with the terminator; 0, or
    // -1 for an index that is not in the list.
    virtual int GetCapDevName(int index, wchar_t* name, int length) = 0;
    virtual int GetPlayDevCount() = 0;
    virtual int GetPlayDevName(int index, wchar_t* name, int length) = 0;
    // The format of the open (or last opened) capture stream; false for a null pointer.
    virtual bool GetCapFormat(WaveFormatEx* format) = 0;
    // The list index of the system's default device; -1 when there is none.
    virtual int GetDefaultCapDev() = 0;
    virtual int GetDefaultPlayDev() = 0;
    // format is written, not read: on success it holds the format the stream was opened with.
    virtual bool StartCaptureStream(int index, WaveFormatEx* format, void* user, CaptureStreamFunction function) = 0;
    virtual bool StartPlayStream(int index, WaveFormatEx* format, void* user, PlayStreamFunction function) = 0;
    // Closes the stream (if any) and forgets its function; 0.
    virtual int StopCaptureStream() = 0;
    virtual int StopPlayStream() = 0;

    // A device's name as text, for the system volume to find the same device; empty for an
    // index not in the list. Characters beyond ASCII become '?'.
    std::string StreamDeviceName(bool capture, int index);

    // Creates the volume control and (when absent) the echo canceller for this application
    // format; true.
    bool Init(const WaveFormatEx& format);
    bool StartCapture(int index, void* user, ManagerCaptureFunction function);
    void StopCapture();
    bool StartPlay(int index, void* user, ManagerPlayFunction function);
    void StopPlay();
    // Only 4-byte values; see AudioManagerParam.
    bool SetParam(int type, const int* value, uint32_t size);
    bool GetParam(int type, int* value, uint32_t size);
    // Plays the named file in place of the meeting audio until it ends or StopDelayDetect;
    // ignored while a probe is playing. A name of 256 bytes or more keeps the previous name.
    void StartDelayDetect(const char* fileName, int nameLength, void* user, ManagerDelayFunction function);
    void StopDelayDetect();
    void SetEchoDelayTime(int ms);
    int GetCapEnergy();
    int GetPlayEnergy();

protected:
    // The system volume over the platform's sound server; tests put in their own.
    virtual std::unique_ptr<IVolumeControl> CreateVolumeControl();
    // The echo canceller Init makes when there is none.
    virtual std::unique_ptr<IAECProcessor> CreateEchoCanceller();

private:
    static void CaptureEntry(void* user, void* reserved, const void* data, uint32_t bytes);
    static void PlayEntry(void* user, void* reserved, void* buffer, uint32_t bytes);
    static int DelayEntry(void* user, int state, int delay);
    void OnCapture(const uint8_t* data, uint32_t bytes);
    void OnPlay(uint8_t* buffer, uint32_t bytes);
    // Converts, cancels echo and measures a captured block; returns the bytes of the processed
    // block copied into m_capOut for the capture function, 0 when none goes out.
    uint32_t ProcessCaptureLocked(const uint8_t* data, uint32_t bytes);
    // Fills bytes of the working buffer from the probe file; answers the bytes obtained.
    uint32_t ReadProbe(uint8_t* work, uint32_t bytes);
    void PutReference(const uint8_t* data, uint32_t bytes);

    WBASELIB::WLock m_lock;
    std::unique_ptr<IVolumeControl> m_volume;
    WaveFormatEx m_appFormat{};
    WaveFormatEx m_aecFormat{};
    WaveFormatEx m_playFormat{};
    WaveFormatEx m_capFormatDev{};
    std::unique_ptr<IAECProcessor> m_aec;
    // The converters, energy filters and probe file (ManagerProcessing.h).
    struct Processing;
    std::unique_ptr<Processing> m_p;
    int m_capIndex = -1;
    int m_playIndex = -1;
    void* m_capUser = nullptr;
    ManagerCaptureFunction m_capFunction = nullptr;
    void* m_playUser = nullptr;
    ManagerPlayFunction m_playFunction = nullptr;
    bool m_playing = false;
    bool m_capturing = false;
    bool m_capMute = false;
    bool m_playMute = false;
    std::vector<uint8_t> m_playScratch;
    std::vector<uint8_t> m_processed;
    // Set at each capture start: the converter's first output is padded at the front (below).
    bool m_capFirstBlock = false;
    std::vector<uint8_t> m_capAligned;
    std::vector<uint8_t> m_capOut; // capture thread only
    void* m_delayUser = nullptr;
    ManagerDelayFunction m_delayFunction = nullptr;
    bool m_probePlaying = false;
};

} // namespace waudio
