/*
 * Simulates capture and play streams over a list of made-up devices, with time that moves only
 * when AdvanceMs is called. The constructor sorts the devices into two index lists, and the name,
 * default and start calls all work through those lists. Starting a stream picks a format the
 * device accepts and stores the callback, which AdvanceMs then calls once per 10 ms step. Stream
 * state, clock and recorded output share one mutex, which AdvanceMs releases around callbacks so
 * that they can start or stop streams themselves.
 */
#include "FakeAudioStreams.h"

#include "waudio/StreamFormatSearch.h"

#include <algorithm>

namespace fakes {

FakeAudioStreams::FakeAudioStreams(std::vector<FakeSoundDevice> devices, int defaultInput, int defaultOutput)
    : m_devices(std::move(devices)), m_defaultInput(defaultInput), m_defaultOutput(defaultOutput)
{
    // The lists hold positions in m_devices. With device 0 output-only and device 1 doing both,
    // m_capList is {1} and m_playList is {0, 1}, so capture index 0 means device 1.
    for (size_t i = 0; i < m_devices.size(); ++i)
    {
        if (m_devices[i].inputChannels > 0)
            m_capList.push_back(static_cast<int>(i));
        if (m_devices[i].outputChannels > 0)
            m_playList.push_back(static_cast<int>(i));
    }
    // This is what GetCapFormat reports until a capture stream has started.
    InitPcmWaveFormat(&m_capFormat, 48000, 1);
}

FakeAudioStreams::~FakeAudioStreams() = default;

void FakeAudioStreams::SetCaptureSource(CaptureSource source)
{
    std::lock_guard lock(m_mutex);
    m_source = std::move(source);
}

void FakeAudioStreams::AdvanceMs(uint32_t ms)
{
    uint64_t target;
    {
        std::lock_guard lock(m_mutex);
        target = m_nowMs + ms;
    }
    for (;;)
    {
        // One 10 ms step: capture first, then play, each with the lock let go for the call.
        Stream capture;
        Stream play;
        CaptureSource source;
        {
            std::lock_guard lock(m_mutex);
            // Finds the next multiple of 10 ms. From 25 with ms 10 the target is 35: one step runs
            // at 30, then 40 lies past the target and the clock rests at 35, so part steps add up
            // over calls.
            if ((m_nowMs / 10 + 1) * 10 > target)
            {
                m_nowMs = target;
                return;
            }
            m_nowMs = (m_nowMs / 10 + 1) * 10;
            // The step works on copies, so a capture callback that stops the play stream still
            // sees the play callback run once more in this step.
            capture = m_capture;
            play = m_play;
            source = m_source;
        }
        if (capture.open && capture.captureFunction)
        {
            // Ten milliseconds of frames: 48000 Hz gives 480, which in stereo is 960 samples or
            // 1920 bytes.
            const uint32_t frames = capture.format.nSamplesPerSec / 100;
            std::vector<int16_t> block(static_cast<size_t>(frames) * capture.format.nChannels, 0);
            // Without a source the block stays zeroed, so the callback receives silence.
            if (source)
                source(capture.framesDone, block.data(), frames, capture.format.nChannels);
            capture.captureFunction(capture.user, nullptr, block.data(),
                                    static_cast<uint32_t>(block.size() * sizeof(int16_t)));
        }
        if (play.open && play.playFunction)
        {
            const uint32_t frames = play.format.nSamplesPerSec / 100;
            std::vector<int16_t> block(static_cast<size_t>(frames) * play.format.nChannels, 0);
            play.playFunction(play.user, nullptr, block.data(), static_cast<uint32_t>(block.size() * sizeof(int16_t)));
            // Locked only after the callback has returned; the mutex is not recursive, and a
            // callback that stops its stream would otherwise deadlock.
            std::lock_guard lock(m_mutex);
            m_played.insert(m_played.end(), block.begin(), block.end());
        }
        std::lock_guard lock(m_mutex);
        // The live stream is checked again because a callback may have closed it. One opened
        // during this step, where none was open before, has had no block yet and stays at frame 0.
        if (m_capture.open && capture.open)
            m_capture.framesDone += capture.format.nSamplesPerSec / 100;
        if (m_play.open && play.open)
            m_play.framesDone += play.format.nSamplesPerSec / 100;
    }
}

std::vector<int16_t> FakeAudioStreams::Played()
{
    // Returns a copy. Starting or stopping a play stream does not clear the record, so it spans
    // all of them.
    std::lock_guard lock(m_mutex);
    return m_played;
}

int FakeAudioStreams::FormatQueries()
{
    std::lock_guard lock(m_mutex);
    return m_formatQueries;
}

bool FakeAudioStreams::CaptureOpen()
{
    std::lock_guard lock(m_mutex);
    return m_capture.open;
}

bool FakeAudioStreams::PlayOpen()
{
    std::lock_guard lock(m_mutex);
    return m_play.open;
}

int FakeAudioStreams::GetCapDevCount()
{
    // No lock is needed, as the device lists do not change after construction.
    return static_cast<int>(m_capList.size());
}

int FakeAudioStreams::GetPlayDevCount()
{
    return static_cast<int>(m_playList.size());
}

// Turns a list index into a device, or null when out of range. The pointer stays valid because
// m_devices is not altered after construction.
const FakeSoundDevice* FakeAudioStreams::Device(bool capture, int index) const
{
    const std::vector<int>& list = capture ? m_capList : m_playList;
    if (index < 0 || static_cast<size_t>(index) >= list.size())
        return nullptr;
    return &m_devices[static_cast<size_t>(list[static_cast<size_t>(index)])];
}

int FakeAudioStreams::Name(bool capture, int index, wchar_t* name, int length) const
{
    const FakeSoundDevice* device = Device(capture, index);
    if (!device || !name || length <= 0)
        return -1;
    // One place is kept for the terminator: length 4 turns "Speaker" into "Spe", and still returns
    // 0.
    const size_t n = std::min(device->name.size(), static_cast<size_t>(length - 1));
    // Each byte becomes one wide character; the cast keeps bytes above 127 from turning negative
    // where char is signed.
    for (size_t i = 0; i < n; ++i)
        name[i] = static_cast<unsigned char>(device->name[i]);
    name[n] = 0;
    return 0;
}

int FakeAudioStreams::GetCapDevName(int index, wchar_t* name, int length)
{
    return Name(true, index, name, length);
}

int FakeAudioStreams::GetPlayDevName(int index, wchar_t* name, int length)
{
    return Name(false, index, name, length);
}

bool FakeAudioStreams::GetCapFormat(WaveFormatEx* format)
{
    if (!format)
        return false;
    // Stopping capture leaves m_capFormat alone, so the last started format is still reported
    // afterwards.
    std::lock_guard lock(m_mutex);
    *format = m_capFormat;
    return true;
}

int FakeAudioStreams::GetDefaultCapDev()
{
    // m_defaultInput is a device number, but callers need a list index: device 2 in the list {0,
    // 2} gives 1. A device missing from the list gives -1.
    const auto at = std::find(m_capList.begin(), m_capList.end(), m_defaultInput);
    return at == m_capList.end() ? -1 : static_cast<int>(at - m_capList.begin());
}

int FakeAudioStreams::GetDefaultPlayDev()
{
    const auto at = std::find(m_playList.begin(), m_playList.end(), m_defaultOutput);
    return at == m_playList.end() ? -1 : static_cast<int>(at - m_playList.begin());
}

// The caller must hold m_mutex, since the format query count changes here.
bool FakeAudioStreams::Open(bool capture, int index, WaveFormatEx* format, Stream& stream)
{
    // A bad index is refused before any format is asked about, so the query count stays put.
    const FakeSoundDevice* device = Device(capture, index);
    if (!device)
        return false;
    waudio::StreamFormat chosen;
    const bool found = waudio::ChooseStreamFormat(
        [&](uint32_t rate, int channels) {
            ++m_formatQueries;
            return std::find(device->formats.begin(), device->formats.end(), std::make_pair(rate, channels)) !=
                   device->formats.end();
        },
        chosen);
    if (!found)
        return false;
    InitPcmWaveFormat(&stream.format, chosen.rate, static_cast<uint16_t>(chosen.channels));
    // format is output only: the caller's values are not read, and null is accepted.
    if (format)
        *format = stream.format;
    stream.open = true;
    stream.framesDone = 0;
    return true;
}

bool FakeAudioStreams::StartCaptureStream(int index, WaveFormatEx* format, void* user,
                                          waudio::CaptureStreamFunction function)
{
    std::lock_guard lock(m_mutex);
    // Built aside so that a refused start leaves a running stream untouched. A successful one
    // replaces it and counts frames from 0 again.
    Stream next;
    next.user = user;
    next.captureFunction = function;
    if (!Open(true, index, format, next))
        return false;
    m_capture = next;
    m_capFormat = next.format;
    return true;
}

bool FakeAudioStreams::StartPlayStream(int index, WaveFormatEx* format, void* user, waudio::PlayStreamFunction function)
{
    std::lock_guard lock(m_mutex);
    Stream next;
    next.user = user;
    next.playFunction = function;
    if (!Open(false, index, format, next))
        return false;
    m_play = next;
    return true;
}

int FakeAudioStreams::StopCaptureStream()
{
    std::lock_guard lock(m_mutex);
    // Clears the callback and user pointer too, but does not wait for a callback that AdvanceMs is
    // already running from its copy.
    m_capture = Stream{};
    return 0;
}

int FakeAudioStreams::StopPlayStream()
{
    std::lock_guard lock(m_mutex);
    m_play = Stream{};
    return 0;
}

} // namespace fakes
