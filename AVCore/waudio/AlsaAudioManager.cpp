/*
 * Opens PortAudio streams for capture and playback and passes their blocks directly to the
 * caller's functions. The constructor starts the library and maps list indexes, which callers use,
 * to PortAudio's device indexes; if that fails the maps stay empty and starts are refused. The two
 * start methods record the target in their direction's Stream, and StartStream then picks a
 * format, opens and starts. PortAudio's thread reads that Stream while the stream is open.
 * StopStream undoes a start and also cleans up after a failed one.
 */
#include "waudio/AlsaAudioManager.h"

#include "waudio/AudioLibraryNoise.h"
#include "waudio/StreamFormatSearch.h"
#include "waudio/WAudioModule.h"
#include "wbase/WSysUtil.h"

#include "ffmpegcalls/FFmpegCalls.h"

#include <portaudio.h>

namespace waudio {

AlsaAudioManager::AlsaAudioManager()
{
    // What GetCapFormat reports until a capture stream has chosen its own format.
    InitPcmWaveFormat(&m_capFormat, 48000, 1);
    // Installed before Pa_Initialize so that messages from the device probing already reach the
    // log.
    RouteAudioLibraryMessagesToLog();
    // Probing the devices loads ALSA's a52 plugin, which opens libavcodec and closes it again:
    // unless the library is already held, that close unloads it and what it allocated is lost.
    ffmpegcalls::OpenNow(ffmpegcalls::FFmpegLibrary::Codec);
    const PaError err = Pa_Initialize();
    if (err != paNoError)
    {
        WAUDIO_LOG("AlsaAudioManager call Pa_Initialize failed,err[%s]\n", Pa_GetErrorText(err));
        // m_initialized stays false, which keeps the destructor from calling Pa_Terminate without
        // a successful Pa_Initialize.
        return;
    }
    m_initialized = true;
    // A negative count is an error code; the loop then does not run and both lists stay empty.
    const int count = Pa_GetDeviceCount();
    for (int i = 0; i < count; ++i)
    {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (!info)
            continue;
        // A device with both directions gets an entry in each list, whose indexes may differ.
        if (info->maxInputChannels > 0)
            m_capDevices.emplace(static_cast<int>(m_capDevices.size()), i);
        // The current size is the next free index, so each list runs from 0 without gaps. If
        // device 0 only plays, 1 does both and 2 only records, the capture list is 0 to 1 and 1 to
        // 2, and the play list is 0 to 0 and 1 to 1.
        if (info->maxOutputChannels > 0)
            m_playDevices.emplace(static_cast<int>(m_playDevices.size()), i);
    }
    // The one line that says why the meeting is silent; the probing's details went to the log
    // above it.
    if (m_capDevices.empty() && m_playDevices.empty())
        WAUDIO_LOG("AlsaAudioManager: no sound device found; is no sound server (PulseAudio or PipeWire) "
                   "running? The meeting runs without sound.\n");
}

AlsaAudioManager::~AlsaAudioManager()
{
    // Both streams are closed while PortAudio is still running; Pa_Terminate comes after them.
    StopPlayStream();
    StopCaptureStream();
    if (!m_initialized)
        return;
    const PaError err = Pa_Terminate();
    if (err != paNoError)
        WAUDIO_LOG("AlsaAudioManager call Pa_Terminate failed,err[%s]\n", Pa_GetErrorText(err));
}

int AlsaAudioManager::GetCapDevCount()
{
    return static_cast<int>(m_capDevices.size());
}

int AlsaAudioManager::GetPlayDevCount()
{
    return static_cast<int>(m_playDevices.size());
}

int AlsaAudioManager::GetCapDevName(int index, wchar_t* name, int length)
{
    return DeviceName(m_capDevices, index, name, length, "AlsaAudioManager not find capdev, idx[%u]\n");
}

int AlsaAudioManager::GetPlayDevName(int index, wchar_t* name, int length)
{
    return DeviceName(m_playDevices, index, name, length, "AlsaAudioManager not find playdev, idx[%u]\n");
}

// Returns 0 when the name was written and -1 otherwise. missing is a printf format that must take
// exactly one unsigned value, the index.
int AlsaAudioManager::DeviceName(const std::map<int, int>& map, int index, wchar_t* name, int length,
                                 const char* missing)
{
    const auto found = map.find(index);
    if (found == map.end())
    {
        WAUDIO_LOG(missing, static_cast<unsigned>(index));
        return -1;
    }
    const PaDeviceInfo* info = Pa_GetDeviceInfo(found->second);
    if (!name || length <= 0 || !info || !info->name)
        return -1;
    // Always terminated, however long the name.
    WBASELIB::UTF8ToWChar(info->name, name, static_cast<unsigned>(length - 1));
    name[length - 1] = 0;
    return 0;
}

bool AlsaAudioManager::GetCapFormat(WaveFormatEx* format)
{
    if (!format)
        return false;
    *format = m_capFormat;
    return true;
}

int AlsaAudioManager::DefaultIndex(const std::map<int, int>& map, int device)
{
    if (device == paNoDevice)
        return -1;
    // Searches by value, since callers need the list index and not PortAudio's. With a capture
    // list of 0 to 1 and 1 to 2, PortAudio's default device 2 gives 1.
    for (const auto& [index, paDevice] : map)
        if (paDevice == device)
            return index;
    return -1;
}

int AlsaAudioManager::GetDefaultCapDev()
{
    return m_initialized ? DefaultIndex(m_capDevices, Pa_GetDefaultInputDevice()) : -1;
}

int AlsaAudioManager::GetDefaultPlayDev()
{
    return m_initialized ? DefaultIndex(m_playDevices, Pa_GetDefaultOutputDevice()) : -1;
}

bool AlsaAudioManager::FormatSupported(const Stream& stream, int index, uint32_t rate, int channels)
{
    const auto found = stream.devices.find(index);
    if (found == stream.devices.end())
        return false;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(found->second);
    if (!info)
        return false;
    PaStreamParameters parameters{};
    parameters.device = found->second;
    parameters.channelCount = channels;
    parameters.sampleFormat = paInt16;
    parameters.suggestedLatency = stream.capture ? info->defaultLowInputLatency : info->defaultLowOutputLatency;
    parameters.hostApiSpecificStreamInfo = nullptr;
    // Exactly one direction is passed and the other is null, which asks about a one-way stream
    // just as StartStream opens it.
    return Pa_IsFormatSupported(stream.capture ? &parameters : nullptr, stream.capture ? nullptr : &parameters,
                                rate) == paFormatIsSupported;
}

bool AlsaAudioManager::StartCaptureStream(int index, WaveFormatEx* format, void* user, CaptureStreamFunction function)
{
    WAUDIO_LOG("Start to capture audio from dev = %d\n", index);
    // Checked before the Stream is touched, so an unknown index leaves the stored target as it
    // was.
    if (m_capDevices.find(index) == m_capDevices.end())
    {
        WAUDIO_LOG("AlsaAudioManager not find capdev, idx[%u]\n", static_cast<unsigned>(index));
        return false;
    }
    m_capture.user = user;
    m_capture.captureFunction = function;
    return StartStream(m_capture, index, format);
}

bool AlsaAudioManager::StartPlayStream(int index, WaveFormatEx* format, void* user, PlayStreamFunction function)
{
    WAUDIO_LOG("Start to play audio from dev = %d\n", index);
    if (m_playDevices.find(index) == m_playDevices.end())
    {
        WAUDIO_LOG("AlsaAudioManager not find playdev, idx[%u]\n", static_cast<unsigned>(index));
        return false;
    }
    m_play.user = user;
    m_play.playFunction = function;
    return StartStream(m_play, index, format);
}

bool AlsaAudioManager::StartStream(Stream& stream, int index, WaveFormatEx* format)
{
    StreamFormat found;
    if (!ChooseStreamFormat([&](uint32_t r, int c) { return FormatSupported(stream, index, r, c); }, found))
    {
        // Nothing has been opened yet, so only the target stored by the start method has to be
        // taken back.
        stream.user = nullptr;
        stream.captureFunction = nullptr;
        stream.playFunction = nullptr;
        return false;
    }
    const uint32_t rate = found.rate;
    const int channels = found.channels;

    WaveFormatEx chosen{};
    InitPcmWaveFormat(&chosen, rate, static_cast<uint16_t>(channels));
    // format is output only: the values passed in are not read, and the caller has to work with
    // the rate and channel count written here.
    if (format)
        *format = chosen;
    if (stream.capture)
        m_capFormat = chosen;
    // Set before the stream opens, because the callback computes its block size from it.
    stream.channels = channels;

    // FormatSupported refuses a device without info, so the pointer is used below without another
    // check.
    const PaDeviceInfo* info = Pa_GetDeviceInfo(stream.devices.at(index));
    PaStreamParameters parameters{};
    parameters.device = stream.devices.at(index);
    parameters.channelCount = channels;
    parameters.sampleFormat = paInt16;
    parameters.suggestedLatency = stream.capture ? info->defaultLowInputLatency : info->defaultLowOutputLatency;
    parameters.hostApiSpecificStreamInfo = nullptr;

    // Blocks are handed on as they come: no lock, no buffering in this layer.
    PaStreamCallback* callback = [](const void* input, void* output, unsigned long frames,
                                    const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user) -> int {
        auto* self = static_cast<Stream*>(user);
        if (!self)
            return paContinue;
        // The 2 is the size of a 16-bit sample: 480 frames of stereo make 480 * 2 * 2 = 1920
        // bytes.
        const auto bytes = static_cast<uint32_t>(frames * static_cast<unsigned long>(self->channels) * 2);
        if (self->capture && input && self->captureFunction)
            self->captureFunction(self->user, nullptr, input, bytes);
        else if (!self->capture && output && self->playFunction)
            self->playFunction(self->user, nullptr, output, bytes);
        // The callback does not end the stream itself; it runs until StopStream closes it.
        return paContinue;
    };

    PaStream* handle = nullptr;
    // A block is a hundredth of the rate, 480 frames at 48000 and 441 at 44100. The callback keeps
    // the address of stream, so it must be the member itself and not a copy.
    PaError err = Pa_OpenStream(&handle, stream.capture ? &parameters : nullptr, stream.capture ? nullptr : &parameters,
                                rate, rate / 100, paNoFlag, callback, &stream);
    if (err != paNoError)
    {
        WAUDIO_LOG("AlsaAudioManager call Pa_OpenStream failed,err[%s]\n", Pa_GetErrorText(err));
        // No handle has been stored at this point, so this only clears the target.
        StopStream(stream);
        return false;
    }
    // Stored before the start, so that StopStream can close the opened stream if starting fails.
    stream.handle = handle;
    err = Pa_StartStream(handle);
    if (err != paNoError)
    {
        WAUDIO_LOG("AlsaAudioManager call Pa_StartStream failed,err[%s]\n", Pa_GetErrorText(err));
        StopStream(stream);
        return false;
    }
    return true;
}

int AlsaAudioManager::StopCaptureStream()
{
    return StopStream(m_capture);
}

int AlsaAudioManager::StopPlayStream()
{
    return StopStream(m_play);
}

int AlsaAudioManager::StopStream(Stream& stream)
{
    // Closing a running stream stops it and waits for its thread.
    if (stream.handle)
        Pa_CloseStream(static_cast<PaStream*>(stream.handle));
    // Clearing the handle makes a repeated stop harmless, such as the destructor's after an
    // explicit one. The target is cleared only after the close, when the callback no longer reads
    // it.
    stream.handle = nullptr;
    stream.user = nullptr;
    stream.captureFunction = nullptr;
    stream.playFunction = nullptr;
    return 0;
}

} // namespace waudio
