// Mono 16-bit sample-rate converter over libswresample. Samples the filter holds back come out
// in later calls, so a stream is converted in order through one object.
#pragma once

#include <cstdint>

struct SwrContext;

namespace libresample {

class CAudioResample
{
public:
    // Input bytes one Convert accepts.
    static constexpr int kMaxInputBytes = 8192;

    CAudioResample() = default;
    virtual ~CAudioResample();
    CAudioResample(const CAudioResample&) = delete;
    CAudioResample& operator=(const CAudioResample&) = delete;

    // False for a rate of 0 (or below) or when libswresample refuses the pair.
    bool Init(int inputRate, int outputRate);
    int GetOutputSize(int inputBytes) const;
    int GetInputSize(int outputBytes) const;
    // Output bytes, 0 on failure: null pointers, more than kMaxInputBytes of input, no context,
    // or a capacity below the input's share of output.
    int Convert(const void* input, int inputBytes, void* output, int outputCapacity);

private:
    void Free();

    SwrContext* m_pContext = nullptr;
    int m_nInputRate = 0;
    int m_nOutputRate = 0;
};

} // namespace libresample
