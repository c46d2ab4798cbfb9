// Slots are taken optimistically (add, then compare) so two modules racing for the last slot
// cannot both win: the loser sees the raised count and gives its step back.
#include "WVideo/codec/HWAccController.h"

#include "WVideo/WVideoLog.h"

namespace {
constexpr const char* kEncoderKey = "avcore.video.gpu.enc.num";
constexpr const char* kDecoderKey = "avcore.video.gpu.dec.num";
} // namespace

CHWAccController& CHWAccController::Instance()
{
    static CHWAccController instance;
    return instance;
}

void CHWAccController::Init(IConfigCenter* centre)
{
    WBASELIB::WAutoLock lock(&m_lock);
    m_centre = FRAMEWORKSDK::CFramePtr<IConfigCenter>(centre);
    m_maxEncoders = 0;
    m_maxDecoders = 0;
    if (!centre)
        return;
    int64_t value = 0;
    if (centre->GetInt(kEncoderKey, &value))
        m_maxEncoders = static_cast<int32_t>(value);
    value = 0;
    if (centre->GetInt(kDecoderKey, &value))
        m_maxDecoders = static_cast<int32_t>(value);
}

namespace {

// The log route is the embedding module's callback: it is called only after the lock is let go.
void LogIncrease(bool encoder, bool granted, int64_t n)
{
    const int count = static_cast<int>(n);
    if (encoder && granted)
        WVIDEO_LOG("INF:CHWAccController:IncreaseCurHWAccEncoderline CurrentHWAccEncoder[%d].\n", count);
    else if (encoder)
        WVIDEO_LOG("ERR:CHWAccController:IncreaseCurHWAccEncoder CurrentHWAccEncoder[%d] overflow!\n", count);
    else if (granted)
        WVIDEO_LOG("INF:CHWAccController:IncreaseCurHWAccDecoder CurrentHWAccDecoder[%d].\n", count);
    else
        WVIDEO_LOG("ERR:CHWAccController:IncreaseCurHWAccDecoder CurrentHWAccDecoder[%d] overflow!\n", count);
}

void LogDecrease(bool encoder, int64_t n)
{
    if (encoder)
        WVIDEO_LOG("INF:CHWAccController:DecreaseCurHWAccEncoder CurrentHWAccEncoder[%d].\n",
                   static_cast<int>(n));
    else
        WVIDEO_LOG("INF:CHWAccEncodeControl:DecreaseCurHWAccDecoder CurrentHWAccDecoder[%d].\n",
                   static_cast<int>(n));
}

} // namespace

bool CHWAccController::Increase(const char* key, bool encoder)
{
    bool granted = false;
    int64_t n = 0;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        if (!m_centre)
            return false;
        const int32_t maximum = encoder ? m_maxEncoders : m_maxDecoders;
        n = m_centre->Increase(key, 1);
        // Unsigned, as the budget always was: a negative maximum means no slot at all.
        granted = static_cast<uint32_t>(maximum) >= static_cast<uint32_t>(n);
        if (!granted)
            m_centre->Decrease(key, 1);
    }
    LogIncrease(encoder, granted, n);
    return granted;
}

void CHWAccController::Decrease(const char* key, bool encoder)
{
    int64_t n = 0;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        if (!m_centre)
            return;
        n = m_centre->Decrease(key, 1);
        if (n < 0)
            m_centre->Increase(key, 1);
    }
    LogDecrease(encoder, n);
}

bool CHWAccController::IncreaseCurHWAccEncoder()
{
    return Increase(kEncoderKey, true);
}

void CHWAccController::DecreaseCurHWAccEncoder()
{
    Decrease(kEncoderKey, true);
}

bool CHWAccController::IncreaseCurHWAccDecoder()
{
    return Increase(kDecoderKey, false);
}

void CHWAccController::DecreaseCurHWAccDecoder()
{
    Decrease(kDecoderKey, false);
}
