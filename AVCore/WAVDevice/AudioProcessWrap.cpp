/*
 * Wraps one audio library processer, the object that encodes frames, together with the config
 * centre it is created with. The constructor asks the framework for a config centre; Create may
 * swap in another and then builds the processer, which Encode, SetParam and the getters use until
 * Destroy or the next Create. The component owns one reference to m_pConfig at a time and gives it
 * back in the destructor.
 */
#include "WAVDevice/AudioProcessWrap.h"

#include "framework/IConfigCenter.h"
#include "log/Log.h"

namespace av_device {

FRAMEWORKSDK::INonDelegatingUnknown* CAudioProcessWrap::CreateInstance(IUnknown* outer, IUnknown* framework,
                                                                       HRESULT* hr)
{
    KES_LOGT("Call Interface CAudioProcessWrap::CreateInstance\n");
    if (!hr)
        return nullptr;
    auto* wrap = new CAudioProcessWrap(outer, framework);
    *hr = S_OK;
    return wrap;
}

CAudioProcessWrap::CAudioProcessWrap(IUnknown* outer, IUnknown* framework)
    : CFrameUnknown("AudioProcessWrap", outer, framework)
{
    void* config = nullptr;
    // A missing config centre is only logged, since a constructor has no result to return.
    // m_pConfig then stays null until Create is given one.
    if (!framework || framework->QueryInterface(IID_IConfigCenter, &config) != S_OK || !config)
        KES_LOGT("ERR:CAudioProcessWrap QueryInterface ConfigCenter Component failed.\n");
    else
        m_pConfig = static_cast<IConfigCenter*>(config);
}

CAudioProcessWrap::~CAudioProcessWrap()
{
    // The processer was created with m_pConfig, so it goes before the reference that keeps the
    // config centre alive.
    DestroyProcesser();
    if (m_pConfig)
        m_pConfig->Release();
}

HRESULT CAudioProcessWrap::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IAudioProcessor)
        return GetInterface(static_cast<IAudioProcessor*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

void CAudioProcessWrap::DestroyProcesser()
{
    WAudio_Processer_Destroy(m_pProcesser);
    m_pProcesser = nullptr;
}

HRESULT CAudioProcessWrap::Create(const AudioProcesserParam* param, IConfigCenter* config)
{
    KES_LOGT("Call Interface CAudioProcessWrap::Create\n");
    if (!param)
        return E_POINTER;
    DestroyProcesser();
    // A null config keeps the current one, and passing the current one again changes no count. The
    // new object gains its reference before the old one loses its own.
    if (config && config != m_pConfig)
    {
        config->AddRef();
        if (m_pConfig)
            m_pConfig->Release();
        m_pConfig = config;
    }
    // The swapped config stays in place even if this fails, and the previous processer is already
    // gone by then.
    m_pProcesser = WAudio_Processer_Create(false, param, m_pConfig);
    return m_pProcesser ? S_OK : E_FAIL;
}

HRESULT CAudioProcessWrap::Destroy()
{
    KES_LOGT("Call Interface CAudioProcessWrap::Destroy\n");
    DestroyProcesser();
    return S_OK;
}

HRESULT CAudioProcessWrap::SetParam(uint32_t type, const void* value, uint32_t size)
{
    KES_LOGT("Call Interface CAudioProcessWrap::SetParam nParamType[%d]\n", static_cast<int>(type));
    return WAudio_Processer_SetParam(m_pProcesser, type, value, size) ? S_OK : E_FAIL;
}

int32_t CAudioProcessWrap::GetEnergy()
{
    KES_LOGT("Call Interface CAudioProcessWrap::GetEnergy\n");
    return WAudio_Processer_GetEnergy(m_pProcesser);
}

HRESULT CAudioProcessWrap::Encode(audio_filter::AudioCodecFrame* frame)
{
    if (!frame)
        return E_POINTER;
    return WAudio_Processer_Encode(m_pProcesser, frame) ? S_OK : E_FAIL;
}

uint32_t CAudioProcessWrap::GetFrameSize()
{
    return WAudio_Processer_GetFrameSize(m_pProcesser);
}

HRESULT CAudioProcessWrap::GetParam(uint32_t type, void* value, uint32_t size)
{
    KES_LOGT("Call Interface CAudioProcessWrap::GetParam nParamType[%d]\n", static_cast<int>(type));
    return WAudio_Processer_GetParam(m_pProcesser, type, value, size) ? S_OK : E_FAIL;
}

} // namespace av_device
