/*
 * Runs ffprobe and ffmpeg as shell commands and turns the text they print into plain values the
 * recorder's tests can compare. Each probe builds a command with its paths quoted, hands it to one
 * time-limited runner and picks the answer out of the output by markers. Nothing is kept between
 * calls, so probes can run in any order once the recording is closed. The remaining functions make
 * a picture and a sine that can be computed again exactly, and check that a list of times rises.
 */
#include "RecordProbe.h"

#include "Command.h"

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

namespace record_test {

using kes_test::ShellQuote;

namespace {

// Every peer run is bounded: one that hangs fails its check with the command named, instead of
// the test program running on silently until the test runner ends it. A peer run takes seconds
// even on a loaded machine.
constexpr int kPeerSeconds = 120;

kes_test::CommandResult Run(const std::string& command)
{
    return kes_test::RunWithin(command, kPeerSeconds);
}

// The value after "key=" on the line, from ffprobe's default "key=value" sections.
std::string ValueOf(const std::string& line, const std::string& key)
{
    // Searching only at position 0 keeps "TAG:duration=" from matching "duration". An absent key
    // and an empty value both give an empty string, and callers skip both.
    if (line.rfind(key + "=", 0) != 0)
        return {};
    return line.substr(key.size() + 1);
}

double ParseAfter(const std::string& text, const std::string& marker, bool last)
{
    // strtod skips blanks and stops at the first character that is not part of a number, so
    // "All:0.98 (17.1)" gives 0.98. A missing marker gives NAN, which fails every greater-than
    // check.
    const size_t at = last ? text.rfind(marker) : text.find(marker);
    if (at == std::string::npos)
        return NAN;
    return std::strtod(text.c_str() + at + marker.size(), nullptr);
}

} // namespace

ProbedFile Probe(const std::string& path)
{
    ProbedFile file;
    const auto result = Run("ffprobe -v error -show_format -show_streams " + ShellQuote(path) + " 2>&1");
    file.text = result.output;
    file.ok = result.exitCode == 0;
    std::istringstream lines(result.output);
    std::string line;
    // Points into file.streams, which may reallocate as it grows. It is taken anew at each
    // [STREAM] and dropped at [/STREAM], so an old address is not used.
    ProbedStream* stream = nullptr;
    while (std::getline(lines, line))
    {
        // While a stream section is open its lines stop here, so a stream's own duration cannot
        // replace the container's, which is read outside those sections.
        if (line == "[STREAM]")
            stream = &file.streams.emplace_back();
        else if (line == "[/STREAM]")
            stream = nullptr;
        else if (stream)
        {
            if (auto v = ValueOf(line, "codec_type"); !v.empty())
                stream->codecType = v;
            else if (auto v = ValueOf(line, "codec_name"); !v.empty())
                stream->codecName = v;
            else if (auto v = ValueOf(line, "width"); !v.empty())
                stream->width = std::stoi(v);
            else if (auto v = ValueOf(line, "height"); !v.empty())
                stream->height = std::stoi(v);
            else if (auto v = ValueOf(line, "sample_rate"); !v.empty())
                stream->sampleRate = std::stoi(v);
            else if (auto v = ValueOf(line, "channels"); !v.empty())
                stream->channels = std::stoi(v);
        }
        else if (auto v = ValueOf(line, "format_name"); !v.empty())
            file.formatName = v;
        else if (auto v = ValueOf(line, "TAG:major_brand"); !v.empty())
            file.majorBrand = v;
        else if (auto v = ValueOf(line, "duration"); !v.empty() && v != "N/A")
            file.duration = std::stod(v);
    }
    return file;
}

std::vector<double> PacketTimes(const std::string& path, const std::string& type, const std::string& field)
{
    // csv=p=0 leaves the bare value on each line. Error text is not merged into the output,
    // because stod throws on a line that does not start with a number.
    const auto result = Run("ffprobe -v error -select_streams " + type + ":0 -show_entries packet=" + field +
                            " -of csv=p=0 " + ShellQuote(path));
    std::vector<double> times;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty())
            times.push_back(std::stod(line));
    return times;
}

std::vector<std::string> TopLevelBoxes(const std::string& path)
{
    // The trace goes to stderr, hence the redirection before grep; boxes nested in others name a
    // different parent and are filtered out.
    const auto result = Run("ffprobe -v trace " + ShellQuote(path) + " 2>&1 | grep \"parent:'root'\"");
    std::vector<std::string> boxes;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line))
    {
        // The marker is 6 characters long and the four-character type follows it: "type:'moov'"
        // gives "moov".
        const size_t at = line.find("type:'");
        if (at != std::string::npos)
            boxes.push_back(line.substr(at + 6, 4));
    }
    return boxes;
}

std::string DecodeErrors(const std::string& path)
{
    const auto result = Run("ffmpeg -nostdin -v error -xerror -i " + ShellQuote(path) + " -f null - 2>&1");
    // A failure without any message must not look like the empty string that means success.
    if (result.exitCode != 0 && result.output.empty())
        return "ffmpeg exited with " + std::to_string(result.exitCode);
    return result.output;
}

Similarity CompareWithPicture(const std::string& path, const std::string& bgraFile, int width, int height,
                              int recordedWidth, int recordedHeight)
{
    // Raw pixels carry no header, so format and size have to stand before the second -i. The
    // recording is input 0, the picture input 1.
    const std::string inputs = "ffmpeg -nostdin -v info -i " + ShellQuote(path) + " -f rawvideo -pix_fmt bgra -s " +
                               std::to_string(width) + "x" + std::to_string(height) + " -i " + ShellQuote(bgraFile);
    // Both filters need inputs of equal size and pixel format, so the picture is scaled to the
    // recorded size and both sides become yuv420p. The filter name is appended by each run.
    const std::string reference = "[1:v]scale=" + std::to_string(recordedWidth) + ":" +
                                  std::to_string(recordedHeight) + ":flags=bilinear,format=yuv420p[ref];" +
                                  "[0:v]format=yuv420p[rec];[rec][ref]";
    Similarity similarity;
    const auto ssim = Run(inputs + " -lavfi " + ShellQuote(reference + "ssim") + " -f null - 2>&1");
    similarity.ssim = ParseAfter(ssim.output, "All:", true);
    const auto psnr = Run(inputs + " -lavfi " + ShellQuote(reference + "psnr") + " -f null - 2>&1");
    similarity.psnr = ParseAfter(psnr.output, "average:", true);
    return similarity;
}

AudioLevels MeasureAudio(const std::string& path, int sampleRate)
{
    const auto result = Run("ffmpeg -nostdin -v info -i " + ShellQuote(path) +
                            " -map 0:a:0 -af astats=metadata=0 -f null - 2>&1");
    AudioLevels levels;
    // The first match belongs to channel one; the last RMS line is in the overall section, which
    // astats prints after the channels.
    const double rate = ParseAfter(result.output, "Zero crossings rate:", false);
    levels.rmsDb = ParseAfter(result.output, "RMS level dB:", true);
    // The rate is crossings per sample and a sine crosses zero twice a cycle: 1000 Hz at 48000
    // gives 2000 / 48000, and times 48000 / 2 that is 1000 again.
    levels.frequency = rate * sampleRate / 2;
    levels.ok = result.exitCode == 0 && !std::isnan(rate) && !std::isnan(levels.rmsDb);
    return levels;
}

std::vector<uint8_t> MakeBgraPicture(int width, int height)
{
    std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = &picture[(static_cast<size_t>(y) * width + x) * 4];
            // Tiles of 160 x 120; every fifth diagonal of tiles is flat, starting with the one at
            // the top left.
            const bool block = ((x / 160) + (y / 120)) % 5 == 0;
            p[0] = block ? 40 : static_cast<uint8_t>(x * 255 / width);
            p[1] = block ? 200 : static_cast<uint8_t>(y * 255 / height);
            // A triangle wave along x + y with a period of 1024, without a hard edge: a sum of 400
            // gives 200, 512 gives the peak of 255, and 600 gives 255 - 44 = 211.
            p[2] = block ? 90 : static_cast<uint8_t>(((x + y) / 4) % 256 < 128 ? ((x + y) / 4) % 128 * 2 : 255 - ((x + y) / 4) % 128 * 2);
            p[3] = 255;
        }
    return picture;
}

std::vector<int16_t> MakeSine(double frequency, double amplitude, int sampleRate, int channels, uint64_t first,
                              uint32_t samples)
{
    std::vector<int16_t> pcm(static_cast<size_t>(samples) * channels);
    for (uint32_t i = 0; i < samples; ++i)
    {
        // Time counts from the absolute sample index, so chunks made one after another join
        // without a jump in phase.
        const double t = static_cast<double>(first + i) / sampleRate;
        // The amplitude is a share of full scale and must not exceed 1, or the value leaves the
        // 16-bit range; 0.5 peaks at 16384.
        const auto value = static_cast<int16_t>(std::lround(amplitude * 32767 * std::sin(2 * std::numbers::pi * frequency * t)));
        for (int c = 0; c < channels; ++c)
            pcm[static_cast<size_t>(i) * channels + c] = value;
    }
    return pcm;
}

void WriteBytes(const std::string& path, const void* data, size_t size)
{
    // The temporary stream closes at the end of the statement, so a command started next reads the
    // whole file.
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

bool StrictlyRising(const std::vector<double>& times)
{
    // Equal neighbours fail, and so does NAN because the comparison is negated. Lists of no or one
    // entry pass, so callers check for emptiness themselves.
    for (size_t i = 1; i < times.size(); ++i)
        if (!(times[i] > times[i - 1]))
            return false;
    return true;
}

} // namespace record_test
