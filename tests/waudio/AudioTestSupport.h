// Shared helpers of the audio library tests: the library's log lines, speech made by espeak-ng
// and resampled by sox, and signal measures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace waudiotest {

// Collects the audio library's log lines while it lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Lines() const;
    // How many lines hold the text.
    int Count(const std::string& text) const;
    void Clear();
};

// Mono speech at the rate, peak near -3 dBFS; empty when espeak-ng or sox failed. voice is an
// espeak-ng voice ("en", "en+f3").
std::vector<int16_t> Speech(const std::string& text, const std::string& voice, int rate);

double Power(const int16_t* x, size_t n);

// A tone that went round a real sound server, measured in the 100 ms window (from frame `from` on,
// one channel of interleaved samples) where `hz` is strongest, with `otherHz` measured in that same
// window. A loaded machine makes the server drop or repeat blocks now and then; one clean window
// still shows the tone went round at its level, without letting a burst of glitches decide.
struct ToneWindow
{
    double atHz = 0;
    double atOtherHz = 0;
};
ToneWindow StrongestToneWindow(const std::vector<int16_t>& x, size_t from, int channels, uint32_t rate,
                               double hz, double otherHz);
// 10 log10 of a power ratio; large when the denominator is 0.
double Db(double numerator, double denominator);

} // namespace waudiotest
