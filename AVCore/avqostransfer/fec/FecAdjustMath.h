// The pure rules of the FEC parameter adjustment: parity count from the redundancy scale, group
// size from how long losses last, and the scale's reaction to a loss report.
#pragma once

#include <cstdint>

namespace avqos_transfer {

// Frame duration assumed before one is known, and whenever a measured one comes out as 0.
inline constexpr uint32_t kDefaultFrameDurationMs = 40;
inline constexpr double kAudioScaleLimit = 0.75;
inline constexpr double kVideoScaleLimit = 0.5;

double ScaleLimit(uint8_t mediaType);

// r = ceil(k × scale) within 1..16; with k = 16, fewer than 4 become 3.
uint32_t ParityFor(uint32_t k, double scale);

// Group size for losses lasting lossDurationMs with frames of frameDurationMs (0 counts as the
// default), the current k, the NACK flag, the RTT band value and the scale.
uint32_t ChooseGroupSize(uint32_t lossDurationMs, uint32_t frameDurationMs, uint32_t currentK,
                         bool nack, uint32_t rttBand, double scale);

// New scale after a report with loss lossPercent before and residualPercent after recovery.
// counter counts consecutive reports without residual loss.
double AdjustScale(uint8_t mediaType, uint32_t& counter, uint32_t lossPercent,
                   uint32_t residualPercent, double scale);

} // namespace avqos_transfer
