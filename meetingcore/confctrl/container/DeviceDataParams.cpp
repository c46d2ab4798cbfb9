// The video device record built from a camera's saved parameters and bounded by the product's
// limits.
#include "meetingcore/config/ClientConfig.h"
#include "meetingcore/confctrl/container/DeviceDataManager.h"

Video_CapEnc_Param BuildCapEncParam(const VideoParam& param, int32_t mediaID, const RoomConfig* limits)
{
    Video_CapEnc_Param record;
    Video_Capture_Param& cap = record.capParam;
    Video_Encoder_Param& enc = record.encParam;
    cap.nCapDevIndex = mediaID;
    cap.nWidth = param.nWidth;
    cap.nHeight = param.nHeigth;
    cap.nFrameRate = param.nFrameRate;
    cap.nVideoInputIndex = param.nVideoInput;
    cap.nVideoStandand = param.nVideoStandand;
    cap.bVideoDenoise = param.bDenoise;
    cap.bVFlip = param.bVSlip;
    // nVideoCsp and the encoder's tenth value keep the record's own defaults: the saved
    // parameters carry neither.
    enc.nEncoderID = param.nEncoderID;
    enc.nFrameRate = param.nFrameRate;
    enc.nVBRQuality = param.nVBRQuality;
    enc.nQuality = 100;
    enc.nBitRate = param.nBitrate;
    enc.nKeyFrameInterval = param.nKeyFrameInterval;
    enc.nSliceMaxSize = 0;
    enc.nSpeedLevel = 0;
    if (limits)
    {
        if (static_cast<uint32_t>(cap.nWidth) > limits->dwVideoWidth)
            cap.nWidth = static_cast<int32_t>(limits->dwVideoWidth);
        if (static_cast<uint32_t>(cap.nHeight) > limits->dwVideoHeight)
            cap.nHeight = static_cast<int32_t>(limits->dwVideoHeight);
        const uint32_t maxBitrate = limits->dwVideoBitrate * 1000;
        if (static_cast<uint32_t>(enc.nBitRate) > maxBitrate)
            enc.nBitRate = static_cast<int32_t>(maxBitrate);
        if (static_cast<uint32_t>(cap.nFrameRate) > limits->dwVideoFrameRate)
        {
            const double encoderRatio = static_cast<double>(enc.nFrameRate) / cap.nFrameRate;
            // Without an encoder rate there is no key-frame ratio to keep: the interval stays.
            const bool keepKeyRatio = enc.nFrameRate != 0;
            const double keyRatio = keepKeyRatio ? static_cast<double>(enc.nKeyFrameInterval) / enc.nFrameRate : 0;
            cap.nFrameRate = static_cast<int32_t>(limits->dwVideoFrameRate);
            enc.nFrameRate = static_cast<int32_t>(cap.nFrameRate * encoderRatio);
            if (keepKeyRatio)
                enc.nKeyFrameInterval = static_cast<int32_t>(enc.nFrameRate * keyRatio);
        }
    }
    record.nProfile = 0;
    enc.nEncoderMode = param.nEncoderMode == 1 ? 1 : 2;
    return record;
}
