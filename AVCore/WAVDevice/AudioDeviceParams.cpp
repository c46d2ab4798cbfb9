// The audio device's processing parameters: the engine's flags, kept for the engine's next
// opening, and the encode chain's settings.
#include "WAVDevice/AudioDevice.h"

#include "WAVDevice/SizedParam.h"
#include "log/Log.h"

namespace av_device {

namespace {

// Types of processing parameter that SetParam and GetParam tell apart by number. A type with no
// case here can still be set if the engine supports it, but GetParam refuses it.
constexpr uint32_t kParamAec = 4097;
constexpr uint32_t kParamAns = 4098;
constexpr uint32_t kParamVad = 4099;
constexpr uint32_t kParamAgc = 4100;
constexpr uint32_t kParamCodec = 4102;
constexpr uint32_t kParamReserved = 4103;
constexpr uint32_t kParamEncodeSetting = 4105;
constexpr uint32_t kParamBitrate = 4117;

} // namespace

// The flag is stored whether or not anyone accepts it, while the result tells whether the engine
// or the processer did. With no engine, type 4097 and value 1 leave m_nAec at 1 and return E_FAIL,
// and a later GetParam of 4097 gives 1 with S_OK.
HRESULT CAudioDevice::SetParam(uint32_t type, const void* value, uint32_t size)
{
    if (!value)
        return E_POINTER;
    int32_t v = 0;
    // The caller's value is read within its size only: the conference layer sends one byte.
    if (!ReadSizedParam(value, size, &v))
        return E_INVALIDARG;
    if (size == 4)
        KES_LOGT("Call Interface CAudioDevice::SetParam stmid[%d] ParamType = %d,Value = %d.\n", m_nStreamId,
                 static_cast<int>(type), v);
    bool handled = false;
    {
        // The test and the call share one hold of m_deviceLock, so the engine that was asked is
        // the one that is set. The lock is let go before the processer is called.
        WBASELIB::WAutoLock lock(&m_deviceLock);
        if (m_pEngine && m_pEngine->IsParamSupported(static_cast<int>(type)))
        {
            m_pEngine->SetParam(static_cast<int>(type), &v, sizeof(v));
            handled = true;
        }
    }
    switch (type)
    {
    case kParamAec:
        m_nAec.store(v);
        break;
    case kParamAns:
        // The processer gets the value only when the engine did not take it, since || stops at a
        // true handled.
        handled = handled || WAudio_Processer_SetParam(m_pProcesser, type, &v, sizeof(v));
        m_nAns.store(v);
        break;
    case kParamVad:
        handled = handled || WAudio_Processer_SetParam(m_pProcesser, type, &v, sizeof(v));
        m_nVad.store(v);
        break;
    case kParamAgc:
        handled = handled || WAudio_Processer_SetParam(m_pProcesser, type, &v, sizeof(v));
        m_nAgc.store(v);
        break;
    case kParamReserved:
        m_nReserved.store(v);
        break;
    case kParamEncodeSetting:
    case kParamBitrate:
        // Here the processer's answer replaces handled, so an engine that took the value cannot
        // hide a refusal by the encode chain.
        handled = WAudio_Processer_SetParam(m_pProcesser, type, &v, sizeof(v));
        break;
    default:
        break;
    }
    return handled ? S_OK : E_FAIL;
}

HRESULT CAudioDevice::GetParam(uint32_t type, void* value, uint32_t size)
{
    if (!value)
        return E_POINTER;
    if (!IsParamSize(size))
        return E_INVALIDARG;
    int32_t v = 0;
    HRESULT hr = S_OK;
    switch (type)
    {
    case kParamAec:
        v = m_nAec.load();
        break;
    case kParamAns:
        v = m_nAns.load();
        break;
    case kParamAgc:
        v = m_nAgc.load();
        break;
    // Written, yet answered as not supported: the engine keeps no state of its own for these.
    case kParamVad:
        v = m_nVad.load();
        hr = E_FAIL;
        break;
    case kParamReserved:
        v = m_nReserved.load();
        hr = E_FAIL;
        break;
    case kParamCodec:
    case kParamBitrate:
        if (!WAudio_Processer_GetParam(m_pProcesser, type, &v, sizeof(v)))
            return E_FAIL;
        break;
    default:
        return E_FAIL;
    }
    WriteSizedParam(v, value, size);
    return hr;
}

} // namespace av_device
