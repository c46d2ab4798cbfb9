/*
 * Gathers what the audio tests need to judge a run: the library's log lines, made speech and
 * signal measures. Logging goes through one process-wide list under a mutex, which CollectLine
 * fills from whichever thread logs and a LogCapture reads and empties. Speech passes through two
 * command line tools and temporary files that last only for the call. The measures are pure
 * functions over 16-bit samples.
 */
#include "AudioTestSupport.h"

#include "Command.h"
#include "TempDir.h"
#include "waudio/WAudioModule.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>

namespace waudiotest {

namespace {

std::mutex g_mutex;
// Global because the log function gets no user pointer; two LogCapture objects alive together
// would share these lines.
std::vector<std::string> g_lines;

void CollectLine(const char*, int, const char* format, ...)
{
    // A longer line is cut to 2047 characters, so Count can't find text beyond that.
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::lock_guard lock(g_mutex);
    g_lines.emplace_back(text);
}

} // namespace

LogCapture::LogCapture()
{
    Clear();
    WAudioSetLogFunction(&CollectLine);
}

LogCapture::~LogCapture()
{
    // Unhooked before the clearing, so that a line logged in between does not stay in the list.
    WAudioSetLogFunction(nullptr);
    Clear();
}

std::vector<std::string> LogCapture::Lines() const
{
    std::lock_guard lock(g_mutex);
    return g_lines;
}

int LogCapture::Count(const std::string& text) const
{
    std::lock_guard lock(g_mutex);
    int n = 0;
    for (const std::string& line : g_lines)
        n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

void LogCapture::Clear()
{
    std::lock_guard lock(g_mutex);
    g_lines.clear();
}

std::vector<int16_t> Speech(const std::string& text, const std::string& voice, int rate)
{
    kes_test::TempDir dir("kes-speech");
    const std::string wav = dir.File("speech.wav");
    const std::string raw = dir.File("speech.raw");
    if (kes_test::Run("espeak-ng -v " + kes_test::ShellQuote(voice) + " -w " + wav + " " +
                      kes_test::ShellQuote(text) + " 2>&1")
            .exitCode != 0)
        return {};
    if (kes_test::Run("sox " + wav + " -t raw -r " + std::to_string(rate) +
                      " -c 1 -b 16 -e signed-integer " + raw + " norm -3 2>&1")
            .exitCode != 0)
        return {};
    std::ifstream in(raw, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    // Low byte first: 0x34, 0x12 gives 0x1234. The casts to uint8_t keep a low byte of 0x80 or
    // more from spreading its sign over the high byte.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    return samples;
}

double Power(const int16_t* x, size_t n)
{
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return n ? sum / static_cast<double>(n) : 0;
}

double Db(double numerator, double denominator)
{
    // Checked first, so 0 over 0 gives 200, not -200.
    if (denominator <= 0)
        return 200;
    if (numerator <= 0)
        return -200;
    return 10 * std::log10(numerator / denominator);
}

namespace {

// Amplitude at hz of one channel over frames [from, to) (a single-bin DFT).
double ToneAmplitude(const std::vector<int16_t>& x, size_t from, size_t to, int channels, uint32_t rate, double hz)
{
    double re = 0, im = 0;
    for (size_t frame = from; frame < to; ++frame)
    {
        const double phase = 2.0 * M_PI * hz * static_cast<double>(frame - from) / rate;
        const double v = x[frame * static_cast<size_t>(channels)];
        re += v * std::cos(phase);
        im += v * std::sin(phase);
    }
    // A sine of amplitude 8000 over n frames of whole cycles sums to 8000 * n / 2; the factor 2 /
    // n brings back 8000, whatever its phase.
    return to > from ? 2.0 * std::hypot(re, im) / static_cast<double>(to - from) : 0;
}

} // namespace

ToneWindow StrongestToneWindow(const std::vector<int16_t>& x, size_t from, int channels, uint32_t rate,
                               double hz, double otherHz)
{
    const size_t frames = x.size() / static_cast<size_t>(channels);
    // At 48 kHz this is 4800 frames: 100 cycles of 1000 Hz, 150 of 1500 Hz, so neither leaks into
    // the other.
    const size_t window = rate / 10; // whole cycles of every tone the tests play
    ToneWindow best;
    // Windows overlap by half; with less than one window left after `from`, the result stays all
    // zero.
    for (size_t start = from; start + window <= frames; start += window / 2)
    {
        const double at = ToneAmplitude(x, start, start + window, channels, rate, hz);
        if (at > best.atHz)
            best = {at, ToneAmplitude(x, start, start + window, channels, rate, otherHz)};
    }
    return best;
}

} // namespace waudiotest
