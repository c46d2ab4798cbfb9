/*
 * Connects the meeting window to the main-room state in both directions. Binding hands one notify
 * object to the state and to the file-list dispatcher; from then on events reach the window
 * through it. Window requests are narrowed to the core's types, converted where they carry
 * records, and passed through Request() to the state's main action. Without that action a request
 * is dropped with no report to the caller. Leaving or reconnecting withdraws the notify from the
 * file list, and setUICallback has to run again to register it.
 */
#include "bridge/states/MeetingRoomStateAdaptor.h"

#include "bridge/container/BridgeDataContainer.h"
#include "bridge/converters/ChannelConverters.h"
#include "bridge/converters/ChatConverters.h"
#include "bridge/converters/UserConverters.h"
#include "bridge/converters/WndStateConverters.h"
#include "meetingcore/confctrl/actions/IConfMainAction.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "meetingcore/confctrl/container/FileNotifyDispatcher.h"
#include "meetingcore/confctrl/states/ConfStates.h"
#include "sessionmanager/isessionmanager.h"
#include "wmultiavmp/IMultiAVMP.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{

// Has to match the id under which the main-room state is registered; with another id the
// dynamic_cast below gives null and every request is dropped.
constexpr int kMainRoomStateId = 6;

// Looked up on each use instead of being kept, so the absence of the container is noticed each
// time.
FileNotifyDispatcher* FileListDispatcher()
{
    CConfDataContainer* container = BridgeDataContainer();
    return container ? container->m_pFileNotifyDispatcher : nullptr;
}

// The network level for the worse of the two loss rates: 5 with no loss, one step down for
// every two points, 1 from 7 on. A negative rate counts as no loss.
qint64 LevelForLoss(int32_t loss)
{
    // The lower bound makes negative rates 0, and the upper bound keeps the result from falling
    // below 1. Integer division forms the pairs: 0 gives 5, 1 and 2 give 4, 3 and 4 give 3, 5 and
    // 6 give 2, and 7 or more gives 1.
    const int32_t n = std::clamp(loss, 0, 8);
    return 5 - (n + 1) / 2;
}

} // namespace

MeetingRoomStateAdaptor::MeetingRoomStateAdaptor(MeetingRoomStateDelegate* ui)
{
    setUICallback(ui);
}

// The withdrawal has to happen in this body, while the notify still exists: base members are
// destroyed only after it.
MeetingRoomStateAdaptor::~MeetingRoomStateAdaptor()
{
    // The state keeps its pointer (a newer adaptor may have bound its own meanwhile); the base
    // retires the notify, so a late call finds it inert.
    WithdrawFromFileList();
    m_pAction = nullptr;
}

void MeetingRoomStateAdaptor::setUICallback(MeetingRoomStateDelegate* ui)
{
    // Also finds the state again after resetMeetingRoom has cleared the pointer.
    if (!m_pAction)
        m_pAction = dynamic_cast<MainRoomConfState*>(FindConfState(kMainRoomStateId));
    if (!m_pNotify)
        m_pNotify = std::make_unique<CMeetingRoomNotify>();
    // The window is set before either source of events gets the notify, and it is set even if no
    // state was found.
    notify()->setUICallback(ui);
    if (!m_pAction)
        return;
    // The notify has two sources: the state for meeting events and the dispatcher for file events.
    // Without a state the method has already returned, so the file list is not joined either.
    m_pAction->SetUICallback(notify());
    if (FileNotifyDispatcher* dispatcher = FileListDispatcher())
        dispatcher->AddNotify(notify());
}

void MeetingRoomStateAdaptor::WithdrawFromFileList()
{
    FileNotifyDispatcher* dispatcher = FileListDispatcher();
    // Without a notify nothing was ever registered, so there is nothing to remove.
    if (dispatcher && m_pNotify)
        dispatcher->RemoveNotify(notify());
}

IConfMainAction* MeetingRoomStateAdaptor::MainAction() const
{
    // Asked for on every request, so an action that the state has gained or lost meanwhile is
    // taken into account.
    return m_pAction ? m_pAction->GetMainAction() : nullptr;
}

// Params come from the operation and Args from the call, as two separate packs. The arguments
// therefore need not match exactly: a literal 0 or a quint8 is converted to the parameter's type
// when the operation is called.
template <class... Params, class... Args>
void MeetingRoomStateAdaptor::Request(void (IConfMainAction::*operation)(Params...),
                                      Args&&... args) const
{
    if (IConfMainAction* action = MainAction())
        (action->*operation)(std::forward<Args>(args)...);
}

void MeetingRoomStateAdaptor::startMeetingRoom()
{
    if (m_pAction)
        m_pAction->StartMeetingRoom();
}

void MeetingRoomStateAdaptor::exitMeetingRoom()
{
    // Withdrawing first means that file events raised while the state leaves the room no longer
    // reach the window through the dispatcher.
    WithdrawFromFileList();
    if (m_pAction)
        m_pAction->ExitMeetingRoom();
}

void MeetingRoomStateAdaptor::reconnectMeetingRoom()
{
    // Only the file list is left. The state, its notify and the window stay bound, so meeting
    // events and requests continue.
    WithdrawFromFileList();
}

void MeetingRoomStateAdaptor::resetMeetingRoom()
{
    // Requests do nothing from here until setUICallback finds the state again. The notify keeps
    // its window, and the state is not told.
    m_pAction = nullptr;
}

// Returns 0 without a connected main session, 1 when connected without the audio/video component,
// and otherwise a level from 1 to 5. A result of 1 can therefore also mean heavy loss.
qint64 MeetingRoomStateAdaptor::checkNetState()
{
    CConfDataContainer* container = BridgeDataContainer();
    if (!container || !container->m_pSessionManager)
        return 0;
    SESSION_INFO info{};
    // The state is read only after the query succeeded; a failed query counts as not connected.
    if (FAILED(
            container->m_pSessionManager->GetSessionInfo(container->GetMainSessionID(), &info)) ||
        info.dwState != SESSION_STATE_CONNECTED)
        return 0;
    if (!container->m_pMultiAVMP)
        return 1;
    MultiAVQosState qos;
    container->m_pMultiAVMP->GetQosState(&qos);
    // The larger of the two rates decides: 3 up and 5 down gives 5, which is level 2.
    return LevelForLoss(std::max(qos.nUpMaxLostRate, qos.nDownMinLostRate));
}

const ChatFont& MeetingRoomStateAdaptor::DefaultChatFont()
{
    // Built once, on the first call, and shared by reference afterwards.
    static const ChatFont font = []
    {
        ChatFont f;
        f.lfHeight = 14;
        f.lfWeight = 400;
        f.lfCharSet = 1;
        f.lfQuality = 2;
        f.lfPitchAndFamily = 1;
        // The face name's twelve UTF-8 bytes.
        static constexpr char kFaceName[] = "\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91";
        // Twelve bytes and the terminator make 13. The check guards the copy below, which relies
        // on sizeof to bring the terminator along.
        static_assert(sizeof(kFaceName) == 13);
        std::memcpy(f.lfFaceName, kFaceName, sizeof(kFaceName));
        return f;
    }();
    return font;
}

// --- Requests ------------------------------------------------------------------------------

void MeetingRoomStateAdaptor::CmdMeetingChar(quint64 duration, const QString& szContent,
                                             qint64 nRollTime, qint64 /*colorFont*/,
                                             qint64 /*size*/)
{
    // The byte array made by toUtf8() lives until the whole Request call has returned, so the
    // pointer is valid during the operation but not after it. The casts keep the low 32 bits: a
    // duration of 4294967297 would become 1. Colour and size are sent as 0 whatever the caller
    // passed.
    Request(&IConfMainAction::CmdMeetingChar, static_cast<uint32_t>(duration),
            szContent.toUtf8().constData(), static_cast<int32_t>(nRollTime), 0, 0);
}

void MeetingRoomStateAdaptor::CmdSilent()
{
    Request(&IConfMainAction::CmdSilent);
}

void MeetingRoomStateAdaptor::VNCControlState(quint64 dwUserID, quint64 dwDstUserID, quint8 bState)
{
    // Ids are quint64 on the window's side and 32 bits wide in the core; this cast reverses the
    // widening done by the notify, so an id received in an event comes back unchanged.
    Request(&IConfMainAction::VNCControlState, static_cast<uint32_t>(dwUserID),
            static_cast<uint32_t>(dwDstUserID), bState);
}

void MeetingRoomStateAdaptor::ControlCamera(quint64 dwUserID, quint64 dwDstUserID, quint8 bCtrol,
                                            quint8 bMediaID)
{
    Request(&IConfMainAction::ControlCamera, static_cast<uint32_t>(dwUserID),
            static_cast<uint32_t>(dwDstUserID), bCtrol, bMediaID);
}

void MeetingRoomStateAdaptor::AudioParamReq(quint64 dwUserID, quint64 dwDstUserID)
{
    Request(&IConfMainAction::AudioParamReq, static_cast<uint32_t>(dwUserID),
            static_cast<uint32_t>(dwDstUserID));
}

void MeetingRoomStateAdaptor::VideoParamReq(quint64 dwUserID, quint64 dwDstUserID)
{
    Request(&IConfMainAction::VideoParamReq, static_cast<uint32_t>(dwUserID),
            static_cast<uint32_t>(dwDstUserID));
}

void MeetingRoomStateAdaptor::SetVVDev(quint64 dwUserID, quint64 dwDstUserID, qint64 nVDevIndex)
{
    // The index is cast to a signed type, so a negative index keeps its sign.
    Request(&IConfMainAction::SetVVDev, static_cast<uint32_t>(dwUserID),
            static_cast<uint32_t>(dwDstUserID), static_cast<int32_t>(nVDevIndex));
}

void MeetingRoomStateAdaptor::CameraParamReq(quint64 dwUserID, quint64 dwDstUserID)
{
    Request(&IConfMainAction::CameraParamReq, static_cast<uint32_t>(dwUserID),
            static_cast<uint32_t>(dwDstUserID));
}

void MeetingRoomStateAdaptor::OnWndState(const std::shared_ptr<RoomWndStateObj>& state,
                                         quint8 isValidFullMode, quint8 /*isNewProtocol*/)
{
    RoomWndState record;
    // A state that does not convert is dropped here, so the core is not sent a half-filled record.
    if (!OCTOCPP_RoomWndState(state, &record))
        return;
    // The last argument is fixed at 1; the caller's isNewProtocol has no effect.
    Request(&IConfMainAction::OnWndState, record, isValidFullMode, 1);
}

void MeetingRoomStateAdaptor::ChatMsg(const std::shared_ptr<ChatMsgInfoObj>& msg)
{
    const ChatFont& font = DefaultChatFont();
    ChatMsgInfo record;
    OCTOCPP_ChatMsgInfo(msg, &record);
    // Set after the conversion, so the default font replaces whatever font the converter may have
    // filled in.
    record.font = font;
    Request(&IConfMainAction::ChatMsg, record);
}

void MeetingRoomStateAdaptor::RoomLock(quint8 bLock)
{
    // The byte goes on as it is: 2 stays 2 and is not reduced to 0 or 1. The other switches below
    // are passed in the same way.
    Request(&IConfMainAction::RoomLock, bLock);
}

void MeetingRoomStateAdaptor::RoomMode(quint8 bMode)
{
    Request(&IConfMainAction::RoomMode, bMode);
}

void MeetingRoomStateAdaptor::RoomRecord(quint8 bRecord)
{
    Request(&IConfMainAction::RoomRecord, bRecord);
}

void MeetingRoomStateAdaptor::UserDataState(quint64 dwUserID, quint8 bDataState)
{
    Request(&IConfMainAction::UserDataState, static_cast<uint32_t>(dwUserID), bDataState);
}

void MeetingRoomStateAdaptor::UserVNCState(quint64 dwUserID, quint8 bVNCState)
{
    Request(&IConfMainAction::UserVNCState, static_cast<uint32_t>(dwUserID), bVNCState);
}

void MeetingRoomStateAdaptor::UserMediaShare(quint64 dwUserID, quint8 bAudioShareID,
                                             quint8 bVideoShareID)
{
    // The window's method has no state parameter, so the operation's last argument is always 0.
    Request(&IConfMainAction::UserMediaShare, static_cast<uint32_t>(dwUserID), bAudioShareID,
            bVideoShareID, 0);
}

void MeetingRoomStateAdaptor::UserAudioOutMute(quint64 dwUserID, quint8 bAudioOutMute)
{
    Request(&IConfMainAction::UserAudioOutMute, static_cast<uint32_t>(dwUserID), bAudioOutMute);
}

void MeetingRoomStateAdaptor::UserPrivateTalkState(quint64 dwUserID, quint64 dwDstUserID,
                                                   quint8 bState)
{
    Request(&IConfMainAction::UserPrivateTalkState, static_cast<uint32_t>(dwUserID),
            static_cast<uint32_t>(dwDstUserID), bState);
}

void MeetingRoomStateAdaptor::UserVideoState(quint64 dwUserID, quint8 bID, quint8 bState)
{
    // The channel id precedes the state, whereas the OnUserVideoState event reports the state
    // first. Both are bytes, so code that echoes an event back must swap them itself.
    Request(&IConfMainAction::UserVideoState, static_cast<uint32_t>(dwUserID), bID, bState);
}

void MeetingRoomStateAdaptor::UserAudioState(quint64 dwUserID, quint8 bID, quint8 bState)
{
    Request(&IConfMainAction::UserAudioState, static_cast<uint32_t>(dwUserID), bID, bState);
}

void MeetingRoomStateAdaptor::UserAvInfo(quint64 dwUserID,
                                         const std::shared_ptr<AudioChannelObj>& audioChannel,
                                         const VideoChannelObjMap& mapVideoChannel)
{
    AudioChannel audio;
    VideoChannelMap videos;
    // Both conversions must succeed, or nothing is sent. If the audio channel fails, the video map
    // is not converted at all.
    if (!OCTOCPP_AudioChannel(audioChannel, &audio) ||
        !OCTOCPP_VideoChannelMap(mapVideoChannel, &videos))
        return;
    // The 0 between the audio channel and the video map is fixed; the caller cannot set it.
    Request(&IConfMainAction::UserAvInfo, static_cast<uint32_t>(dwUserID), audio, 0, videos);
}

void MeetingRoomStateAdaptor::UserUpdateInfo(const std::shared_ptr<RoomUserInfoObj>& user)
{
    RoomUserInfo record;
    // A user object that does not convert cancels the update instead of sending a partly filled
    // record.
    if (!OCTOCPP_RoomUserInfo(user, &record))
        return;
    Request(&IConfMainAction::UserUpdateInfo, record);
}

void MeetingRoomStateAdaptor::UserWBMarkState(quint64 dwUserID, quint8 bMarkState)
{
    Request(&IConfMainAction::UserWBMarkState, static_cast<uint32_t>(dwUserID), bMarkState);
}

void MeetingRoomStateAdaptor::CloseRoom(quint64 nReason, const QString& szDesc)
{
    // The reason arrives unsigned but goes on as signed, in line with how OnCloseRoom reports it:
    // both 4294967295 and a -1 widened to 64 bits become -1.
    Request(&IConfMainAction::CloseRoom, static_cast<int32_t>(nReason),
            szDesc.toUtf8().constData());
}

void MeetingRoomStateAdaptor::KickUser(quint64 dwUserID, quint64 dwKickedUserID)
{
    // The acting user's id comes first and the removed user's second; both have one type, so a
    // swap would compile and remove the wrong person.
    Request(&IConfMainAction::KickUser, static_cast<uint32_t>(dwUserID),
            static_cast<uint32_t>(dwKickedUserID));
}

void MeetingRoomStateAdaptor::InitComplete()
{
    Request(&IConfMainAction::InitComplete);
}

void MeetingRoomStateAdaptor::ReqOfflines()
{
    Request(&IConfMainAction::ReqOfflines);
}

void MeetingRoomStateAdaptor::LogoutReq(quint64 dwUserID, quint64 dwRoomID,
                                        const QString& szRoomSrvNodeID)
{
    // The node id's UTF-8 bytes are a temporary that lasts only for this call, as in the other
    // requests that carry text.
    Request(&IConfMainAction::LogoutReq, static_cast<uint32_t>(dwUserID),
            static_cast<uint32_t>(dwRoomID), szRoomSrvNodeID.toUtf8().constData());
}

void MeetingRoomStateAdaptor::AVMixParamReq()
{
    Request(&IConfMainAction::AVMixParamReq);
}

void MeetingRoomStateAdaptor::ReqChairRight(quint8 bRequest, const QString& szChairPwd)
{
    // An empty password is passed as a pointer to an empty string, not as null, because
    // constData() of an empty QByteArray still points to a terminator.
    Request(&IConfMainAction::ReqChairRight, bRequest, szChairPwd.toUtf8().constData());
}

void MeetingRoomStateAdaptor::RoomEnableChat(quint8 bEnable)
{
    Request(&IConfMainAction::RoomEnableChat, bEnable);
}

void MeetingRoomStateAdaptor::RoomEnableP2PChat(quint8 bEnable)
{
    Request(&IConfMainAction::RoomEnableP2PChat, bEnable);
}

void MeetingRoomStateAdaptor::RoomEnablePubChat(quint8 bEnable)
{
    Request(&IConfMainAction::RoomEnablePubChat, bEnable);
}

void MeetingRoomStateAdaptor::RoomEnableSendFile(quint8 bEnable)
{
    Request(&IConfMainAction::RoomEnableSendFile, bEnable);
}

void MeetingRoomStateAdaptor::RoomEnableSaveWB(quint8 bEnable)
{
    Request(&IConfMainAction::RoomEnableSaveWB, bEnable);
}

void MeetingRoomStateAdaptor::RoomReservePresenterVideo(quint8 bEnable)
{
    Request(&IConfMainAction::RoomReservePresenterVideo, bEnable);
}

void MeetingRoomStateAdaptor::UserEnableChat(quint64 dwUserID, quint8 bEnableChat)
{
    Request(&IConfMainAction::UserEnableChat, static_cast<uint32_t>(dwUserID), bEnableChat);
}

void MeetingRoomStateAdaptor::VideoPollPreNotify(quint64 dwUserID, quint64 dwVideoUserID,
                                                 quint8 bID, quint64 dwRemainTime)
{
    // The remaining time is cut to 32 bits like the ids, and its unit is left as the caller gave
    // it.
    Request(&IConfMainAction::VideoPollPreNotify, static_cast<uint32_t>(dwUserID),
            static_cast<uint32_t>(dwVideoUserID), bID, static_cast<uint32_t>(dwRemainTime));
}
