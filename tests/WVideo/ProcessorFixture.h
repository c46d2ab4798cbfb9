// A video processor on the test clock, with its encoded frames and raw pictures collected. The
// clock moves half a second before every written frame and in every raw-frame callback, so the
// pacing lets every frame through except the very first at the input and the first one the
// encoder thread sees; every wait is for a state, never for a time.
#pragma once

#include "EncodedSink.h"
#include "TestClock.h"
#include "VideoModuleFixture.h"
#include "WVideo/image/TImage.h"
#include "WVideo/proc/VideoProcessor.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace wvideo_test {

inline constexpr uint32_t kTestStep = 500;

Video_Encoder_Param ProcParam(int frameRate = 30, int rotation = 0, int bitrate = 1500000, int speed = 1);
BitmapInfoHeader Header(int colorSpace, int w, int h);
inline BitmapInfoHeader I420(int w, int h)
{
    return Header(kCsI420, w, h);
}

// Blocks the processing thread inside the raw-frame callback until opened.
class Gate
{
public:
    void Close();
    void Open();
    // Called by the blocked thread; returns once open.
    void PassThrough();
    // True once a thread is waiting in PassThrough.
    bool WaitForArrival();

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_closed = false;
    bool m_arrived = false;
};

class ProcessorFixture : public VideoModuleFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    bool SetParam(const BitmapInfoHeader& input, const Video_Encoder_Param& param, bool vflip = false,
                  uint32_t profile = 0, int32_t frameRate = 30);
    void Write(const std::vector<uint8_t>& pic);
    // The first frame after creation: refused by the input pacing.
    void Prime(const std::vector<uint8_t>& pic) { Write(pic); }
    // Waits until the processing thread is done with the frame.
    void Process(const std::vector<uint8_t>& pic);
    // ... and the encoder thread too.
    void Encode(const std::vector<uint8_t>& pic);

    size_t RawCount();
    std::vector<uint8_t> LastRaw();
    BitmapInfoHeader LastRawFormat();

    EncodedSink m_sink;
    std::unique_ptr<WVideo::CVideoProcessor> m_proc;
    Gate m_gate;

private:
    static void OnRaw(void* user, const BitmapInfoHeader* format, const uint8_t* data, uint32_t length);

    std::mutex m_rawMutex;
    size_t m_rawCount = 0;
    std::vector<uint8_t> m_raw;
    BitmapInfoHeader m_rawFormat{};
};

// The 4:2:0 picture turned as libyuv turns it would be compared against ffmpeg; these flip a
// planar picture's rows, for the expectations of the vertical-flip cases.
std::vector<uint8_t> FlipI420Rows(const std::vector<uint8_t>& pic, int w, int h);

} // namespace wvideo_test
