// The contract between a media sender and its parameter adjuster: the sender hands every
// receiver report to the adjuster, and the video adjuster hands the path bandwidth back to the
// sender's pacing.
#pragma once

#include "avqostransfer/AVQosTypes.h"

#include <cstdint>

namespace wmultiavmp {

class IAVParamAdjust
{
public:
    virtual ~IAVParamAdjust() = default;

    virtual void EnableAdaptiveBandwidth(bool enable) = 0;
    // One receiver report, about once a second, on the thread that delivers QoS reports.
    virtual void OnQosState(const AVQosState& state) = 0;
    // Stop listening to the encoder source and forget it; the sender calls this before the
    // source may go away.
    virtual void DetachSource() = 0;
    virtual bool IsAtMinimum() = 0;
    // A request from the QoS module to carry less; the arguments are passed on unchanged.
    virtual void OnRequestReduce(uint32_t arg1, uint32_t arg2) = 0;
};

// Implemented by the media sender: the receivers' path bandwidth, in kbit/s, for its pacing.
class AVParamOnREMBChange
{
public:
    virtual void OnREMBChange(uint32_t kbps) = 0;

protected:
    ~AVParamOnREMBChange() = default;
};

} // namespace wmultiavmp
