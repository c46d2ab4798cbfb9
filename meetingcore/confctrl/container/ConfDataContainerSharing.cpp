// The data container's whiteboard, remote video and desktop sharing, for the application and
// the in-meeting action.
#include "meetingcore/confctrl/container/ConfDataContainer.h"

#include "meetingcore/ConfLog.h"
#include "meetingcore/confctrl/messages/CommonMsgHandler.h"

#include "WVncMP/IVncHostMP.h"
#include "WVncMP/IVncViewMP.h"
#include "multiwhiteboard/IWMultiWhiteBoard.h"
#include "sessionmanager/isessionmanager.h"
#include "wmultiavmp/IMultiAVMP.h"

#include <utility>

// Without a notify target this is a plain getter. With one, the board's present session is
// destroyed and a new one created on the same object from m_serverInfo.WBDoc, so the server
// records of the current room must already be in place. Null means no board or a failed creation.
multiwhiteboard::IWMultiWhiteBoard* CConfDataContainer::CreateWhiteBoard(multiwhiteboard::IMultiWhiteBoardNotify* notify)
{
    if (!notify || !m_pWhiteBoard)
        return m_pWhiteBoard;
    const uint32_t localID = LocalUserID();
    m_pWhiteBoard->Destroy();
    std::string folder;
    m_pConfConfig->GetUserDataDir(folder);
    const LoginServerEntry& wb = m_serverInfo.WBDoc;
    if (FAILED(m_pWhiteBoard->Create(2, wb.guid, localID, wb.dwCheckCode, wb.wAppID, wb.strAddr.c_str(), folder.c_str(),
                                     notify)))
    {
        ConfLog("Create WhiteBoard Failed.\n");
        return nullptr;
    }
    // Sets the new session's access from the local user's present state.
    UpdateWBOperateRight();
    return m_pWhiteBoard;
}

// Only a local user who is in the list with the data state done may write, and gets all 16 bits of
// the mask. Anyone else, including a user not yet listed, gets 0.
void CConfDataContainer::UpdateWBOperateRight()
{
    if (!m_pWhiteBoard)
        return;
    RoomUserInfo local;
    const bool presenter = m_userManager.GetUser(LocalUserID(), local) && local.bDataState == RoomUserInfo::STATE_DONE;
    m_pWhiteBoard->SetAccessMode(presenter ? 0xFFFF : 0);
}

// False without a media processor as well as on a failed request, so the caller needs no test of
// its own.
bool CConfDataContainer::StartRecvVideo(uint32_t userID, uint32_t renderID, int32_t mediaID)
{
    return m_pMultiAVMP &&
           !FAILED(m_pMultiAVMP->StartRecvMedia(userID, MULTIAV_MEDIATYPE_VIDEO, mediaID, static_cast<int32_t>(renderID)));
}

void CConfDataContainer::StopRecvVideo(uint32_t userID, int32_t mediaID)
{
    if (m_pMultiAVMP)
        m_pMultiAVMP->StopRecvMedia(userID, MULTIAV_MEDIATYPE_VIDEO, mediaID);
}

// Builds a new host for each share instead of restarting the old one. The session manager, media
// processor and audio device are handed over before StartHost; the last two may be null in a
// meeting without media.
IVncHostMP* CConfDataContainer::StartVncHost(const VncHostConfig* config)
{
    StopVncHost();
    // One host at a time on the screen and the sound: the old one ends before the new starts.
    m_stoppedHosts.WaitAll();
    void* host = nullptr;
    if (!Create(CLSID_VncHostMP, IID_IVncHostMP, &host))
    {
        ConfLog("Create VncHostMP Component Failed.\n");
        return nullptr;
    }
    m_pVncHost = static_cast<IVncHostMP*>(host);
    m_pAudioDevice = m_deviceDataManager.GetAudioDevice();
    // Zero-filled, so that without a message handler the host is given an empty target and not
    // stray memory.
    WBASE_NOTIFY target{};
    if (m_pCommonMsgHandler)
        m_pCommonMsgHandler->MakeVncHostNotify(&target);
    m_pVncHost->Initialize(m_pSessionManager, &target, m_pMultiAVMP, m_pAudioDevice);
    const LoginServerEntry& vnc = m_serverInfo.VNCServer;
    m_pVncHost->StartHost(&vnc.guid, LocalUserID(), vnc.dwCheckCode, vnc.wAppID, vnc.strAddr.c_str(), config);
    return m_pVncHost;
}

void CConfDataContainer::StopVncHost()
{
    if (!m_pVncHost)
        return;
    // The share ends for the room at once; the host's last reference goes on a thread of its
    // own, since it waits for the update the host's thread may still be busy with.
    m_pVncHost->StopHost();
    // The member is emptied in the same step that hands its reference over, so a repeated stop
    // returns at once and no one reaches the host through it while it ends.
    m_stoppedHosts.Release(std::exchange(m_pVncHost, nullptr));
}

IVncViewMP* CConfDataContainer::StartVncViewWithConfig(uint32_t userID, const VncViewConfig* config,
                                                       WBASE_NOTIFY* notify)
{
    // One view at a time: the old one goes even if no new one can follow, so with bEnableApp off
    // the call amounts to a stop.
    StopVncView();
    ClientConfig product;
    m_pConfConfig->ReadClientConfig(product);
    if (!m_pComponentFactory || !product.config.bEnableApp)
        return m_pVncView;
    void* view = nullptr;
    if (!Create(CLSID_VncViewMP, IID_IVncViewMP, &view))
    {
        ConfLog("Create VncViewMP Component Failed.\n");
        return nullptr;
    }
    m_pVncView = static_cast<IVncViewMP*>(view);
    if (FAILED(m_pVncView->Initialize(m_pSessionManager, notify)))
    {
        ConfLog("Initialize VncViewMP Failed.\n");
        return nullptr;
    }
    // Read at each start, so a view opened after a room switch uses the server of the room that is
    // current then.
    const LoginServerEntry& vnc = m_serverInfo.VNCServer;
    m_pVncView->StartView(&vnc.guid, LocalUserID(), userID, vnc.dwCheckCode, vnc.wAppID, vnc.strAddr.c_str(), config);
    return m_pVncView;
}

// The view is stopped before its reference goes. The null test lets room switches, a new view and
// the teardown call this without knowing whether a view is open.
void CConfDataContainer::StopVncView()
{
    if (!m_pVncView)
        return;
    m_pVncView->StopView();
    ReleaseMember(m_pVncView);
}
