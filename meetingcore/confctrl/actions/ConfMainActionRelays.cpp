// Relays that change or drive the local devices, and the control of a desktop share. The room
// server forwards a relay to its addressee with the id of the participant that sent it in place
// of whatever the sender wrote, so the source names a participant of the room; whether that
// participant may ask is decided here from its record in the participant list. A relay is only
// considered when it is addressed to the local user and comes from a participant who is online
// and holds the right its kind needs. Anything else is dropped, with a log line, before the
// window is asked.
#include "meetingcore/confctrl/actions/ConfMainAction.h"

#include "meetingcore/ConfLog.h"
#include "meetingcore/config/VideoParamUtil.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"

namespace {

// The remote side never chooses the local devices, and knows encoders up to this id.
constexpr int32_t kLocalDeviceUnchanged = 255;
constexpr int32_t kHighestRemoteEncoder = 7;
constexpr int32_t kFallbackEncoder = 6;
// A participant's desktop-share state while it shares.
constexpr uint8_t kSharingDesktop = 2;

} // namespace

bool CConfMainAction::RelaySenderMay(uint32_t src, uint32_t dst, RelayRight right, const char* what)
{
    CUserManager& users = m_container->m_userManager;
    RoomUserInfo sender;
    const char* refusal = nullptr;
    if (dst != users.GetLocalUserID())
        refusal = "not addressed to the local user";
    else if (!users.GetUser(src, sender))
        refusal = "unknown sender";
    else if (sender.bUserState != 0)
        refusal = "sender offline";
    else if (right == RelayRight::Leader && sender.bUserRight != RoomUserInfo::RIGHT_CHAIR &&
             sender.bDataState != RoomUserInfo::STATE_DONE)
        refusal = "sender neither chair nor main speaker";
    else if (right == RelayRight::DesktopShare && sender.bVNCState != kSharingDesktop)
    {
        // The share's viewer asks its host: then it is the local user who shares.
        RoomUserInfo local;
        if (!users.GetUser(dst, local) || local.bVNCState != kSharingDesktop)
            refusal = "neither sender nor local user shares a desktop";
    }
    if (!refusal)
        return true;
    ConfLog("%s from %u to %u dropped: %s.\n", what, src, dst, refusal);
    return false;
}

void CConfMainAction::OnSetAudioParam(uint32_t src, uint32_t dst, const AudioParam& param)
{
    if (!RelaySenderMay(src, dst, RelayRight::Leader, "OnSetAudioParam"))
        return;
    AudioParam asked = param;
    asked.nCapDevIndex = kLocalDeviceUnchanged;
    asked.nPlayDevIndex = kLocalDeviceUnchanged;
    if (asked.nEncoderID > kHighestRemoteEncoder)
        asked.nEncoderID = kFallbackEncoder;
    if (m_pNotify && m_pNotify->OnSetAudioParamByRemote(asked))
        m_container->ApplyAudioParam(asked, src);
}

void CConfMainAction::OnSetVideoParam(uint32_t src, uint32_t dst, int8_t enableQos, const VideoParam& param)
{
    if (!RelaySenderMay(src, dst, RelayRight::Leader, "OnSetVideoParam"))
        return;
    ClientConfig product;
    if (m_container->m_pConfConfig)
        m_container->m_pConfConfig->ReadClientConfig(product);
    VideoParam asked = param;
    VideoParamUtil::MatchDefaultSize(asked);
    VideoParamUtil::AdjustSize(asked, product.bCameraVerticalMode != 0);
    if (!m_pNotify || !m_pNotify->OnSetVideoParamByRemote(asked))
        return;
    // The network part of the change is applied only once the user agreed to the change.
    NetworkParam net;
    m_container->GetLoginNetworkParamFromCache(net);
    const uint8_t qos = static_cast<uint8_t>(enableQos);
    if (qos != net.bEnableQos)
    {
        net.bEnableQos = qos;
        m_container->SetLoginNetworkParamToCache(net);
        if (m_container->m_pConfConfig)
            m_container->m_pConfConfig->WriteNetParam(net);
        m_container->ApplyNetParam(net);
    }
    m_container->UpdateVideoParam(asked, src);
}

void CConfMainAction::OnSetCameraParam(uint32_t src, uint32_t dst, const RemoteCameraParam& camera)
{
    if (!RelaySenderMay(src, dst, RelayRight::Online, "OnSetCameraParam"))
        return;
    m_container->ApplyCameraParam(camera.param, static_cast<uint8_t>(camera.nMediaID));
}

void CConfMainAction::OnControlCamera(uint32_t src, uint32_t dst, uint8_t command, uint8_t cameraID)
{
    // Turning or zooming the local camera is a change of the local devices.
    if (RelaySenderMay(src, dst, RelayRight::Leader, "OnControlCamera"))
        Tell(&IConfMainNotify::OnControlCamera, src, dst, command, cameraID);
}

void CConfMainAction::OnVNCControlState(uint32_t src, uint32_t dst, uint8_t state)
{
    if (RelaySenderMay(src, dst, RelayRight::DesktopShare, "OnVNCControlState"))
        Tell(&IConfMainNotify::OnVNCControlState, src, dst, state);
}
