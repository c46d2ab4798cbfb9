/*
 * Runs one entrance request over a session of its own. Excute finds the entrance record and opens
 * the session, OnSessionCreated writes the request on it, and the reply or a failure code goes to
 * the notify object. Done closes the session and forgets both record and notify, so whatever
 * arrives later is dropped.
 */
#include "meetingcore/confctrl/EntranceConfig.h"

#include "meetingcore/ConfLog.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "sessionmanager/isessionmanager.h"

void EntranceConfig::StartRequestEntranceConfig(IEntranceConfigNotify* notify)
{
    // Stored before Excute, which can report a failure to it before this call returns.
    m_notify = notify;
    Excute();
}

int EntranceConfig::Excute()
{
    // Looked up at each request: the container's records go with its release and come anew
    // with its next start, so a record kept from an earlier request may be gone.
    m_record = GetSessionEventProcessor(m_container->GetSessionProcessorMap(), CONF_STATE_ENTRANCE);
    m_container->GetStateController()->SetCurStateID(CONF_STATE_ENTRANCE);
    if (!m_record)
    {
        OnSessionCreateFailed(0);
        return 0;
    }
    // An earlier request's session must be closed before its id is overwritten below; otherwise
    // nothing here could close it any more.
    CloseSession();
    ClientConfig product;
    m_container->GetConfConfig()->ReadClientConfig(product);
    m_wSessionID = m_container->OpenLoginServerSession(this, m_record, product.wEntranceSrvAppID,
                                                        CConfDataContainer::FrontSession::None);
    if (m_wSessionID == 0)
    {
        OnSessionCreateFailed(0);
        return 0;
    }
    return 1;
}

void EntranceConfig::Done()
{
    CloseSession();
    // m_record may point to a record that is already gone, so it is only compared; calls go
    // through the pointer just looked up.
    SessionEventProcessor* record = m_record
        ? GetSessionEventProcessor(m_container->GetSessionProcessorMap(), CONF_STATE_ENTRANCE)
        : nullptr;
    if (record && record == m_record && record->GetEventCallback() == this)
        record->SetEventCallback(nullptr);
    m_record = nullptr;
    m_notify = nullptr;
}

void EntranceConfig::CloseSession()
{
    // The id stays: closing it again later does nothing.
    if (m_wSessionID != 0 && m_container->m_pSessionManager)
        m_container->m_pSessionManager->CloseSession(m_wSessionID);
}

void EntranceConfig::OnSessionCreated(uint16_t sessionID)
{
    ConfLog("EntranceConfig::OnSessionCreated\n");
    IConfMsgWriter& writer = m_container->m_confMsgProcessor;
    // The writer belongs to the container and is shared, so it is aimed at this session before the
    // request is written.
    writer.SetSessionID(sessionID);
    ClientConfig product;
    m_container->GetConfConfig()->ReadClientConfig(product);
    writer.WriteEntranceConfigReq(product);
}

void EntranceConfig::OnSessionCreateFailed(uint16_t /*sessionID*/)
{
    ConfLog("EntranceConfig::OnSessionCreateFailed\n");
    if (m_notify)
        m_notify->OnEntranceConfigFailed(0x1002);
}

// Until Done clears m_notify, a close is reported as 0x1003 even when the reply has already been
// delivered.
void EntranceConfig::OnSessionClosed(uint16_t /*sessionID*/)
{
    ConfLog("EntranceConfig::OnSessionClosed\n");
    CloseSession();
    if (m_notify)
        m_notify->OnEntranceConfigFailed(0x1003);
}

void EntranceConfig::OnEntranceConfigRep(const char* platformType, const char* configCenterAddr)
{
    if (!m_notify)
        return;
    if (!platformType || !configCenterAddr)
    {
        m_notify->OnEntranceConfigFailed(-1);
        return;
    }
    ConfLog("EntranceConfig::OnEntranceConfigRep,szPlatformType=%s, szConfigCenterAddr=%s\n", platformType,
            configCenterAddr);
    m_notify->OnEntranceConfigRep(platformType, configCenterAddr);
}
