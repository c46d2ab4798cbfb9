// Listener of the encoder's rate adaptation, registered by the media sessions' parameter
// adjuster.
#pragma once

#include <cstdint>

class IBandwidthAdaptationRangeChange
{
public:
    virtual void OnBandwidthAdaptationRange(uint32_t minBitrate, uint32_t maxBitrate, bool automatic) = 0;
    // The bit rate the encoder now produces, in bit/s.
    virtual void OnEncodeBitrate(uint32_t bitrate) = 0;

protected:
    ~IBandwidthAdaptationRangeChange() = default;
};
