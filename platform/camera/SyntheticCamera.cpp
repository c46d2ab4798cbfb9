/*
 * Plays a camera by drawing a moving pattern whose top band carries the frame number, so that a
 * receiver can tell which frame it holds. Start launches a thread that waits on the clock for each
 * frame's time, draws the frame and hands it to the callback, until Stop sets the flag, wakes the
 * clock and joins. The readers sample the same bands and blocks that the renderer draws, so the
 * geometry must change on both sides together.
 */
#include "platform/camera/SyntheticCamera.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform {

namespace {

constexpr int kNumberBits = 16;
// Dark and light blocks stay inside the video range so that a limited-range 4:2:0 round trip
// keeps them apart.
constexpr uint8_t kDark = 16;
constexpr uint8_t kLight = 235;

int32_t BandHeight(int32_t height)
{
    return std::max<int32_t>(2, height / 6);
}

// A triangle wave: smooth everywhere, so the pattern compresses like a picture, not like noise.
uint8_t Wave(int64_t t)
{
    // Rises from 0 to 255, then falls back to 0, and repeats every 512 steps; the mask keeps
    // negative input in range as well.
    const int64_t v = t & 511;
    return static_cast<uint8_t>(v < 256 ? v : 511 - v);
}

// The bands of a marked frame, top down: the number, the tag, the stamp.
constexpr int kMarkedBands = 3;

// Reads band `band` (0 the number's) at the middle of its blocks.
template <typename Sample>
int32_t ReadBand(int32_t width, int32_t height, int band, Sample sample)
{
    if (width < kNumberBits || height < 2)
        return -1;
    // The middle row of the band, farthest from edges blurred by scaling or compression: at height
    // 720 a band is 120 rows, so band 1 is read at row 180. In a very low picture the later bands
    // fall outside and give -1.
    const int32_t row = band * BandHeight(height) + BandHeight(height) / 2;
    if (row >= height)
        return -1;
    int32_t number = 0;
    for (int bit = 0; bit < kNumberBits; ++bit) {
        // The centre of the block: at width 640 the blocks are 40 wide, so bit 0 is read at 20 and
        // bit 15 at 620.
        const int32_t x = (2 * bit + 1) * width / (2 * kNumberBits);
        const int value = sample(x, row);
        // Above 160 is a 1 and below 90 a 0; anything between fits neither block, and the whole
        // number is given up rather than guessed.
        if (value > 160)
            number |= 1 << (kNumberBits - 1 - bit);
        else if (value >= 90)
            return -1;
    }
    return number;
}

} // namespace

std::vector<CameraSize> DefaultSyntheticSizes()
{
    return {{1280, 720}, {960, 540}, {640, 480}, {352, 288}, {320, 240}, {192, 144}};
}

void RenderSyntheticFrame(uint8_t* bgra, int32_t width, int32_t height, int32_t stride, uint64_t number,
                          const SyntheticMarks* marks)
{
    const int32_t band = BandHeight(height);
    const int32_t bands = marks ? kMarkedBands : 1;
    const uint64_t codes[kMarkedBands] = {number, marks ? marks->tag : 0u, marks ? marks->stampMs : 0u};
    const int64_t n = static_cast<int64_t>(number);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = bgra + static_cast<size_t>(y) * static_cast<size_t>(stride);
        if (y < band * bands) {
            const uint64_t code = codes[std::min(y / band, bands - 1)];
            for (int32_t x = 0; x < width; ++x) {
                const int bit = static_cast<int>(static_cast<int64_t>(x) * kNumberBits / width);
                // The highest bit is leftmost, and only the low 16 bits are drawn: frame 65537
                // reads back as 1.
                const uint8_t v = ((code >> (kNumberBits - 1 - bit)) & 1) ? kLight : kDark;
                uint8_t* p = row + static_cast<size_t>(x) * 4;
                p[0] = p[1] = p[2] = v;
                p[3] = 255;
            }
            continue;
        }
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = row + static_cast<size_t>(x) * 4;
            // Each colour shifts by its own amount per frame, so that neighbouring frames differ
            // in the picture as well as in the number.
            p[0] = Wave(x + 4 * n);
            p[1] = Wave(y + 2 * n);
            p[2] = Wave((x + y) / 2 + 3 * n);
            p[3] = 255;
        }
    }
}

int32_t ReadSyntheticNumberFromLuma(const uint8_t* luma, int32_t width, int32_t height, int32_t stride)
{
    if (!luma)
        return -1;
    return ReadBand(width, height, 0, [&](int32_t x, int32_t y) { return luma[static_cast<size_t>(y) * stride + x]; });
}

// Grey blocks: the green byte stands for the block's brightness.
auto GreenOf(const uint8_t* bgra, int32_t stride)
{
    return [bgra, stride](int32_t x, int32_t y) { return bgra[static_cast<size_t>(y) * stride + x * 4 + 1]; };
}

int32_t ReadSyntheticNumberFromBgra(const uint8_t* bgra, int32_t width, int32_t height, int32_t stride)
{
    return bgra ? ReadBand(width, height, 0, GreenOf(bgra, stride)) : -1;
}

SyntheticCode ReadSyntheticCodeFromBgra(const uint8_t* bgra, int32_t width, int32_t height, int32_t stride)
{
    SyntheticCode code;
    if (!bgra)
        return code;
    const auto green = GreenOf(bgra, stride);
    code.number = ReadBand(width, height, 0, green);
    code.tag = ReadBand(width, height, 1, green);
    code.stampMs = ReadBand(width, height, 2, green);
    return code;
}

SyntheticCamera::SyntheticCamera(CameraInfo info, std::vector<CameraSize> sizes, std::shared_ptr<ICameraClock> clock,
                                 std::optional<uint16_t> tag)
    : m_info(std::move(info)), m_sizes(sizes.empty() ? DefaultSyntheticSizes() : std::move(sizes)),
      m_clock(clock ? std::move(clock) : SystemCameraClock()), m_tag(tag)
{
}

// Destroying a std::thread that is still joinable would end the program.
SyntheticCamera::~SyntheticCamera()
{
    Stop();
}

CameraInfo SyntheticCamera::DefaultInfo()
{
    return {"synthetic:0", "Synthetic Camera", "test pattern"};
}

CameraSize SyntheticCamera::StartedSize() const
{
    std::lock_guard lock(m_mutex);
    return m_started;
}

CameraError SyntheticCamera::Start(CameraSize size, int32_t frameRate, CameraFrameCallback onFrame)
{
    std::lock_guard lock(m_mutex);
    // Taken and cleared in one step, so a failure set beforehand answers one Start and the next
    // goes ahead.
    const CameraError failure = m_failNext.exchange(CameraError::None);
    if (failure != CameraError::None)
        return failure;
    // A joinable thread is the sign of a started camera; Stop clears it by joining.
    if (m_thread.joinable() || size.width <= 0 || size.height <= 0 || frameRate <= 0 || !onFrame)
        return CameraError::Failed;
    // Bounded so that a hostile request cannot make us hold gigabytes.
    if (static_cast<int64_t>(size.width) * size.height > 4096 * 4096)
        return CameraError::NoFormat;
    // Cleared before the thread exists, or a start after a Stop would see the old flag and end
    // without a frame.
    m_stop.store(false);
    m_started = size;
    m_running.store(true);
    m_thread = std::thread([this, size, frameRate, cb = std::move(onFrame)] { Run(size, frameRate, cb); });
    return CameraError::None;
}

// Holds m_mutex until the thread has ended, so Run takes no part in that lock, and the frame
// callback must not call anything here that does. A second Stop finds nothing to join and returns.
void SyntheticCamera::Stop()
{
    std::lock_guard lock(m_mutex);
    if (!m_thread.joinable())
        return;
    m_stop.store(true);
    m_clock->Wake();
    m_thread.join();
    m_running.store(false);
}

void SyntheticCamera::Run(CameraSize size, int32_t frameRate, CameraFrameCallback onFrame)
{
    const int32_t stride = size.width * 4;
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * static_cast<size_t>(size.height));
    const uint64_t start = m_clock->NowMs();
    for (uint64_t n = 0;; ++n) {
        // Each deadline is counted from the start, so rounding does not add up: at 30 frames a
        // second they fall at 0, 33, 66 and 100 ms. After a slow callback the overdue frames
        // follow at once; none is skipped.
        if (!m_clock->WaitUntil(start + n * 1000 / static_cast<uint64_t>(frameRate), m_stop))
            break;
        if (m_tag) {
            // The stamp keeps the low 16 bits of the clock and wraps every 65536 ms, so compare
            // stamps by 16-bit difference.
            const SyntheticMarks marks{*m_tag, static_cast<uint16_t>(m_clock->NowMs())};
            RenderSyntheticFrame(pixels.data(), size.width, size.height, stride, n, &marks);
        } else {
            RenderSyntheticFrame(pixels.data(), size.width, size.height, stride, n);
        }
        onFrame(CameraFrame{pixels.data(), size.width, size.height, stride, n});
        // Counted after the callback returns, so a frame still being handled is not included.
        m_delivered.fetch_add(1);
    }
}

} // namespace platform
