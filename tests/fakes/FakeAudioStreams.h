// A stream layer without sound hardware: devices and the formats they take are set by the
// test, and a test clock delivers and takes 10 ms blocks. Every AdvanceMs hands each open
// capture stream its blocks (from the capture source) and asks each open play stream to fill
// its blocks (kept as what was played), on the caller's thread, in time order.
#pragma once

#include "waudio/AudioManagerBase.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace fakes {

struct FakeSoundDevice
{
    std::string name;
    int inputChannels = 0;  // above 0: the device is in the capture list
    int outputChannels = 0; // above 0: the device is in the play list
    // The (rate, channels) pairs the device takes.
    std::vector<std::pair<uint32_t, int>> formats;
};

class FakeAudioStreams : public waudio::CAudioManagerBase
{
public:
    // Fills frames × channels interleaved samples of the capture stream's next block; the
    // first argument is the block's first frame counted from the stream's start.
    using CaptureSource = std::function<void(uint64_t firstFrame, int16_t* samples, uint32_t frames, int channels)>;

    // Devices are numbered in the order given; each list numbers its own from 0.
    explicit FakeAudioStreams(std::vector<FakeSoundDevice> devices, int defaultInput = -1, int defaultOutput = -1);
    ~FakeAudioStreams() override;

    void SetCaptureSource(CaptureSource source);
    // Moves the test clock; every 10 ms boundary crossed delivers one block on each open stream.
    void AdvanceMs(uint32_t ms);
    // Everything the play stream was given to play, interleaved in its format.
    std::vector<int16_t> Played();
    // Format questions asked of the devices: a refused start that asked none did not touch them.
    int FormatQueries();
    bool CaptureOpen();
    bool PlayOpen();

    int GetCapDevCount() override;
    int GetCapDevName(int index, wchar_t* name, int length) override;
    int GetPlayDevCount() override;
    int GetPlayDevName(int index, wchar_t* name, int length) override;
    bool GetCapFormat(WaveFormatEx* format) override;
    int GetDefaultCapDev() override;
    int GetDefaultPlayDev() override;
    bool StartCaptureStream(int index, WaveFormatEx* format, void* user, waudio::CaptureStreamFunction function) override;
    bool StartPlayStream(int index, WaveFormatEx* format, void* user, waudio::PlayStreamFunction function) override;
    int StopCaptureStream() override;
    int StopPlayStream() override;

private:
    struct Stream
    {
        bool open = false;
        WaveFormatEx format{};
        void* user = nullptr;
        waudio::CaptureStreamFunction captureFunction = nullptr;
        waudio::PlayStreamFunction playFunction = nullptr;
        uint64_t framesDone = 0;
    };

    bool Open(bool capture, int index, WaveFormatEx* format, Stream& stream);
    const FakeSoundDevice* Device(bool capture, int index) const;
    int Name(bool capture, int index, wchar_t* name, int length) const;

    std::vector<FakeSoundDevice> m_devices;
    std::vector<int> m_capList;
    std::vector<int> m_playList;
    int m_defaultInput;
    int m_defaultOutput;
    // Guards everything below; never held while a stream function runs.
    std::mutex m_mutex;
    CaptureSource m_source;
    Stream m_capture;
    Stream m_play;
    WaveFormatEx m_capFormat{};
    std::vector<int16_t> m_played;
    uint64_t m_nowMs = 0;
    int m_formatQueries = 0;
};

} // namespace fakes
