// Remote changes of the local devices' parameters. The room server forwards relays without
// looking at them, so their source and addressee are whatever the sender wrote: a change is only
// considered when it is addressed to the local user and comes from a participant who is online
// and, for audio and video, leads the meeting (the chair or the main speaker). Anything else is
// dropped before the window is asked.
#include "meetingcore/confctrl/ConfMainAction.h"

#include "meetingcore/ConfLog.h"
#include "meetingcore/VideoParamUtil.h"
#include "meetingcore/confctrl/ConfDataContainer.h"

namespace {

// The remote side never chooses the local devices, and knows encoders up to this id.
constexpr int32_t kLocalDeviceUnchanged = 255;
constexpr int32_t kHighestRemoteEncoder = 7;
constexpr int32_t kFallbackEncoder = 6;

} // namespace

bool CConfMainAction::RemoteMayChange(uint32_t src, uint32_t dst, bool leaderOnly, const char* what)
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
    else if (leaderOnly && sender.bUserRight != RoomUserInfo::RIGHT_CHAIR &&
             sender.bDataState != RoomUserInfo::STATE_DONE)
        refusal = "sender neither chair nor main speaker";
    if (!refusal)
        return true;
    ConfLog("%s from %u to %u dropped: %s.\n", what, src, dst, refusal);
    return false;
}

void CConfMainAction::OnSetAudioParam(uint32_t src, uint32_t dst, const AudioParam& param)
{
    if (!RemoteMayChange(src, dst, true, "OnSetAudioParam"))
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
    if (!RemoteMayChange(src, dst, true, "OnSetVideoParam"))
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
    if (!RemoteMayChange(src, dst, false, "OnSetCameraParam"))
        return;
    m_container->ApplyCameraParam(camera.param, static_cast<uint8_t>(camera.nMediaID));
}
