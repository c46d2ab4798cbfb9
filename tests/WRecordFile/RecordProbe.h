// What the command-line peers read of a recording: ffprobe's view of the container, streams
// and packets, ffmpeg's decode, SSIM and PSNR against the picture recorded, and astats of the
// audio. Each runs ffprobe or ffmpeg once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace record_test {

struct ProbedStream
{
    std::string codecType; // "video", "audio"
    std::string codecName; // "h264", "aac"
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int channels = 0;
};

struct ProbedFile
{
    bool ok = false;
    std::string formatName; // ffprobe's demuxer list, "mov,mp4,m4a,3gp,3g2,mj2" for MP4
    std::string majorBrand;
    double duration = 0;
    std::vector<ProbedStream> streams;
    std::string text; // the whole answer, for failure messages
};
ProbedFile Probe(const std::string& path);

// A time field ("pts_time", "dts_time"; seconds) of the packets of the first stream of a type
// ("v", "a"), in file order.
std::vector<double> PacketTimes(const std::string& path, const std::string& type, const std::string& field);

// The top-level boxes in the order ffprobe's trace meets them ("ftyp", "moov", "mdat" ...).
std::vector<std::string> TopLevelBoxes(const std::string& path);

// The messages of ffmpeg decoding every frame with -xerror; empty when all decoded.
std::string DecodeErrors(const std::string& path);

// Mean SSIM and PSNR of the decoded video against a BGRA picture of the given size, scaled to
// the recorded size.
struct Similarity
{
    double ssim = 0;
    double psnr = 0;
};
Similarity CompareWithPicture(const std::string& path, const std::string& bgraFile, int width, int height,
                              int recordedWidth, int recordedHeight);

// astats of the first audio stream: the first channel's zero-crossing rate and the overall RMS.
struct AudioLevels
{
    double frequency = 0; // Hz, from the zero-crossing rate
    double rmsDb = -1000;
    bool ok = false;
};
AudioLevels MeasureAudio(const std::string& path, int sampleRate);

// Pictures and sounds with known content.
// Smooth gradients with a few flat blocks: compresses well, so quality floors are meaningful.
std::vector<uint8_t> MakeBgraPicture(int width, int height);
// Interleaved 16-bit stereo samples of a sine, starting at sample index first.
std::vector<int16_t> MakeSine(double frequency, double amplitude, int sampleRate, int channels, uint64_t first,
                              uint32_t samples);
void WriteBytes(const std::string& path, const void* data, size_t size);
bool StrictlyRising(const std::vector<double>& times);

} // namespace record_test
