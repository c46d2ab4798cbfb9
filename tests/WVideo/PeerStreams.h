// Streams made by the ffmpeg command line (libx264, libx265, libvpx) for the decoder tests,
// each with the pictures ffmpeg itself decodes from it. Made once per process, on first use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wvideo_test {

struct PeerStream
{
    std::string path;                          // empty when ffmpeg could not make it
    std::vector<std::vector<uint8_t>> frames;  // coded frames, one packet each
    std::vector<std::vector<uint8_t>> pictures; // ffmpeg's decoded I420 pictures (8-bit only)
    int width = 0;
    int height = 0;
};

// Names: "h264", "hevc", "vp8", "vp9" (176x144, 4:2:0, no reordering); "h264_small"
// (160x120); "h264_gray" (4:0:0, which FFmpeg presents as 4:2:0); "h264_444", "h264_10bit",
// "hevc_gray", "vp9_444" (layouts not delivered); one key frame each, without pictures:
// "h264_huge" (4096x2304), "h264_360p", "hevc_360p", "vp8_360p", "vp9_360p" (640x360).
const PeerStream& GetPeerStream(const std::string& name);

} // namespace wvideo_test
