/*
 * Lists the sound server's devices and runs one capture and one play stream on them. The
 * constructor fills both name lists, and an index passed in later is a position in them. Starting
 * a stream checks that index, fixes the format, turns the index into the server's name and hands
 * the platform layer a callback that passes each block on to the caller's function. The stream
 * objects are owned here, and releasing one is what stops it.
 */
#include "waudio/PulseAudioManager.h"

#include "platform/audio/ISoundServer.h"
#include "platform/audio/SoundStreams.h"
#include "waudio/StreamFormatSearch.h"
#include "waudio/WAudioModule.h"
#include "wbase/WSysUtil.h"

namespace waudio {

namespace {

// The server takes every candidate format and converts it to the device's.
bool AnyFormat(uint32_t, int)
{
    // ChooseStreamFormat therefore accepts its first candidate, 48000 Hz stereo, and never reaches
    // the others.
    return true;
}

std::vector<std::string> ServerList(platform::ISoundServer& server, platform::SoundSide side, bool* answered)
{
    std::vector<std::string> list{PulseAudioManager::kDefaultDevice};
    std::vector<platform::SoundDevice> devices;
    if (!server.ListDevices(side, devices))
    {
        *answered = false;
        // Entry 0 is dropped as well: it must not be offered when no server stands behind it.
        return {};
    }
    for (const platform::SoundDevice& device : devices)
        // A monitor repeats what a sink plays: it is no microphone.
        if (!device.monitor && device.name != PulseAudioManager::kDefaultDevice)
            list.push_back(device.name);
    return list;
}

uint32_t BlockBytes(const WaveFormatEx& format)
{
    // The bytes of 10 ms. At 48000 Hz with 4-byte frames that is 480 * 4 = 1920.
    return format.nSamplesPerSec / 100 * format.nBlockAlign;
}

} // namespace

PulseAudioManager::PulseAudioManager(platform::ISoundServer& server)
{
    // What GetCapFormat reports until the first capture start replaces it with the chosen format.
    InitPcmWaveFormat(&m_capFormat, 48000, 1);
    // ServerList only ever clears this flag, so it has to be set before the first list is read.
    m_answered = true;
    m_playDevices = ServerList(server, platform::SoundSide::Output, &m_answered);
    m_capDevices = ServerList(server, platform::SoundSide::Input, &m_answered);
    // One failed list empties both, so the two never describe different states of the server.
    if (!m_answered)
    {
        m_playDevices.clear();
        m_capDevices.clear();
    }
}

PulseAudioManager::~PulseAudioManager()
{
    // The callbacks hold the caller's user pointer, so that object has to live until both streams
    // have ended.
    StopPlayStream();
    StopCaptureStream();
}

int PulseAudioManager::GetCapDevCount()
{
    return static_cast<int>(m_capDevices.size());
}

int PulseAudioManager::GetPlayDevCount()
{
    return static_cast<int>(m_playDevices.size());
}

int PulseAudioManager::GetCapDevName(int index, wchar_t* name, int length)
{
    return DeviceName(m_capDevices, index, name, length, "AlsaAudioManager not find capdev, idx[%u]\n");
}

int PulseAudioManager::GetPlayDevName(int index, wchar_t* name, int length)
{
    return DeviceName(m_playDevices, index, name, length, "AlsaAudioManager not find playdev, idx[%u]\n");
}

int PulseAudioManager::DeviceName(const std::vector<std::string>& list, int index, wchar_t* name, int length,
                                  const char* missing)
{
    // Checked before the buffer, so a wrong index is logged even when no buffer is given. The
    // message is a format string that takes the index.
    if (index < 0 || index >= static_cast<int>(list.size()))
    {
        WAUDIO_LOG(missing, static_cast<unsigned>(index));
        return -1;
    }
    if (!name || length <= 0)
        return -1;
    // Always terminated, however long the name.
    WBASELIB::UTF8ToWChar(list[static_cast<size_t>(index)].c_str(), name, static_cast<unsigned>(length - 1));
    name[length - 1] = 0;
    return 0;
}

std::string PulseAudioManager::ServerDevice(const std::vector<std::string>& list, int index)
{
    // The index is not checked here; PrepareStart has to have accepted it first.
    return index == 0 ? std::string() : list[static_cast<size_t>(index)];
}

bool PulseAudioManager::GetCapFormat(WaveFormatEx* format)
{
    // The format of the latest capture start, kept after the stream has stopped.
    if (!format)
        return false;
    *format = m_capFormat;
    return true;
}

int PulseAudioManager::GetDefaultCapDev()
{
    // The default is entry 0 by construction, so only an empty list has none.
    return m_capDevices.empty() ? -1 : 0;
}

int PulseAudioManager::GetDefaultPlayDev()
{
    return m_playDevices.empty() ? -1 : 0;
}

bool PulseAudioManager::PrepareStart(const std::vector<std::string>& list, int index, const char* missing,
                                     WaveFormatEx* format, WaveFormatEx& chosen)
{
    if (index < 0 || index >= static_cast<int>(list.size()))
    {
        WAUDIO_LOG(missing, static_cast<unsigned>(index));
        return false;
    }
    StreamFormat found;
    if (!ChooseStreamFormat(&AnyFormat, found))
        return false;
    InitPcmWaveFormat(&chosen, found.rate, static_cast<uint16_t>(found.channels));
    // Filled in before the stream exists, so the caller's format has changed even if the start
    // fails afterwards.
    if (format)
        *format = chosen;
    return true;
}

bool PulseAudioManager::StartCaptureStream(int index, WaveFormatEx* format, void* user, CaptureStreamFunction function)
{
    WAUDIO_LOG("Start to capture audio from dev = %d\n", index);
    WaveFormatEx chosen{};
    if (!PrepareStart(m_capDevices, index, "AlsaAudioManager not find capdev, idx[%u]\n", format, chosen))
        return false;
    // Stored before the stream starts, so it is already right when the first block is handed over.
    m_capFormat = chosen;
    std::string problem;
    // An earlier stream still held in m_capture is released only once this call has returned the
    // new one. The callback copies user and function, so it does not depend on this manager
    // object; its second argument is always null.
    m_capture = platform::StartPulseCapture(
        ServerDevice(m_capDevices, index), {chosen.nSamplesPerSec, static_cast<uint8_t>(chosen.nChannels)},
        BlockBytes(chosen),
        [user, function](const uint8_t* data, uint32_t bytes) { function(user, nullptr, data, bytes); }, &problem);
    if (!m_capture)
        WAUDIO_LOG("PulseAudioManager: the capture stream did not start: %s\n", problem.c_str());
    return m_capture != nullptr;
}

bool PulseAudioManager::StartPlayStream(int index, WaveFormatEx* format, void* user, PlayStreamFunction function)
{
    WAUDIO_LOG("Start to play audio from dev = %d\n", index);
    WaveFormatEx chosen{};
    if (!PrepareStart(m_playDevices, index, "AlsaAudioManager not find playdev, idx[%u]\n", format, chosen))
        return false;
    std::string problem;
    // Works as the capture start does, except that the callback fills the block instead of reading
    // it.
    m_play = platform::StartPulsePlayback(
        ServerDevice(m_playDevices, index), {chosen.nSamplesPerSec, static_cast<uint8_t>(chosen.nChannels)},
        BlockBytes(chosen), [user, function](uint8_t* data, uint32_t bytes) { function(user, nullptr, data, bytes); },
        &problem);
    if (!m_play)
        WAUDIO_LOG("PulseAudioManager: the play stream did not start: %s\n", problem.c_str());
    return m_play != nullptr;
}

int PulseAudioManager::StopCaptureStream()
{
    // The stream's end waits until no block is being handed over.
    m_capture.reset();
    return 0;
}

int PulseAudioManager::StopPlayStream()
{
    // Does nothing without an open stream, so the destructor may call it after an explicit stop.
    m_play.reset();
    return 0;
}

uint64_t PulseAudioManager::PlayUnderflows() const
{
    return m_play ? m_play->Underflows() : 0;
}

uint32_t PulseAudioManager::PlayTargetMs() const
{
    return m_play ? m_play->TargetMs() : 0;
}

} // namespace waudio
