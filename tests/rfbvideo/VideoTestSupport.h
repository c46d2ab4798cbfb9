// What every Video rectangle test needs: the video codec layer loaded and encoding 8
// registered (once per process), the encoder's parameters put back after each test, the
// millisecond clock moved without waiting, and the payloads of Video rectangles read off the
// wire.
#pragma once

#include "rfbvideo/RfbVideo.h"
#include "rfbvideo/VideoParameters.h"

#include "../support/ClockShift.h"
#include "WVideo/WVideo.h"
#include "WVncMP/rfb/LogWriter.h"
#include "wbase/WClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace rfbvideo_test {

inline void EnsureVideoReady()
{
    static const bool ready = [] {
        WVideo_Initialize(1, nullptr, nullptr);
        rfb::RegisterVideoEncoding();
        return true;
    }();
    (void)ready;
}

// Puts the four parameters back to their defaults when a test ends.
class ParameterReset
{
public:
    ParameterReset() { Reset(); }
    ~ParameterReset() { Reset(); }
    ParameterReset(const ParameterReset&) = delete;
    ParameterReset& operator=(const ParameterReset&) = delete;

private:
    static void Reset()
    {
        rfb::VideoParameters::codecID.setParam(3);
        rfb::VideoParameters::qualityLevel.setParam(35);
        rfb::VideoParameters::forceKeyFrame.setParam(false);
        rfb::VideoParameters::frameRate.setParam(16);
    }
};

// Moves the millisecond clock forward for one scope.
using ClockShift = kes_test::ClockShift;

// One Video rectangle as it travelled: header fields, header byte and frame.
struct VideoRect
{
    int x, y, w, h;
    uint8_t header;
    std::vector<uint8_t> frame;
};

// The Video rectangles of a stream of whole FramebufferUpdate messages (other rectangles
// must not occur in them).
inline std::vector<VideoRect> VideoRectsOf(const std::vector<uint8_t>& bytes)
{
    std::vector<VideoRect> rects;
    size_t o = 0;
    const auto u16 = [&](size_t at) { return static_cast<int>((bytes.at(at) << 8) | bytes.at(at + 1)); };
    const auto u32 = [&](size_t at) {
        return (static_cast<uint32_t>(u16(at)) << 16) | static_cast<uint32_t>(u16(at + 2));
    };
    while (o + 4 <= bytes.size()) {
        EXPECT_EQ(bytes[o], 0) << "not a FramebufferUpdate at " << o;
        if (bytes[o] != 0)
            break;
        const int count = u16(o + 2);
        o += 4;
        for (int i = 0; i < count; ++i) {
            VideoRect r{u16(o), u16(o + 2), u16(o + 4), u16(o + 6), 0, {}};
            EXPECT_EQ(u32(o + 8), 8u) << "rectangle " << i << " is not a Video rectangle";
            const uint32_t length = u32(o + 12);
            o += 16;
            if (length > 0) {
                r.header = bytes.at(o);
                r.frame.assign(bytes.begin() + static_cast<long>(o) + 1,
                               bytes.begin() + static_cast<long>(o + length));
            }
            o += length;
            rects.push_back(std::move(r));
        }
    }
    return rects;
}

} // namespace rfbvideo_test
