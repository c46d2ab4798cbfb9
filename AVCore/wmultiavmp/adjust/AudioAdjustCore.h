// The decisions of the audio parameter adjuster, apart from the encoder: counts of good and bad
// receiver reports; enough good ones step the bit rate one rung up a fixed ladder, enough bad
// ones ask for the heaviest video stream to be reduced. Audio is never lowered: it is the
// cheapest stream and the one a meeting cannot do without.
//
// Calls return what to do, so that the owner acts on the encoder outside its lock.
#pragma once

#include "avqostransfer/AVQosTypes.h"
#include "wmultiavmp/adjust/AVAutoAdjustParam.h"

#include <array>
#include <cstdint>
#include <optional>

namespace wmultiavmp {

struct AudioAdjustActions
{
    bool reduceTopVideo = false;        // ask the QoS module to reduce the heaviest video stream
    std::optional<uint32_t> setBitrate; // bit/s for the encoder
};

class CAudioAdjustCore
{
public:
    static constexpr std::array<uint32_t, 9> kLadder = {6600,  8000,  12000, 12650, 16000,
                                                        18250, 23850, 24000, 32000};

    // One receiver report. encoderBitrate: the encoder's bit rate in bit/s as read just before,
    // or nothing when it could not be read. audio: the audio thresholds in force.
    AudioAdjustActions OnQosState(const AVQosState& report, std::optional<uint32_t> encoderBitrate,
                                  const AVAdjustParamSet& audio);

    // The bottom rung is the last rate set.
    bool IsAtMinimum() const { return m_lastSet == kLadder.front(); }

    uint32_t GoodCount() const { return m_goodCount; }
    uint32_t BadCount() const { return m_badCount; }
    uint32_t LastSet() const { return m_lastSet; }

private:
    uint32_t m_goodCount = 0;
    uint32_t m_badCount = 0;
    uint32_t m_lastSet = 32000;
};

} // namespace wmultiavmp
