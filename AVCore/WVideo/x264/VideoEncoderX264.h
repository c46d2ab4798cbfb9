// The software H.264 encoder: x264 configured for real time, Annex B output, with an optional
// bitrate correction on top of constant-quantiser coding.
#pragma once

#include "WVideo/codec/VideoCodec.h"
#include "WVideo/x264/BitrateCorrector.h"

#include <memory>

struct x264_t;
struct x264_param_t;

class CVideoEncoderX264
{
public:
    CVideoEncoderX264() = default;
    virtual ~CVideoEncoderX264();
    CVideoEncoderX264(const CVideoEncoderX264&) = delete;
    CVideoEncoderX264& operator=(const CVideoEncoderX264&) = delete;

    // Reopens x264 with new parameters; false when no encoder was open or the reopen fails.
    virtual bool Reconfigure(const Video_Encoder_Param& param);
    // Encodes one planar 4:2:0 picture; true unless the frame record is unusable.
    virtual bool Compress(VideoEncodeFrame& frame);
    virtual void Close();
    // Planar 4:2:0 input only (I420, IYUV, YV12).
    virtual bool Open(const BitmapInfoHeader& format, const Video_Encoder_Param& param);

    // The parameters x264 is really running with (for checks); false when not open.
    bool GetEffectiveParams(x264_param_t* out) const;
    const Video_Encoder_Param& Params() const { return m_param; }
    const CBitrateCorrector* Corrector() const { return m_corrector.get(); }

    // Builds the x264 parameters for a picture size and our parameters.
    static bool BuildParams(const Video_Encoder_Param& param, int width, int height,
                            x264_param_t* out);

private:
    bool EncodePicture(VideoEncodeFrame& frame);
    bool OpenX264();

    BitmapInfoHeader m_format{};
    Video_Encoder_Param m_param{};
    int m_csp = 0;
    x264_t* m_x264 = nullptr;
    std::unique_ptr<CBitrateCorrector> m_corrector;
    // Set when a picture had to be dropped: the next one restarts the stream with an IDR.
    bool m_forceIdr = false;
};
