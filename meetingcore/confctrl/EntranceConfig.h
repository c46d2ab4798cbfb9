// The entrance request: before the user logs in, asks the entrance server (command 1000) for
// the platform type and the configuration-centre address (reply 1100). One per data
// container, driven by the application's entrance adaptor.
#pragma once

#include "meetingcore/confctrl/states/ConfStateCallbacks.h"
#include "meetingcore/confctrl/actions/IAction.h"
#include "meetingcore/confctrl/states/IConfEventCallback.h"

#include <cstdint>

class CConfDataContainer;
class SessionEventProcessor;

class EntranceConfig : public IConfEventCallback, public IAction
{
public:
    explicit EntranceConfig(CConfDataContainer* container) : m_container(container) {}
    ~EntranceConfig() override = default;

    void StartRequestEntranceConfig(IEntranceConfigNotify* notify);
    void CancelRequestEntranceConfig() { Cancel(); }
    // The application took the reply.
    void RequestEntranceConfigDone() { Done(); }

    void Cancel() override { Done(); }
    void Done() override;
    int Excute() override;

    void OnEntranceConfigRep(const char* platformType, const char* configCenterAddr) override;
    void OnSessionCreated(uint16_t sessionID) override;
    void OnSessionCreateFailed(uint16_t sessionID) override;
    void OnSessionClosed(uint16_t sessionID) override;

    uint16_t GetSessionID() const { return m_wSessionID; }

private:
    void CloseSession();

    CConfDataContainer* m_container;
    IEntranceConfigNotify* m_notify = nullptr;
    SessionEventProcessor* m_record = nullptr;
    uint16_t m_wSessionID = 0;
};
