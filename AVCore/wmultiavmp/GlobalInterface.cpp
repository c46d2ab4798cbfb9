/*
 * Collects the shared framework interfaces by QueryInterface, holds one reference on each until
 * Uninitialize, and keeps the play clocks by key. The mutex covers the clock map alone: the
 * interface pointers are read without it, so Initialize and Uninitialize must not overlap with
 * their use.
 */
#include "wmultiavmp/GlobalInterface.h"

#include "wmultiavmp/IC2CTransfer.h"
#include "wmultiavmp/MediaLog.h"

#include "WAVDevice/IAudioDevice.h"
#include "WVideo/IVideoRenderManager.h"
#include "frameclient/IComponentFactory.h"
#include "framework/IConfigCenter.h"
#include "framework/IMemoryAllocator.h"
#include "framework/ITimerAllocator.h"
#include "sessionmanager/isessionmanager.h"

namespace wmultiavmp {

namespace {

template <typename T>
void ReleaseInto(T*& p)
{
    // Clearing the pointer makes a repeated release harmless, which the destructor relies on after
    // an explicit Uninitialize.
    if (p)
    {
        p->Release();
        p = nullptr;
    }
}

// Writes out only on success and leaves the caller owning the reference that QueryInterface added.
// Success with a null pointer is reported as E_NOINTERFACE.
template <typename T>
HRESULT Query(IUnknown* from, REFIID iid, T*& out)
{
    if (!from)
        return E_POINTER;
    void* p = nullptr;
    const HRESULT hr = from->QueryInterface(iid, &p);
    if (hr != S_OK || !p)
        return hr != S_OK ? hr : E_NOINTERFACE;
    out = static_cast<T*>(p);
    return S_OK;
}

} // namespace

CGlobalInterface::~CGlobalInterface()
{
    Uninitialize();
}

HRESULT CGlobalInterface::Initialize(IUnknown* framework, IUnknown* audioDevice, IUnknown* renderManager,
                                     IUnknown* sessionManager)
{
    HRESULT hr = S_OK;
    // A null audio device or render manager is skipped and its pointer stays null; a null session
    // manager or framework ends in E_POINTER. On failure the references already taken are kept
    // until Uninitialize. Calling this twice without it would overwrite pointers and leak their
    // references.
    if (audioDevice && (hr = Query(audioDevice, IID_IAudioDevice, m_pAudioDevice)) != S_OK)
    {
        AVMP_LOG("ERR:CGlobalInterface::Initialize Create Audio Device Component failed.\n");
        return hr;
    }
    if (renderManager && (hr = Query(renderManager, IID_IVideoRenderManager, m_pRenderManager)) != S_OK)
    {
        AVMP_LOG("ERR:CGlobalInterface::Initialize Create Render Manager Component failed.\n");
        return hr;
    }
    if ((hr = Query(sessionManager, IID_ISessionManager2, m_pSessionManager)) != S_OK)
    {
        AVMP_LOG("ERR:CGlobalInterface::Initialize Create Session Manager Component failed.\n");
        return hr;
    }
    if ((hr = Query(framework, IID_ITimerAllocator, m_pTimerAllocator)) != S_OK)
    {
        AVMP_LOG("ERR:CGlobalInterface::Initialize Create Timer Allocator Component failed.\n");
        return hr;
    }
    if ((hr = Query(framework, IID_IMemoryAllocator, m_pMemoryAllocator)) != S_OK)
    {
        AVMP_LOG("ERR:CGlobalInterface::Initialize Create Memory Allocator Component failed.\n");
        return hr;
    }
    IComponentFactory* factory = nullptr;
    if (Query(framework, IID_IComponentFactory, factory) == S_OK)
    {
        void* p = nullptr;
        if (factory->CreateComponent(CLSID_C2CTransfer, IID_IC2CTransfer, nullptr, &p) == S_OK && p)
            m_pC2CTransfer = static_cast<IC2CTransfer*>(p);
        // The factory is needed for this one creation, so its reference is not kept.
        factory->Release();
    }
    if (!m_pC2CTransfer)
        AVMP_LOG("ERR:CGlobalInterface::Initialize Create C2CTransfer Component failed.\n");
    if ((hr = Query(framework, IID_IConfigCenter, m_pConfigCenter)) != S_OK)
    {
        AVMP_LOG("ERR:CGlobalInterface::Initialize Create Config Center Component failed.\n");
        return hr;
    }
    return S_OK;
}

void CGlobalInterface::Uninitialize()
{
    ReleaseInto(m_pTimerAllocator);
    ReleaseInto(m_pMemoryAllocator);
    ReleaseInto(m_pSessionManager);
    ReleaseInto(m_pRenderManager);
    ReleaseInto(m_pAudioDevice);
    ReleaseInto(m_pC2CTransfer);
    ReleaseInto(m_pConfigCenter);
    ClearPlaySyncTimes();
}

IPlaySyncTime* CGlobalInterface::GetPlaySyncTime(const char* key)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // A std::string cannot be built from a null pointer, hence the substitute key.
    auto& clock = m_clocks[key ? key : ""];
    if (!clock)
        clock = std::make_unique<CAVPlaySyncTime>();
    // The map owns the clock. The pointer survives the adding of other keys, but
    // ClearPlaySyncTimes destroys the clock, so receivers must have let go of it by then.
    return clock.get();
}

void CGlobalInterface::ClearPlaySyncTimes()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_clocks.clear();
}

} // namespace wmultiavmp
