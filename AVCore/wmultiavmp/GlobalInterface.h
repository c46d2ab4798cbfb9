// The framework interfaces that every session of one media processor shares, and the registry
// of play clocks, one per remote user, that its receivers share.
#pragma once

#include "avcommon/AVPlaySyncTime.h"

#include "wbase/WTypes.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

class IUnknown;
class ISessionManager2;
class IAudioDevice;
class IVideoRenderManager;
class ITimerAllocator;
class IMemoryAllocator;
class IC2CTransfer;
class IConfigCenter;

namespace wmultiavmp {

class CGlobalInterface
{
public:
    CGlobalInterface() = default;
    virtual ~CGlobalInterface();
    CGlobalInterface(const CGlobalInterface&) = delete;
    CGlobalInterface& operator=(const CGlobalInterface&) = delete;

    // Takes one reference on each interface. Stops at the first one missing, except the
    // optional client-to-client relay, and returns its code. Call before any session starts.
    HRESULT Initialize(IUnknown* framework, IUnknown* audioDevice, IUnknown* renderManager, IUnknown* sessionManager);
    void Uninitialize();

    // The clock of the key, made the first time the key is asked for.
    IPlaySyncTime* GetPlaySyncTime(const char* key);
    void ClearPlaySyncTimes();

    ISessionManager2* SessionManager() const { return m_pSessionManager; }
    IAudioDevice* AudioDevice() const { return m_pAudioDevice; }
    IVideoRenderManager* RenderManager() const { return m_pRenderManager; }
    ITimerAllocator* TimerAllocator() const { return m_pTimerAllocator; }
    IMemoryAllocator* MemoryAllocator() const { return m_pMemoryAllocator; }
    IC2CTransfer* C2CTransfer() const { return m_pC2CTransfer; }
    IConfigCenter* ConfigCenter() const { return m_pConfigCenter; }

private:
    ISessionManager2* m_pSessionManager = nullptr;
    IAudioDevice* m_pAudioDevice = nullptr;
    IVideoRenderManager* m_pRenderManager = nullptr;
    ITimerAllocator* m_pTimerAllocator = nullptr;
    IMemoryAllocator* m_pMemoryAllocator = nullptr;
    IC2CTransfer* m_pC2CTransfer = nullptr;
    IConfigCenter* m_pConfigCenter = nullptr;
    std::mutex m_mutex;
    std::map<std::string, std::unique_ptr<CAVPlaySyncTime>> m_clocks;
};

} // namespace wmultiavmp
