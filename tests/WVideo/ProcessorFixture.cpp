/*
 * Drives a video processor frame by frame from the test thread and collects what its raw-frame
 * callback delivers. Write moves the test clock and hands over a picture; Process and Encode then
 * wait for the processor's handled counters to rise. The callback stores the latest picture under
 * its own mutex, moves the clock again and passes the gate, where a test can hold the processing
 * thread. A test that uses the gate closes it before writing, waits for the arrival, and opens it
 * to go on.
 */
#include "ProcessorFixture.h"

#include <cstring>

namespace wvideo_test {

Video_Encoder_Param ProcParam(int frameRate, int rotation, int bitrate, int speed)
{
    Video_Encoder_Param p{};
    p.nEncoderID = 3;
    p.nEncoderMode = 1;
    p.nFrameRate = frameRate;
    p.nVBRQuality = 80;
    p.nBitRate = bitrate;
    p.nKeyFrameInterval = 300;
    p.nSpeedLevel = speed;
    p.nRotation = rotation;
    return p;
}

BitmapInfoHeader Header(int colorSpace, int w, int h)
{
    BitmapInfoHeader f{};
    TImage_MakeBitmapInfoHeader(colorSpace, w, h, &f);
    return f;
}

void Gate::Close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
    // Forgets an earlier arrival, so WaitForArrival reports only a thread held after this call.
    m_arrived = false;
}

void Gate::Open()
{
    std::lock_guard lock(m_mutex);
    m_closed = false;
    m_cv.notify_all();
}

void Gate::PassThrough()
{
    std::unique_lock lock(m_mutex);
    // An open gate is passed without recording an arrival.
    if (!m_closed)
        return;
    m_arrived = true;
    m_cv.notify_all();
    // Waiting releases the mutex, which lets Open get in to clear the flag.
    m_cv.wait(lock, [&] { return !m_closed; });
}

bool Gate::WaitForArrival()
{
    std::unique_lock lock(m_mutex);
    // The minute is only a limit for a stuck test, which then gets false. An arrival before this
    // call counts too, as the flag is checked first.
    return m_cv.wait_for(lock, std::chrono::minutes(1), [&] { return m_arrived; });
}

void ProcessorFixture::SetUp()
{
    VideoModuleFixture::SetUp();
    // Set before the processor exists, so every test starts from the same tick.
    SetTestTick(1000);
    m_proc = std::make_unique<WVideo::CVideoProcessor>(7, &m_sink, &EncodedSink::Callback, &TestTick);
    ASSERT_TRUE(m_proc->Start());
    m_proc->SetRawDataCallback(this, &OnRaw);
    m_proc->EnableEncode(true);
}

void ProcessorFixture::TearDown()
{
    // A test may end with the processing thread still held in OnRaw; it has to be let go before
    // Stop.
    m_gate.Open();
    if (m_proc)
        m_proc->Stop();
    m_proc.reset();
    VideoModuleFixture::TearDown();
}

bool ProcessorFixture::SetParam(const BitmapInfoHeader& input, const Video_Encoder_Param& param, bool vflip,
                                uint32_t profile, int32_t frameRate)
{
    return m_proc->SetParam(profile, input, frameRate, false, false, vflip, param);
}

void ProcessorFixture::Write(const std::vector<uint8_t>& pic)
{
    AdvanceTestTick(kTestStep);
    m_proc->WriteVideoSample(pic.data(), static_cast<uint32_t>(pic.size()));
}

void ProcessorFixture::Process(const std::vector<uint8_t>& pic)
{
    // Read before writing: the thread could finish the frame first, and a count taken afterwards
    // would never be exceeded.
    const uint64_t before = m_proc->FramesHandled();
    Write(pic);
    ASSERT_TRUE(WaitUntil([&] { return m_proc->FramesHandled() > before; }));
}

void ProcessorFixture::Encode(const std::vector<uint8_t>& pic)
{
    // Taken before Process for the same reason, since the encoder may be done by the time Process
    // returns.
    const uint64_t before = m_proc->EncoderFramesHandled();
    Process(pic);
    ASSERT_TRUE(WaitUntil([&] { return m_proc->EncoderFramesHandled() > before; }));
}

void ProcessorFixture::OnRaw(void* user, const BitmapInfoHeader* format, const uint8_t* data, uint32_t length)
{
    auto* self = static_cast<ProcessorFixture*>(user);
    {
        // The lock ends with this block, before the gate. Held any longer, it would block RawCount
        // and LastRaw while a test keeps the gate closed.
        std::lock_guard lock(self->m_rawMutex);
        self->m_raw.assign(data, data + length);
        self->m_rawFormat = *format;
        ++self->m_rawCount;
    }
    AdvanceTestTick(kTestStep);
    self->m_gate.PassThrough();
}

size_t ProcessorFixture::RawCount()
{
    std::lock_guard lock(m_rawMutex);
    return m_rawCount;
}

std::vector<uint8_t> ProcessorFixture::LastRaw()
{
    std::lock_guard lock(m_rawMutex);
    return m_raw;
}

BitmapInfoHeader ProcessorFixture::LastRawFormat()
{
    std::lock_guard lock(m_rawMutex);
    return m_rawFormat;
}

std::vector<uint8_t> FlipI420Rows(const std::vector<uint8_t>& pic, int w, int h)
{
    std::vector<uint8_t> out(pic.size());
    // Row r is taken from row ph - 1 - r of the same plane, so the planes never mix.
    auto flipPlane = [&](size_t offset, int pw, int ph) {
        for (int r = 0; r < ph; ++r)
            std::memcpy(&out[offset + static_cast<size_t>(r) * pw], &pic[offset + static_cast<size_t>(ph - 1 - r) * pw],
                        static_cast<size_t>(pw));
    };
    const size_t ySize = static_cast<size_t>(w) * h;
    flipPlane(0, w, h);
    // Needs even sizes, as chroma is halved without rounding. For 4x4 the luma takes 16 bytes, and
    // the 2x2 chroma planes start at 16 and 20.
    flipPlane(ySize, w / 2, h / 2);
    flipPlane(ySize + ySize / 4, w / 2, h / 2);
    return out;
}

} // namespace wvideo_test
