/*
 * Turns a sentence into 48 kHz samples by running espeak-ng, and measures how well a played signal
 * carries a reference. Both matchers rest on one normalised correlation at a given lag: BestMatch
 * searches the lags for the whole reference, and MedianPieceMatch runs BestMatch on each voiced
 * piece and takes medians. No state is kept between calls.
 */
#include "SpeechSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace devtest {

namespace {

// The header is skipped rather than parsed, so this size and the rate below must agree with what
// espeak-ng writes.
constexpr size_t kWavHeader = 44;
constexpr uint32_t kEspeakRate = 22050;

// Decimated by 8 before the search and refined around the best coarse lag at full rate, so
// that a few seconds at 48 kHz are searched in a moment.
double NormalisedAt(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t lag, size_t step)
{
    double ab = 0;
    double aa = 0;
    double bb = 0;
    // Pairs that would run past the end of either signal are left out, of the energies as well as
    // of the product.
    for (size_t i = 0; i + lag < b.size() && i < a.size(); i += step)
    {
        const double x = a[i];
        const double y = b[i + lag];
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    // A silent or empty overlap counts as no match and avoids dividing by zero.
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

} // namespace

std::vector<int16_t> SpeechAt48k(const std::string& sentence)
{
    const std::string command = "espeak-ng --stdout -s 150 \"" + sentence + "\" 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
    {
        ADD_FAILURE() << "espeak-ng could not be started";
        return {};
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    size_t n = 0;
    while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    pclose(pipe);
    // Past this check there is at least one whole sample, which the in.size() - 1 below relies on.
    if (bytes.size() <= kWavHeader + 2)
    {
        ADD_FAILURE() << "espeak-ng (package espeak-ng) gave no speech";
        return {};
    }
    std::vector<int16_t> in((bytes.size() - kWavHeader) / 2);
    std::memcpy(in.data(), bytes.data() + kWavHeader, in.size() * 2);
    // Linear interpolation to 48 kHz: the speech's band ends far below either Nyquist rate.
    const size_t outCount = in.size() * 48000 / kEspeakRate;
    std::vector<int16_t> out(outCount);
    for (size_t i = 0; i < outCount; ++i)
    {
        // Output sample 2 lies at 2 * 22050 / 48000 = 0.91875, so it takes 0.08125 of input sample
        // 0 and 0.91875 of sample 1.
        const double at = static_cast<double>(i) * kEspeakRate / 48000.0;
        const auto k = static_cast<size_t>(at);
        const double f = at - static_cast<double>(k);
        // Both indices are clamped, so the last outputs repeat the final sample instead of reading
        // past it.
        const double x0 = in[std::min(k, in.size() - 1)];
        const double x1 = in[std::min(k + 1, in.size() - 1)];
        out[i] = static_cast<int16_t>(x0 + (x1 - x0) * f);
    }
    return out;
}

Correlation BestMatch(const std::vector<int16_t>& reference, const std::vector<int16_t>& played, size_t maxLag)
{
    Correlation best;
    constexpr size_t kCoarse = 8;
    for (size_t lag = 0; lag <= maxLag; lag += kCoarse)
    {
        const double c = NormalisedAt(reference, played, lag, kCoarse);
        if (c > best.peak)
            best = Correlation{c, lag};
    }
    // If the coarse best is 800, lags 792 to 808 are tried one by one; near zero the lower bound
    // stops at 0, as size_t cannot go negative.
    const size_t from = best.lag > kCoarse ? best.lag - kCoarse : 0;
    Correlation fine;
    for (size_t lag = from; lag <= best.lag + kCoarse && lag <= maxLag; ++lag)
    {
        const double c = NormalisedAt(reference, played, lag, 1);
        if (c > fine.peak)
            fine = Correlation{c, lag};
    }
    return fine;
}

Correlation MedianPieceMatch(const std::vector<int16_t>& reference, const std::vector<int16_t>& played,
                             size_t maxLag, size_t pieceLength)
{
    if (pieceLength == 0)
        return {};
    // A piece of (near) silence has no shape to find: voiced pieces carry at least a tenth of the
    // reference's mean energy.
    double total = 0;
    for (const int16_t x : reference)
        total += static_cast<double>(x) * x;
    // The threshold is an energy sum for one piece: with a mean square of 1000000 and 4800 samples
    // it is 480000000.
    const double voiced = 0.1 * total / static_cast<double>(std::max<size_t>(reference.size(), 1)) *
                          static_cast<double>(pieceLength);
    std::vector<Correlation> matches;
    for (size_t from = 0; from + pieceLength <= reference.size() && from < played.size(); from += pieceLength)
    {
        const std::vector<int16_t> piece(reference.begin() + static_cast<std::ptrdiff_t>(from),
                                         reference.begin() + static_cast<std::ptrdiff_t>(from + pieceLength));
        double energy = 0;
        for (const int16_t x : piece)
            energy += static_cast<double>(x) * x;
        if (energy < voiced)
            continue;
        // Cutting played at the piece's own place makes the lag a pure delay, not the piece's
        // position plus the delay.
        const std::vector<int16_t> rest(played.begin() + static_cast<std::ptrdiff_t>(from), played.end());
        matches.push_back(BestMatch(piece, rest, maxLag));
    }
    if (matches.empty())
        return {};
    const auto middle = matches.begin() + static_cast<std::ptrdiff_t>(matches.size() / 2);
    // With an even count this picks the upper of the two middle values: index 2 of 4.
    std::nth_element(matches.begin(), middle, matches.end(),
                     [](const Correlation& a, const Correlation& b) { return a.peak < b.peak; });
    // The lag gets its own median below, so peak and lag may come from different pieces.
    Correlation median{middle->peak, 0};
    std::vector<size_t> lags;
    for (const Correlation& match : matches)
        lags.push_back(match.lag);
    std::nth_element(lags.begin(), lags.begin() + static_cast<std::ptrdiff_t>(lags.size() / 2), lags.end());
    median.lag = lags[lags.size() / 2];
    return median;
}

} // namespace devtest
