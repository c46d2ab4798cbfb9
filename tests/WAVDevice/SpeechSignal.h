// A spoken sentence from espeak-ng, as 48 kHz mono samples, and the measure by which a played
// signal is found to carry it: the peak of the normalised cross-correlation and its lag.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace devtest {

// The sentence spoken by espeak-ng at 48000 Hz mono; empty (with a test failure) when espeak-ng
// is missing or says nothing.
std::vector<int16_t> SpeechAt48k(const std::string& sentence);

struct Correlation
{
    double peak = 0;   // normalised, -1 to 1
    size_t lag = 0;    // samples by which the played signal trails the reference
};

// The best match of reference within played, for lags 0 to maxLag; both at the same rate.
Correlation BestMatch(const std::vector<int16_t>& reference, const std::vector<int16_t>& played, size_t maxLag);

// The reference cut into pieces of pieceLength samples, each voiced piece matched on its own
// (BestMatch of the piece against played from the piece's own place on, lags 0 to maxLag): the
// median peak and the median lag of those pieces. A play-out that shifts its delay while it
// plays (dropping a late packet, growing its buffer on a busy machine) still carries every
// piece, where one lag for the whole reference would find only part of it.
Correlation MedianPieceMatch(const std::vector<int16_t>& reference, const std::vector<int16_t>& played,
                             size_t maxLag, size_t pieceLength);

} // namespace devtest
