// Helpers of the video tests: files, ffprobe's view of a stream, frame splitting with
// libavformat, synthetic pictures and PSNR.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wvideo_test {

std::vector<uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<uint8_t>& data);

// The coded frames of a media file, one packet each, in file order.
std::vector<std::vector<uint8_t>> SplitFrames(const std::string& path);

// What ffprobe reads of the first video stream of a file: its fields ("codec_name",
// "profile", "width", "height", "coded_width", "coded_height", "nb_read_frames") and how many
// of its frames are key frames.
struct ProbeResult
{
    std::string Field(const std::string& name) const;
    std::string text;
    int keyFrames = 0;
};
// Probes all files at once (ffprobe takes about half a second to start).
std::vector<ProbeResult> ProbeAll(const std::vector<std::string>& paths);

// Planar 4:2:0 picture (I420 order) with moving, smooth content; chroma rounded up.
std::vector<uint8_t> MakeI420(int width, int height, int frame);
// Packed picture of bpp bytes per pixel with smooth content.
std::vector<uint8_t> MakePacked(int width, int height, int bytesPerPixel, int seed);

double Psnr(const uint8_t* a, const uint8_t* b, size_t n);
inline double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    return a.size() == b.size() ? Psnr(a.data(), b.data(), a.size()) : 0.0;
}

} // namespace wvideo_test
