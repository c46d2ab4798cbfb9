// Process-wide budget of hardware encoders and decoders. The counts live in the configuration
// centre's counters so every module of the process shares them.
#pragma once

#include "framework/FramePtr.h"
#include "framework/IConfigCenter.h"
#include "wbase/WLock.h"

#include <cstdint>

class CHWAccController
{
public:
    static CHWAccController& Instance();

    // Takes the centre (null forgets it) and reads the two maxima; a missing key leaves 0.
    void Init(IConfigCenter* centre);
    // True when a slot was taken; false without a centre or when the maximum is reached.
    bool IncreaseCurHWAccEncoder();
    void DecreaseCurHWAccEncoder();
    bool IncreaseCurHWAccDecoder();
    void DecreaseCurHWAccDecoder();

private:
    bool Increase(const char* key, bool encoder);
    void Decrease(const char* key, bool encoder);

    WBASELIB::WLock m_lock;
    FRAMEWORKSDK::CFramePtr<IConfigCenter> m_centre;
    int32_t m_maxEncoders = 0;
    int32_t m_maxDecoders = 0;
};
