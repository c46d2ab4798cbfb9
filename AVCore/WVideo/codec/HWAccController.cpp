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

bool CHWAccController::Increase(const char* key, int32_t maximum, bool encoder)
{
    if (!m_centre)
        return false;
    const int64_t n = m_centre->Increase(key, 1);
    // Unsigned, as the budget always was: a negative maximum means no slot at all.
    if (static_cast<uint32_t>(maximum) < static_cast<uint32_t>(n)) {
        if (encoder)
            WVIDEO_LOG("ERR:CHWAccController:IncreaseCurHWAccEncoder CurrentHWAccEncoder[%d] "
                       "overflow!\n", static_cast<int>(n));
        else
            WVIDEO_LOG("ERR:CHWAccController:IncreaseCurHWAccDecoder CurrentHWAccDecoder[%d] "
                       "overflow!\n", static_cast<int>(n));
        m_centre->Decrease(key, 1);
        return false;
    }
    if (encoder)
        WVIDEO_LOG("INF:CHWAccController:IncreaseCurHWAccEncoderline CurrentHWAccEncoder[%d].\n",
                   static_cast<int>(n));
    else
        WVIDEO_LOG("INF:CHWAccController:IncreaseCurHWAccDecoder CurrentHWAccDecoder[%d].\n",
                   static_cast<int>(n));
    return true;
}

void CHWAccController::Decrease(const char* key, bool encoder)
{
    if (!m_centre)
        return;
    const int64_t n = m_centre->Decrease(key, 1);
    if (encoder)
        WVIDEO_LOG("INF:CHWAccController:DecreaseCurHWAccEncoder CurrentHWAccEncoder[%d].\n",
                   static_cast<int>(n));
    else
        WVIDEO_LOG("INF:CHWAccEncodeControl:DecreaseCurHWAccDecoder CurrentHWAccDecoder[%d].\n",
                   static_cast<int>(n));
    if (n < 0)
        m_centre->Increase(key, 1);
}

bool CHWAccController::IncreaseCurHWAccEncoder()
{
    WBASELIB::WAutoLock lock(&m_lock);
    return Increase(kEncoderKey, m_maxEncoders, true);
}

void CHWAccController::DecreaseCurHWAccEncoder()
{
    WBASELIB::WAutoLock lock(&m_lock);
    Decrease(kEncoderKey, true);
}

bool CHWAccController::IncreaseCurHWAccDecoder()
{
    WBASELIB::WAutoLock lock(&m_lock);
    return Increase(kDecoderKey, m_maxDecoders, false);
}

void CHWAccController::DecreaseCurHWAccDecoder()
{
    WBASELIB::WAutoLock lock(&m_lock);
    Decrease(kDecoderKey, false);
}
