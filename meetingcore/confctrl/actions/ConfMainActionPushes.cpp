// The room's participant and media pushes: the participant table is kept in step, the reception
// of single users' audio follows their states (unless the room mixes audio), and the window hears
// every change. Main thread.
#include "meetingcore/confctrl/actions/ConfMainAction.h"

#include "meetingcore/ConfLog.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "WAVDevice/IAudioDevice.h"

#include <utility>

namespace {

constexpr uint8_t kStateDone = RoomUserInfo::STATE_DONE;
// With these client modes the room's audio arrives as one mixed stream.
bool IsMixMode(int32_t clientMode)
{
    return clientMode == 2 || clientMode == 3;
}
// Online participants outside group rooms.
constexpr uint32_t kOnlineInMainRoom = 4;
constexpr uint8_t kMediaAudio = 1;

} // namespace

// Reads the configuration on every call, so a changed client mode counts from the next push on.
// Without a configuration the mode of a new ClientConfig decides.
bool CConfMainAction::MixMode()
{
    ClientConfig config;
    if (m_container->m_pConfConfig)
        m_container->m_pConfConfig->ReadClientConfig(config);
    return IsMixMode(config.ClientCapa.nClientMode);
}

uint32_t CConfMainAction::LocalUserID()
{
    return m_container->m_userManager.GetLocalUserID();
}

void CConfMainAction::OnDeptList(const DeptNodeList& depts, bool end)
{
    m_container->m_userManager.AddDeptList(depts, end);
}

// Stores each participant, opens their audio where needed and picks one of three notifications.
// Any participant in an awaited list is told as present. Otherwise someone already in the table is
// told as online and someone new as entering.
void CConfMainAction::OnUserEnter(const std::vector<RoomUserInfo>& users)
{
    CUserManager& manager = m_container->m_userManager;
    ConfLog("OnUserEnter:(%d)(%d).\n", static_cast<int>(users.size()), static_cast<int>(manager.GetUserCount()));
    const bool mixed = MixMode();
    // The flag is read and cleared in one step, so one push counts as the awaited list and the
    // next one is treated as real arrivals. An empty push uses it up as well.
    const bool alreadyPresent = std::exchange(m_presentListAwaited, false);
    for (const RoomUserInfo& incoming : users)
    {
        RoomUserInfo record = incoming;
        RoomUserInfo known;
        const bool present = manager.GetUser(record.dwUserID, known);
        if (present)
            manager.ModifyUser(record.dwUserID, record);
        else
            manager.AddUser(record);
        // Reception is opened for a remote participant whose audio is already on, since no
        // OnUserAudioState need follow for them. Mixed rooms are left out because their audio
        // doesn't come per user.
        if (record.audioChannel.bState == kStateDone && m_container->m_pMultiAVMP && !mixed &&
            record.dwUserID != LocalUserID())
        {
            m_container->StartRecvUserAudio(record.dwUserID);
            // Read again so the window is told what the table holds after reception was started.
            manager.GetUser(record.dwUserID, record);
        }
        if (present && !alreadyPresent)
        {
            if (m_pNotify)
                m_pNotify->OnUserOnline(record);
            continue;
        }
        if (m_pNotify)
            alreadyPresent ? m_pNotify->OnUserPresent(record) : m_pNotify->OnUserEnter(record);
        // Runs after the record was stored, because OnUserDataState ignores users it can't find.
        // It may credit the companion's state to the local user.
        if (record.dwUserID == manager.GetCompanionUserID())
            OnUserDataState(record.dwUserID, record.bDataState);
    }
}

// Stops the user's audio, marks the record offline, tells the window and then decides whether the
// record goes.
void CConfMainAction::OnUserLeave(uint32_t userID)
{
    CUserManager& manager = m_container->m_userManager;
    ConfLog("OnUserLeave:%u; (%d).\n", userID, static_cast<int>(manager.GetUserCount()));
    RoomUserInfo user;
    const bool known = manager.GetUser(userID, user);
    if (known)
    {
        if (user.audioChannel.bState == kStateDone && m_container->m_pMultiAVMP)
            m_container->StopRecvUserAudio(userID);
        manager.ModifyUserOffline(userID);
    }
    if (m_pNotify)
        m_pNotify->OnUserLeave(userID);
    // A known user of type 1 stays in the table as offline. When they return, OnUserEnter finds
    // the record and reports them as online instead of entering.
    if (!known || user.bUserType != 1)
        manager.RemoveUser(userID);
}

// Does nothing when the kicker isn't in the participant table. Otherwise the main session is
// closed first, then the login session, and the window is told last.
void CConfMainAction::OnUserKicked(uint32_t kickerID, uint32_t kickedID)
{
    (void)kickedID;
    RoomUserInfo kicker;
    if (!m_container->m_userManager.GetUser(kickerID, kicker))
        return;
    m_container->CloseMainSession();
    m_container->CloseLoginSession();
    if (m_pNotify)
        m_pNotify->OnUserKicked(kickerID);
}

void CConfMainAction::OnCloseRoom(uint32_t reason)
{
    if (m_pNotify)
        m_pNotify->OnCloseRoom(reason);
}

// Applies announced device changes to a copy of the record, which is stored once near the end,
// before the window is told. Operation 1 adds or replaces, 2 modifies and 3 removes, for audio and
// video alike.
void CConfMainAction::OnUserAVInfoState(uint32_t userID, uint8_t hasAudio, int8_t hasVideo, uint8_t hasDefDev,
                                        const AudioChannel& audio, uint32_t defVideoDevID,
                                        const CVideoChannelManager::ChannelMap& videos)
{
    CUserManager& manager = m_container->m_userManager;
    RoomUserInfo user;
    if (!manager.GetUser(userID, user))
        return;
    if (hasAudio)
    {
        ConfLog("CConfMainAction::OnUserAVInfoState,UserID = %d,HasAudio = %d,Operation = %d,MediaID = %d.\n",
                static_cast<int>(userID), audio.bHasAudio, audio.nOperation, audio.bID);
        // Worked out before the switch, because case 1 overwrites the stored state this depends
        // on.
        const bool remoteOpen = userID != LocalUserID() && user.audioChannel.bState == kStateDone;
        if (remoteOpen && (audio.nOperation == 1 || audio.nOperation == 3))
            m_container->StopRecvUserAudio(userID);
        switch (audio.nOperation)
        {
        case 3:
            // Just the has-audio flag is cleared; the channel's other fields stay as stored.
            user.audioChannel.bHasAudio = 0;
            break;
        case 2:
            // A modification takes over name, operation and id. The state and the source id stay,
            // so audio that is on isn't affected.
            user.audioChannel.strName = audio.strName;
            user.audioChannel.nOperation = audio.nOperation;
            user.audioChannel.bID = audio.bID;
            break;
        case 1:
            // Has to be sent before the assignments below, since it needs the id of the old
            // channel, not the announced one.
            if (remoteOpen)
                Writer().WriteUserAudioState(userID, user.audioChannel.bID, 0);
            user.audioChannel.nCapDevIndex = audio.nCapDevIndex;
            user.audioChannel.nOperation = audio.nOperation;
            user.audioChannel.bID = audio.bID;
            user.audioChannel.bState = audio.bState;
            user.audioChannel.bHasAudio = audio.bHasAudio;
            user.audioChannel.dwSourceID = audio.dwSourceID;
            user.audioChannel.strName = audio.strName;
            break;
        default:
            break;
        }
    }
    if (hasVideo)
    {
        for (const auto& [id, entry] : videos)
        {
            const uint8_t channelID = static_cast<uint8_t>(id);
            if (entry.nOperation == 1)
            {
                VideoChannel added = entry;
                // A new channel starts as not received, whatever the push carried in that field.
                added.bRecvVideo = 0;
                user.vclMgr.AddChannel(added);
            }
            else if (entry.nOperation == 2)
            {
                // A default-device change re-announces the channels; their settings stay.
                if (!hasDefDev)
                    user.vclMgr.ModifyChannel(channelID, entry);
            }
            else if (entry.nOperation == 3)
                user.vclMgr.RemoveChannel(channelID);
        }
    }
    if (hasDefDev)
        user.nDefVideoDevID = static_cast<int32_t>(defVideoDevID);
    manager.ModifyUser(userID, user);
    if (m_pNotify)
        m_pNotify->OnUserAVInfoState(userID);
}

// Stores the new state for every known user, then follows it in one of two ways. The local user's
// change drives the energy meter and the recording, while a remote user's change starts or stops
// reception unless the room mixes audio.
void CConfMainAction::OnUserAudioState(uint32_t userID, uint8_t channelID, uint8_t state)
{
    CUserManager& manager = m_container->m_userManager;
    RoomUserInfo user;
    if (!manager.GetUser(userID, user))
        return;
    ConfLog("OnUserAudioState,UserID = %d,HasAudio = %d,Operation = %d,MediaID = %d.\n", static_cast<int>(userID),
            user.audioChannel.bHasAudio, user.audioChannel.nOperation, user.audioChannel.bID);
    // Kept from before the update so that closing can be told from other changes. Going from done
    // to 0 stops the stream, while going from 0 to 1 has nothing to stop.
    const uint8_t oldState = user.audioChannel.bState;
    const bool mixed = MixMode();
    RoomUserInfo local;
    manager.GetLocalUser(local);
    user.audioChannel.bState = state;
    manager.ModifyUser(userID, user);

    // During the local user's private talk just the record and the window follow. When the talk
    // ends, ProcessPrivateTalk reopens audio from the states stored here, so ModifyUser must stay
    // outside this condition.
    if (local.bPrivateTalkState != kStateDone)
    {
        ConfLog("OnUserAudioState,UserID = %d,bPrivateTalkState is not Done.\n", static_cast<int>(userID));
        if (userID == LocalUserID())
        {
            if (state == kStateDone)
            {
                if (m_container->m_pAudioEnergy)
                    m_container->m_pAudioEnergy->AddUser(user);
                m_container->m_confRecorder.UpdateRecordStream(userID, kMediaAudio, 0, true, 0);
            }
            else
            {
                if (m_container->m_pAudioEnergy)
                    m_container->m_pAudioEnergy->RemoveUser(userID);
                // The recorder is told to drop the stream only if it was open before, whereas the
                // energy meter is asked to remove the user on every state other than done.
                if (oldState == kStateDone)
                    m_container->m_confRecorder.UpdateRecordStream(userID, kMediaAudio, 0, false, 0);
            }
        }
        else if (!mixed)
        {
            ConfLog("OnUserAudioState,!bMixMode.\n");
            if (state == kStateDone)
            {
                ConfLog("OnUserAudioState,bAudioState == STATE_DONE.\n");
                m_container->StartRecvUserAudio(userID);
            }
            else if (oldState == kStateDone)
            {
                ConfLog("OnUserAudioState,bAudioState != STATE_DONE.\n");
                m_container->StopRecvUserAudio(userID);
            }
        }
    }
    if (m_pNotify)
        m_pNotify->OnUserAudioState(userID, channelID, state);
}

void CConfMainAction::OnUserDataState(uint32_t userID, uint8_t state)
{
    CUserManager& manager = m_container->m_userManager;
    RoomUserInfo local;
    // A companion terminal's presenter state belongs to the local user it accompanies.
    if (manager.GetLocalUser(local) && local.TerminalType == 6 && userID == manager.GetCompanionUserID())
        userID = local.dwUserID;
    RoomUserInfo user;
    if (!manager.GetUser(userID, user))
        return;
    user.bDataState = state;
    manager.ModifyUser(userID, user);
    // UpdateWBOperateRight takes no arguments, so the new state must already be in the table when
    // it is called.
    if (userID == LocalUserID())
        m_container->UpdateWBOperateRight();
    if (m_pNotify)
        m_pNotify->OnUserDataState(userID, state);
}

// Takes over just the state of each channel. The table is updated for all channels before the
// first notification, so a window that looks up the user finds them complete.
void CConfMainAction::OnUserVideoState(uint32_t userID, const CVideoChannelManager::ChannelMap& videos)
{
    CUserManager& manager = m_container->m_userManager;
    RoomUserInfo user;
    if (!manager.GetUser(userID, user))
        return;
    for (const auto& [id, entry] : videos)
    {
        VideoChannel channel;
        // A channel missing from the record is skipped here, yet the loop below still reports it
        // to the window.
        if (user.vclMgr.GetChannel(static_cast<uint8_t>(id), channel))
        {
            channel.bState = entry.bState;
            user.vclMgr.ModifyChannel(static_cast<uint8_t>(id), channel);
        }
    }
    manager.ModifyUser(userID, user);
    if (!m_pNotify)
        return;
    for (const auto& [id, entry] : videos)
        m_pNotify->OnUserVideoState(userID, entry.bState, static_cast<uint8_t>(id));
}

// The single-field pushes: the field is stored for a known user, then the window hears it.
template <typename Apply>
bool CConfMainAction::UpdateKnownUser(uint32_t userID, Apply apply)
{
    CUserManager& manager = m_container->m_userManager;
    RoomUserInfo user;
    if (!manager.GetUser(userID, user))
        return false;
    // The change is made on a copy, and ModifyUser is what stores it. For an unknown user apply
    // doesn't run at all, so anything a caller captures inside it keeps its earlier value.
    apply(user);
    manager.ModifyUser(userID, user);
    return true;
}

void CConfMainAction::OnUserVNCState(uint32_t userID, uint8_t state)
{
    // The update stands to the left of the window check so that the table is kept in step even
    // without a window.
    if (UpdateKnownUser(userID, [&](RoomUserInfo& u) { u.bVNCState = state; }) && m_pNotify)
        m_pNotify->OnUserVNCState(userID, state);
}

void CConfMainAction::OnUserVNCAudioState(uint32_t userID, uint8_t audioID)
{
    if (UpdateKnownUser(userID, [&](RoomUserInfo& u) { u.bVNCAudioID = audioID; }) && m_pNotify)
        m_pNotify->OnUserVNCAudioState(userID, audioID);
}

void CConfMainAction::OnUserMediaShare(uint32_t userID, uint8_t audioShareID, uint8_t videoShareID, uint8_t state)
{
    const bool known = UpdateKnownUser(userID, [&](RoomUserInfo& u) {
        u.bAudioShareID = audioShareID;
        u.bVideoShareID = videoShareID;
        u.bMediaShareState = state;
    });
    if (known && m_pNotify)
        m_pNotify->OnUserMediaShare(userID, audioShareID, videoShareID, state);
}

void CConfMainAction::OnUserAudioOutMute(uint32_t userID, uint8_t mute)
{
    if (!UpdateKnownUser(userID, [&](RoomUserInfo& u) { u.bAudioOutMute = mute; }))
        return;
    // The local user's mute also has to reach the playback device; for others it is just recorded
    // and shown.
    if (userID == LocalUserID())
        if (IAudioDevice* device = m_container->GetAudioDevice())
            device->SetPlaySoftMute(mute != 0);
    if (m_pNotify)
        m_pNotify->OnUserAudioOutMute(userID, mute);
}

// Five personal fields are merged into the stored record. The window is told that merged record,
// not the pushed one, so fields outside the five come from the table.
void CConfMainAction::OnUserUpdateInfo(const RoomUserInfo& record)
{
    RoomUserInfo told = record;
    const bool known = UpdateKnownUser(record.dwUserID, [&](RoomUserInfo& u) {
        u.bSex = record.bSex;
        u.strNickName = record.strNickName;
        u.strTel = record.strTel;
        u.strMobile = record.strMobile;
        u.strEMail = record.strEMail;
        told = u;
    });
    if (!known)
        return;
    ICallUserManager* calls = m_container->GetCallUserManager();
    CallUserInfo callee;
    // A participant who also has a call-out entry gets the new name and info there too. Terminal
    // type 4 is set only in the record told to the window, after the table was written.
    if (calls && calls->GetUserByRoomUserID(record.dwUserID, callee))
    {
        calls->UpdateCallingUser(callee.dwCallID, record.strNickName, record.bSex);
        callee.strCalleeNickName = record.strNickName;
        callee.dwCalleeInfo = record.bSex;
        // The container has no call-out user notify to hand the record to.
        told.TerminalType = 4;
    }
    if (m_pNotify)
        m_pNotify->OnUserUpdateInfo(told);
}

void CConfMainAction::OnWBMarkState(uint32_t userID, uint8_t state)
{
    RoomUserInfo after;
    const bool known = UpdateKnownUser(userID, [&](RoomUserInfo& u) {
        u.bWBMarkState = state;
        after = u;
    });
    if (!known)
        return;
    // A local user whose data state is done keeps the present whiteboard right, so a changed mark
    // state calls for no new calculation then.
    if (userID == LocalUserID() && after.bDataState != kStateDone)
        m_container->UpdateWBOperateRight();
    if (m_pNotify)
        m_pNotify->OnUserWBMarkState(userID, state);
}

void CConfMainAction::OnUserRight(uint32_t userID, uint8_t right)
{
    if (!UpdateKnownUser(userID, [&](RoomUserInfo& u) { u.bUserRight = right; }))
        return;
    // Comes after the right was stored, for the same reason as in OnUserDataState.
    if (userID == LocalUserID())
        m_container->UpdateWBOperateRight();
    if (m_pNotify)
        m_pNotify->OnUserRight(userID, right);
}

void CConfMainAction::OnUserEnableChat(uint32_t userID, int8_t enable)
{
    // The table keeps the value unsigned while the window gets it signed: a pushed -1 is stored as
    // 255 and told as -1.
    const uint8_t flag = static_cast<uint8_t>(enable);
    if (UpdateKnownUser(userID, [&](RoomUserInfo& u) { u.bEnableChat = flag; }) && m_pNotify)
        m_pNotify->OnUserEnableChat(userID, enable);
}

// When a remote user's group state becomes done, their open audio is stopped. Unlike the other
// single-field pushes, this one reaches the window even for an unknown user.
void CConfMainAction::OnUserGroupState(uint32_t userID, uint8_t state)
{
    RoomUserInfo after;
    const bool known = UpdateKnownUser(userID, [&](RoomUserInfo& u) {
        u.bGroupState = state;
        after = u;
    });
    if (known && state == kStateDone && userID != LocalUserID() && after.audioChannel.bState == kStateDone &&
        m_container->m_pMultiAVMP)
        m_container->StopRecvUserAudio(userID);
    if (m_pNotify)
        m_pNotify->OnUserGroupStateMsg(userID, state);
}

// The window hears the raw entry at once, while the processing is queued so that entries are
// handled one after another in order of arrival.
void CConfMainAction::OnUserPrivateTalkState(uint32_t operatorID, uint32_t userID, uint32_t partnerID, uint8_t state)
{
    const PrivateTalkEntry entry{operatorID, userID, partnerID, state};
    if (m_pNotify)
        m_pNotify->OnProprcessUserPrivateTalkState(entry);
    // Must be read before the push_back, which would make the queue look busy in every case.
    const bool busy = !m_lstPrivateTalk.empty();
    m_lstPrivateTalk.push_back(entry);
    // A push raised while one is processed waits its turn in the loop below.
    if (busy)
        return;
    while (!m_lstPrivateTalk.empty())
    {
        // Copied because Done() may empty the queue during the call. The entry itself stays queued
        // until it is processed, which is how a nested push recognises that it has to wait.
        const PrivateTalkEntry front = m_lstPrivateTalk.front();
        ProcessPrivateTalk(front);
        // Done() may have emptied the queue from inside a notification.
        if (!m_lstPrivateTalk.empty())
            m_lstPrivateTalk.pop_front();
    }
}

// Stores the talk state and switches whom the local user hears. State 1 pairs the two records,
// done narrows reception to the partner and 0 after done restores the others.
void CConfMainAction::ProcessPrivateTalk(const PrivateTalkEntry& entry)
{
    CUserManager& manager = m_container->m_userManager;
    const uint32_t userID = entry.userID;
    const uint32_t partnerID = entry.partnerID;
    const uint8_t state = static_cast<uint8_t>(entry.state);
    RoomUserInfo user;
    if (!manager.GetUser(userID, user))
        return;
    const bool local = userID == LocalUserID();
    const uint8_t oldState = user.bPrivateTalkState;
    // Needed when the talk ends: the audio to stop is that of the earlier partner, and the ending
    // push may name a different id.
    const uint32_t oldPartner = user.dwPrivateTalkDstUserID;
    user.bPrivateTalkState = state;
    user.dwPrivateTalkDstUserID = partnerID;
    manager.ModifyUser(userID, user);

    // The partner's record is paired right away when the local user's state becomes 1, without
    // waiting for a push about the partner.
    if (state == 1 && local)
    {
        RoomUserInfo partner;
        if (manager.GetUser(partnerID, partner))
        {
            partner.bPrivateTalkState = 1;
            partner.dwPrivateTalkDstUserID = userID;
            manager.ModifyUser(partnerID, partner);
        }
    }

    // In a mixed room there is no audio per user to switch, so just the records and the window
    // follow.
    if (local && !MixMode())
    {
        std::vector<RoomUserInfo> others;
        manager.GetUserList(others, kOnlineInMainRoom);
        if (state == kStateDone)
        {
            // The local user now hears only the partner.
            for (const RoomUserInfo& other : others)
                if (other.audioChannel.bState == kStateDone)
                    m_container->StopRecvUserAudio(other.dwUserID);
            // Must follow the loop, which also stops the partner if they are among the others with
            // open audio.
            m_container->StartRecvUserAudio(partnerID);
        }
        else if (state == 0 && oldState == kStateDone)
        {
            // Stopped first, because the loop may start this same user again as one of the others.
            // A talk that goes from 1 to 0 without having been done doesn't come here, as
            // reception was not narrowed.
            m_container->StopRecvUserAudio(oldPartner);
            for (const RoomUserInfo& other : others)
                if (other.audioChannel.bState == kStateDone)
                    m_container->StartRecvUserAudio(other.dwUserID);
        }
    }
    // The old state goes along because the table already holds the new one.
    if (m_pNotify)
        m_pNotify->OnUserPrivateTalkState(entry.operatorID, userID, partnerID, state, oldState);
}
