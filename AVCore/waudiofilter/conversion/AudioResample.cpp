#include "waudiofilter/conversion/AudioResample.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace libresample {

namespace {
// Sizes scale in 64 bits: a byte count times a rate overflows 32 bits.
int Scale(int bytes, int numerator, int denominator)
{
    if (bytes <= 0 || denominator <= 0)
        return 0;
    return static_cast<int>(static_cast<int64_t>(bytes) * numerator / denominator);
}
// libswresample's default filter (32 taps at the lower rate, cut off at 97 % of its Nyquist
// frequency, 16-bit coefficients for 16-bit samples) lets tones just above that frequency
// through at about -43 dB, going down and as images going up. A longer Kaiser filter cut off a
// little lower, computed in float, keeps both below -80 dB at about 1.1 to 1.4 times the CPU
// time; the pass band still reaches 90 % of the lower Nyquist frequency within 0.1 dB.
void SetFilter(SwrContext* context)
{
    av_opt_set_int(context, "filter_size", 44, 0);
    av_opt_set_double(context, "cutoff", 0.96, 0);
    av_opt_set_int(context, "filter_type", SWR_FILTER_TYPE_KAISER, 0);
    av_opt_set_int(context, "kaiser_beta", 9, 0);
    av_opt_set_sample_fmt(context, "internal_sample_fmt", AV_SAMPLE_FMT_FLTP, 0);
}
} // namespace

CAudioResample::~CAudioResample() { Free(); }

void CAudioResample::Free()
{
    swr_free(&m_pContext);
    m_nInputRate = 0;
    m_nOutputRate = 0;
}

bool CAudioResample::Init(int inputRate, int outputRate)
{
    Free();
    if (inputRate <= 0 || outputRate <= 0)
        return false;
    SwrContext* context = swr_alloc();
    if (!context)
        return false;
    av_opt_set_int(context, "in_channel_count", 1, 0);
    av_opt_set_int(context, "in_sample_rate", inputRate, 0);
    av_opt_set_sample_fmt(context, "in_sample_fmt", AV_SAMPLE_FMT_S16, 0);
    av_opt_set_int(context, "out_channel_count", 1, 0);
    av_opt_set_int(context, "out_sample_rate", outputRate, 0);
    av_opt_set_sample_fmt(context, "out_sample_fmt", AV_SAMPLE_FMT_S16, 0);
    SetFilter(context);
    if (swr_init(context) < 0)
    {
        swr_free(&context);
        return false;
    }
    m_pContext = context;
    m_nInputRate = inputRate;
    m_nOutputRate = outputRate;
    return true;
}

int CAudioResample::GetOutputSize(int inputBytes) const
{
    return m_pContext ? Scale(inputBytes, m_nOutputRate, m_nInputRate) : 0;
}

int CAudioResample::GetInputSize(int outputBytes) const
{
    return m_pContext ? Scale(outputBytes, m_nInputRate, m_nOutputRate) : 0;
}

int CAudioResample::Convert(const void* input, int inputBytes, void* output, int outputCapacity)
{
    if (!input || !output || !m_pContext || inputBytes < 0 || inputBytes > kMaxInputBytes)
        return 0;
    if (outputCapacity < Scale(inputBytes, m_nOutputRate, m_nInputRate))
        return 0;
    auto* out = static_cast<uint8_t*>(output);
    const auto* in = static_cast<const uint8_t*>(input);
    const int converted = swr_convert(m_pContext, &out, outputCapacity / 2, &in, inputBytes / 2);
    return converted > 0 ? converted * 2 : 0;
}

} // namespace libresample
