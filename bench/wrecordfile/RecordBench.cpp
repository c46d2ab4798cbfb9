// Real-time factor of recording 1080p BGRA at 15 fps with 48 kHz stereo through the MP4 writer,
// against the ffmpeg command line encoding the same raw frames and audio with the same settings
// (libx264 crf 23, AAC, faststart) in the same run. Each iteration records kSeconds of media;
// "realtime_factor" is media seconds per wall second.
#include "WRecordFile/Mp4Record.h"
#include "WRecordFile/RecordStreamInfo.h"
#include "WRecordFile/RecordTick.h"
#include "wbase/WSysUtil.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kBenchWidth = 1920;
constexpr int kBenchHeight = 1080;
constexpr int kFps = 15;
constexpr int kSeconds = 4;
constexpr int kSampleRate = 48000;
constexpr int kAudioBitrate = 64000;
// Samples per channel: 48000 / 50 = 960.
constexpr uint32_t kAudioChunkSamples = kSampleRate / 50; // 20 ms
// One second of pictures, reused in a cycle. Each takes 1920 * 1080 * 4 = 8,294,400 bytes, so the
// set holds about 124 MB; raising the count costs memory accordingly.
constexpr int kDistinctFrames = 15;

// Media clock in milliseconds, handed to the recorder in place of the real one. The benchmark
// advances it itself, so four seconds of media can be written as fast as the encoder allows.
std::atomic<uint32_t> g_benchTick{0};
uint32_t BenchTick()
{
    return g_benchTick.load();
}

// A screen-like picture that scrolls: gradients with text-sized blocks.
const std::vector<std::vector<uint8_t>>& Frames()
{
    // Built on the first call and kept for the process, so both benchmarks feed identical
    // pictures. They call this before their timed loops, which keeps the generation out of the
    // results.
    static const auto frames = [] {
        std::vector<std::vector<uint8_t>> out(kDistinctFrames);
        for (int f = 0; f < kDistinctFrames; ++f)
        {
            auto& bgra = out[f];
            bgra.resize(static_cast<size_t>(kBenchWidth) * kBenchHeight * 4);
            for (int y = 0; y < kBenchHeight; ++y)
                for (int x = 0; x < kBenchWidth; ++x)
                {
                    uint8_t* p = &bgra[(static_cast<size_t>(y) * kBenchWidth + x) * 4];
                    // Each frame shows the pattern 8 rows further on: row 0 of frame 1 equals row
                    // 8 of frame 0.
                    const int sy = y + f * 8;
                    // Cells are 6 by 12 pixels with a 5 by 9 block, leaving a blank column and
                    // three blank rows. The modulus darkens about 3 cells in 11: in the top row,
                    // cell 0 gives 0 and is dark, cell 1 gives 7 and is not, cell 5 gives 35 % 11
                    // = 2 and is dark.
                    const bool glyph = ((x / 6) * 7 + (sy / 12) * 13) % 11 < 3 && (sy % 12) < 9 && (x % 6) < 5;
                    // Bytes are in B, G, R, A order. The gradients stay within a byte: blue ends
                    // at 239 and green at 249.
                    p[0] = glyph ? 20 : static_cast<uint8_t>(200 + x * 40 / kBenchWidth);
                    p[1] = glyph ? 20 : static_cast<uint8_t>(210 + sy % 40);
                    p[2] = glyph ? 20 : 230;
                    p[3] = 255;
                }
        }
        return out;
    }();
    return frames;
}

const std::vector<int16_t>& Audio()
{
    static const auto pcm = [] {
        // Interleaved stereo: 48000 * 4 * 2 = 384,000 values, exactly what the recording loop
        // consumes.
        std::vector<int16_t> out(static_cast<size_t>(kSampleRate) * kSeconds * 2);
        for (size_t i = 0; i < out.size() / 2; ++i)
        {
            const double t = static_cast<double>(i) / kSampleRate;
            // Two tones whose amplitudes add up to at most 12,000, well inside the 16-bit range,
            // so nothing clips. Both channels carry the same value.
            const auto v = static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * t) +
                                                4000 * std::sin(2 * std::numbers::pi * 1250 * t));
            out[2 * i] = v;
            out[2 * i + 1] = v;
        }
        return out;
    }();
    return pcm;
}

std::string OutFile(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

// wallSeconds is the sum over all iterations. Three iterations make 12 media seconds; if they took
// 6 s, the factor is 2 and each media second cost 500 ms.
void ReportRealtime(benchmark::State& state, double wallSeconds)
{
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(kSeconds) * static_cast<double>(state.iterations()) / wallSeconds);
    state.counters["ms_per_media_second"] =
        benchmark::Counter(wallSeconds * 1000.0 / (kSeconds * static_cast<double>(state.iterations())));
}

void BM_Mp4Record1080p15(benchmark::State& state)
{
    wrecordfile::SetTickSourceForTesting(&BenchTick);
    const auto& frames = Frames();
    const auto& pcm = Audio();
    wrecordfile::RecordStreamInfo info{};
    info.bHasVideo = 1;
    info.wVideoWidth = kBenchWidth;
    info.wVideoHeight = kBenchHeight;
    info.wVideoFrameRate = kFps;
    info.wVideoBitCount = 32;
    info.bHasAudio = 1;
    info.dwAudioBitrate = kAudioBitrate;
    InitPcmWaveFormat(&info.audioFormat, kSampleRate, 2);
    const std::string file = OutFile("kes-record-bench.mp4");
    const std::wstring name = WBASELIB::Utf8ToWide(file.c_str());
    double wall = 0;
    for (auto _ : state)
    {
        // Timing runs from constructing the writer until Close has returned, so the work of
        // finishing the file is included, as it is for ffmpeg.
        const auto start = std::chrono::steady_clock::now();
        wrecordfile::CMp4Record writer;
        writer.SetOutputFileName(name.c_str());
        if (writer.OpenRaw(&info, nullptr, nullptr) != 0)
        {
            state.SkipWithError("OpenRaw failed");
            break;
        }
        uint64_t frame = 0;
        const uint32_t chunks = kSeconds * 50;
        for (uint32_t c = 0; c < chunks; ++c)
        {
            // Two values per sample: chunk 1 starts at value 1920, and chunk 199 ends at 384,000,
            // the end of the buffer. The size passed below is in bytes, 960 * 4 = 3840.
            const auto* chunk = reinterpret_cast<const uint8_t*>(pcm.data() + static_cast<size_t>(c) * kAudioChunkSamples * 2);
            writer.WriteStreamSample(wrecordfile::kSampleAudio, 0, chunk, kAudioChunkSamples * 4);
            // Writes each frame that is due at this chunk's time, frame / 15 s <= c * 20 ms, in
            // integers to avoid rounding. Frame 1 (66.7 ms) goes out at c = 4, as 1000 <= 1200.
            // The last chunk, c = 199, reaches frame 59, so 60 frames are written, the same number
            // ffmpeg gets.
            while (frame * 1000 <= static_cast<uint64_t>(c) * 20 * kFps)
            {
                const auto& picture = frames[frame % kDistinctFrames];
                writer.WriteStreamSample(wrecordfile::kSampleVideo, 0, picture.data(),
                                         static_cast<uint32_t>(picture.size()));
                ++frame;
            }
            // Advanced after the samples are handed over, so the audio and video of one chunk see
            // the same tick.
            g_benchTick.fetch_add(20);
        }
        writer.Close();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ReportRealtime(state, wall);
    // Every iteration writes to the same name, so this is the size of the last recording.
    state.counters["file_kbytes"] = benchmark::Counter(static_cast<double>(std::filesystem::file_size(file)) / 1024);
    std::filesystem::remove(file);
    // The tick source is global to the recorder and this clock no longer moves, so it must not
    // stay installed.
    wrecordfile::SetTickSourceForTesting(nullptr);
}
BENCHMARK(BM_Mp4Record1080p15)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same frames through a pipe and the same audio from a file, encoded by the ffmpeg command
// line with the writer's settings.
void BM_FfmpegCommandLine1080p15(benchmark::State& state)
{
    const auto& frames = Frames();
    const auto& pcm = Audio();
    // Standard input carries the video, so the audio has to come from a file. It is written once,
    // outside the timed loop.
    const std::string audioFile = OutFile("kes-record-bench.s16");
    std::ofstream(audioFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
    const std::string file = OutFile("kes-record-bench-ffmpeg.mp4");
    // Raw video and PCM have no header, so size, rate and format are spelled out before each
    // input. -nostdin keeps ffmpeg from reading frame bytes as key commands, and -y lets later
    // iterations overwrite the file.
    const std::string command = "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt bgra -s " +
                                std::to_string(kBenchWidth) + "x" + std::to_string(kBenchHeight) + " -r " +
                                std::to_string(kFps) + " -i pipe:0 -f s16le -ar " + std::to_string(kSampleRate) +
                                " -ac 2 -i " + audioFile + " -c:v libx264 -crf 23 -g " + std::to_string(kFps * 5) +
                                " -pix_fmt yuv420p -c:a aac -b:a " + std::to_string(kAudioBitrate) +
                                " -movflags faststart " + file;
    double wall = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        FILE* pipe = popen(command.c_str(), "w");
        if (!pipe)
        {
            state.SkipWithError("ffmpeg did not start");
            break;
        }
        for (int frame = 0; frame < kSeconds * kFps; ++frame)
        {
            const auto& picture = frames[frame % kDistinctFrames];
            // Blocks while the pipe is full, so the encoder sets the pace.
            fwrite(picture.data(), 1, picture.size(), pipe);
        }
        // Ends the input and waits for ffmpeg to exit, so the time taken below covers the rest of
        // the encoding and the faststart pass.
        if (pclose(pipe) != 0)
        {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ReportRealtime(state, wall);
    // ffmpeg may have failed before creating its output, and file_size would throw on a missing
    // file.
    if (std::filesystem::exists(file))
        state.counters["file_kbytes"] = benchmark::Counter(static_cast<double>(std::filesystem::file_size(file)) / 1024);
    std::filesystem::remove(file);
    std::filesystem::remove(audioFile);
}
BENCHMARK(BM_FfmpegCommandLine1080p15)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
