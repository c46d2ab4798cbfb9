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
std::vector<std::string> g_lines;

void CollectLine(const char*, int, const char* format, ...)
{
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
    if (denominator <= 0)
        return 200;
    if (numerator <= 0)
        return -200;
    return 10 * std::log10(numerator / denominator);
}

} // namespace waudiotest
