// The writer's frame (binding, sending, logging, the backlog) and the requests of the
// entrance, front and room-login exchanges and of the plain room and participant settings.
#include "meetingcore/protocol/ConfMsgProcessor.h"

#include "confproto/ConfXmlMsg.h"
#include "log/LogMask.h"
#include "meetingcore/ConfLog.h"
#include "wbase/WSysUtil.h"

#include <cstdio>
#include <string>

using tinyxml2::XMLElement;

// The root element belongs to doc, which must already exist when XmlMsg_NewCmd runs. Members are
// initialised in the order of their declaration, so doc has to stay declared before root.
CConfMsgProcessor::Cmd::Cmd(uint16_t id, const char* ver) : root(XmlMsg_NewCmd(&doc, id, ver))
{
}

CConfMsgProcessor::CConfMsgProcessor(LoginStageTimer* stageTimer) : m_pStageTimer(stageTimer)
{
}

CConfMsgProcessor::~CConfMsgProcessor()
{
    // The codec holds a pointer to the backlog, and the backlog, declared after the codec, is
    // destroyed first. Detaching it here keeps the codec from holding a pointer to a destroyed
    // object while it is torn down itself.
    m_codec.SetBacklog(nullptr);
}

bool CConfMsgProcessor::Init(ISessionManager2* sessionManager)
{
    if (!m_codec.Init(sessionManager, 1))
        return false;
    // Attached only once the codec is bound, so a failed Init returns without handing the backlog
    // over.
    m_codec.SetBacklog(&m_backlog);
    return true;
}

void CConfMsgProcessor::Release()
{
    // The buffers go first, then whatever still waited for any session is discarded. The backlog
    // itself stays attached to the codec, and a later Init attaches the same one again.
    m_codec.FreeBuffers();
    m_backlog.Clear();
}

void CConfMsgProcessor::OnSendReady(uint16_t sessionID)
{
    // Without a session manager, as before Init, the event is ignored. The session ID comes from
    // the event and need not be the one that new requests currently use.
    if (ISessionManager2* sessions = m_codec.GetSessionManager())
        m_backlog.OnSendReady(sessions, sessionID);
}

// Writes the sender and the receiver, then an empty "msg" element, which is returned for the
// caller to fill. The element is made by the command's own document because tinyxml2 links only
// nodes of the same document.
XMLElement* CConfMsgProcessor::Relay(Cmd& cmd, uint32_t src, uint32_t dst, uint16_t msgID)
{
    XmlMsg_AddValInt(cmd.root, "SrcUserID", src);
    XmlMsg_AddValInt(cmd.root, "DstUserID", dst);
    XMLElement* msg = cmd.doc.NewElement("msg");
    msg->SetAttribute("id", static_cast<unsigned>(msgID));
    cmd.root->InsertEndChild(msg);
    return msg;
}

XMLElement* CConfMsgProcessor::RelayToList(Cmd& cmd, uint32_t src, const UserIdList& dst, uint16_t msgID)
{
    XmlMsg_AddValInt(cmd.root, "SrcUserID", src);
    XMLElement* list = cmd.doc.NewElement("DstUserList");
    cmd.root->InsertEndChild(list);
    // One UserID element per receiver, in list order. An empty list still gives an empty
    // DstUserList element, and repeated users are written as often as they occur.
    for (uint32_t user : dst)
        XmlMsg_AddValInt(list, "UserID", user);
    XMLElement* msg = cmd.doc.NewElement("msg");
    msg->SetAttribute("id", static_cast<unsigned>(msgID));
    cmd.root->InsertEndChild(msg);
    return msg;
}

void CConfMsgProcessor::Send(Cmd& cmd, const char* logName)
{
    // The session ID is read at this moment, so SetSessionID has to come before the request that
    // should use it.
    SendOn(cmd, m_wSessionID, logName);
}

void CConfMsgProcessor::SendOn(Cmd& cmd, uint16_t sessionID, const char* logName)
{
    // Without a log name the body stays out of the log, and only the session and command number
    // below are written. A request that should be traceable in full must pass a name.
    if (logName)
    {
        // The second argument selects tinyxml2's compact output, without line breaks and
        // indentation, so the whole command fits on one log line.
        tinyxml2::XMLPrinter printer(nullptr, true);
        cmd.root->Accept(&printer);
        // The command is sent as built; only the logged copy hides passwords, tokens and
        // check codes.
        ConfLog("%s:%s\n", logName, Kestrune::MaskSecrets(printer.CStr()).c_str());
    }
    // The number is read back from the finished element, so the log shows what the command really
    // carries instead of what a caller meant to build.
    uint16_t id = 0;
    XmlMsg_GetCmdID(cmd.root, &id);
    ConfLog("[%u]Write Command:%u.\n", static_cast<unsigned>(sessionID), static_cast<unsigned>(id));
    // The write methods return nothing, so the outcome of sending is not reported to their
    // callers.
    m_codec.SendMsg(cmd.root, sessionID);
}

void CConfMsgProcessor::BeginStage(int stage)
{
    if (m_pStageTimer)
        m_pStageTimer->BeginStage(stage);
}

// Asks the session layer for the remote end of the current session. On false, addr is left as it
// was, and callers then leave the LoginServerAddr element out instead of sending an empty one.
bool CConfMsgProcessor::GetLoginServerAddr(std::string& addr)
{
    ISessionManager2* sessions = m_codec.GetSessionManager();
    SESSION_INFO info{};
    if (!sessions || FAILED(sessions->GetSessionInfo(m_wSessionID, &info)))
        return false;
    // Room for the longest dotted IPv4 address, 15 characters, and its terminator.
    char ip[16] = {};
    WBASELIB::IPToString(info.dwRemoteIP, ip);
    // 15 characters of address, a colon, at most 11 for any int and the terminator make 28, so the
    // text is not cut.
    char text[32];
    std::snprintf(text, sizeof(text), "%s:%d", ip, static_cast<int>(info.wRemotePort));
    addr = text;
    return true;
}

void CConfMsgProcessor::WriteEntranceConfigReq(const ClientConfig& config)
{
    Cmd cmd(1000, "1.0");
    XmlMsg_AddValInt(cmd.root, "TerminalType", config.TerminalType);
    XmlMsg_AddValString(cmd.root, "ClientVersion", config.strClientVersion.c_str());
    XmlMsg_AddValString(cmd.root, "DeviceID", config.strDeviceID.c_str());
    Send(cmd, "WriteEntranceConfigReq");
}

void CConfMsgProcessor::WriteFrontUserLoginReq(const ClientConfig& config, const LoginParam& login)
{
    Cmd cmd(30000, "1.2");
    // This one flag decides both the UserType and which name is sent: a registered login sends 1
    // with the last user name, an unregistered one sends 0 with the last nickname. The two must
    // stay in step.
    const bool registered = login.bLoginWithUnRegister == 0;
    XmlMsg_AddValInt(cmd.root, "ClientType", config.ClientType);
    XmlMsg_AddValInt(cmd.root, "TerminalType", config.TerminalType);
    XmlMsg_AddValInt(cmd.root, "UserType", registered ? 1 : 0);
    // The product series is the application type the front server knows the client by.
    XmlMsg_AddValInt(cmd.root, "AppType", config.Series);
    XmlMsg_AddValInt(cmd.root, "UserLoginType", login.nUserLoginType);
    XmlMsg_AddValString(cmd.root, "UserName",
                        registered ? login.strLastUserName.c_str() : login.strLastNickName.c_str());
    XmlMsg_AddValString(cmd.root, "ProductName", config.strProductName.c_str());
    XmlMsg_AddValString(cmd.root, "UserPassword", login.strUserPassword.c_str());
    std::string addr;
    if (GetLoginServerAddr(addr))
    {
        if (addr.empty())
            ConfLog("WriteFrontUserLoginReq:szIP not have memry.\n");
        else
            XmlMsg_AddValString(cmd.root, "LoginServerAddr", addr.c_str());
    }
    // Begun before the send, so the logging and sending of the request fall within the stage.
    BeginStage(LoginStageTimer::kFrontUser);
    Send(cmd, "WriteFrontUserLoginReq");
}

void CConfMsgProcessor::WriteFrontUserLogoutReq()
{
    // No version is given, so null is passed on to XmlMsg_NewCmd. The command has no body; nothing
    // but its number and session tells the server what is meant.
    Cmd cmd(30010);
    Send(cmd, "WriteFrontUserLogoutReq");
}

void CConfMsgProcessor::WriteFrontRoomListReq(uint8_t getAll)
{
    Cmd cmd(30002, "1.2");
    // Brace conversion widens the 8-bit value and would not compile if the parameter became a type
    // that int32_t cannot hold in full.
    XmlMsg_AddValInt(cmd.root, "IsGetAllList", int32_t{getAll});
    XmlMsg_AddValInt(cmd.root, "IsGetRoomDesc", 0);
    BeginStage(LoginStageTimer::kFrontRoom);
    Send(cmd, "WriteFrontRoomListReq");
}

void CConfMsgProcessor::WriteFrontRoomLoginReq(const char* roomNodeID, uint32_t roomID, uint16_t roomAppID,
                                               const char* preferServer)
{
    Cmd cmd(30004, "1.2");
    XmlMsg_AddValInt(cmd.root, "RoomID", roomID);
    XmlMsg_AddValString(cmd.root, "RoomNodeID", roomNodeID ? roomNodeID : "");
    XmlMsg_AddValInt(cmd.root, "RoomAppID", int32_t{roomAppID});
    // Null leaves the element out, while an empty string is still sent as an empty element. The
    // room node ID above differs: null and empty both give an empty element.
    if (preferServer)
        XmlMsg_AddValString(cmd.root, "PreferServer", preferServer);
    BeginStage(LoginStageTimer::kFrontRoomList);
    Send(cmd, "WriteFrontRoomLoginReq");
}

void CConfMsgProcessor::WriteFrontRoomLoginOutReq(const char* roomNodeID, uint32_t roomID)
{
    // Carries the same room ID and node ID pair as the front room login, but begins no login
    // stage.
    Cmd cmd(30008, "1.2");
    XmlMsg_AddValInt(cmd.root, "RoomID", roomID);
    XmlMsg_AddValString(cmd.root, "RoomNodeID", roomNodeID ? roomNodeID : "");
    Send(cmd, "WriteFrontRoomLoginOutReq");
}

// Builds the room login from its arguments plus the address of the current session. Null strings
// become empty elements, so those elements are present in every request; only LoginServerAddr
// depends on whether the session layer can name the server.
void CConfMsgProcessor::WriteLoginReq(int32_t clientType, int32_t terminalType, const char* roomSrvNodeID,
                                      uint32_t roomID, uint32_t userID, const char* userName, uint8_t userType,
                                      const char* token, int32_t verifyMode, const char* roomPassword,
                                      const ClientCapability& capability, int32_t lanCode)
{
    Cmd cmd(6501, "1.2");
    XmlMsg_AddValInt(cmd.root, "ClientType", clientType);
    XmlMsg_AddValInt(cmd.root, "TerminalType", terminalType);
    XmlMsg_AddValString(cmd.root, "RoomSrvNodeID", roomSrvNodeID ? roomSrvNodeID : "");
    XmlMsg_AddValInt(cmd.root, "RoomID", roomID);
    XmlMsg_AddValInt(cmd.root, "UserID", userID);
    XmlMsg_AddValString(cmd.root, "UserName", userName ? userName : "");
    XmlMsg_AddValInt(cmd.root, "UserType", int32_t{userType});
    XmlMsg_AddValString(cmd.root, "Token", token ? token : "");
    XmlMsg_AddValInt(cmd.root, "VerifyMode", verifyMode);
    XmlMsg_AddValString(cmd.root, "RoomPassword", roomPassword ? roomPassword : "");
    XmlMsg_AddValInt(cmd.root, "LanCode", lanCode);
    std::string addr;
    if (GetLoginServerAddr(addr))
        XmlMsg_AddValString(cmd.root, "LoginServerAddr", addr.c_str());
    // The client's abilities are nested in an element of their own, so a new ability belongs under
    // capa, not under the root.
    XMLElement* capa = cmd.doc.NewElement("Capability");
    cmd.root->InsertEndChild(capa);
    XmlMsg_AddValInt(capa, "Mode", capability.nClientMode);
    XmlMsg_AddValInt(capa, "DownBitrate", capability.nDownloadBitrate);
    BeginStage(LoginStageTimer::kMeetingLogin);
    Send(cmd, "WriteLoginReq");
}

void CConfMsgProcessor::WriteLogoutReq(uint32_t userID, uint32_t roomID, const char* roomSrvNodeID)
{
    Cmd cmd(6505);
    XmlMsg_AddValInt(cmd.root, "UserID", userID);
    XmlMsg_AddValInt(cmd.root, "RoomID", roomID);
    XmlMsg_AddValString(cmd.root, "RoomSrvNodeID", roomSrvNodeID ? roomSrvNodeID : "");
    Send(cmd, "WriteLogoutReq");
}

void CConfMsgProcessor::WriteCmd6528()
{
    Cmd cmd(6528, "1.2");
    Send(cmd);
}

void CConfMsgProcessor::WriteInitComplete()
{
    Cmd cmd(6517);
    // Of the requests without a body here, this is the one that also begins a login stage.
    BeginStage(LoginStageTimer::kMeetingComplete);
    Send(cmd);
}

void CConfMsgProcessor::WriteSendFileInfo(const UserIdList& dstUsers, const GUID& fileGuid, const char* name,
                                          uint32_t size, uint32_t checkCode, uint16_t srvAppID,
                                          const char* srvAddrLink)
{
    Cmd cmd(6516);
    // Despite the singular name, this element holds one UserID for each receiver. The file's
    // description follows in a separate element, so it is written once however many users receive
    // it.
    XMLElement* dst = cmd.doc.NewElement("DstUser");
    cmd.root->InsertEndChild(dst);
    for (uint32_t user : dstUsers)
        XmlMsg_AddValInt(dst, "UserID", user);
    XMLElement* file = cmd.doc.NewElement("FileInfo");
    cmd.root->InsertEndChild(file);
    XmlMsg_AddValGuid(file, "Guid", &fileGuid);
    XmlMsg_AddValString(file, "Name", name ? name : "");
    XmlMsg_AddValInt(file, "Size", size);
    XmlMsg_AddValInt(file, "CheckCode", checkCode);
    XmlMsg_AddValInt(file, "SrvAppID", int32_t{srvAppID});
    XmlMsg_AddValString(file, "SrvAddrLink", srvAddrLink ? srvAddrLink : "");
    Send(cmd);
}

void CConfMsgProcessor::WriteMeetingChar(uint32_t duration, const char* content, int32_t rollTime,
                                         int32_t fontColor, int32_t fontSize)
{
    Cmd cmd(6515);
    // Only the duration lies directly under the root; the text and its look go into the Data
    // element.
    XmlMsg_AddValInt(cmd.root, "Duration", duration);
    XMLElement* data = cmd.doc.NewElement("Data");
    cmd.root->InsertEndChild(data);
    XmlMsg_AddValString(data, "Content", content ? content : "");
    XmlMsg_AddValInt(data, "RollTime", rollTime);
    XmlMsg_AddValInt(data, "FontColor", fontColor);
    XmlMsg_AddValInt(data, "FontSize", fontSize);
    Send(cmd);
}

void CConfMsgProcessor::WriteCmd6550()
{
    Cmd cmd(6550);
    Send(cmd);
}

void CConfMsgProcessor::WriteSilent()
{
    Cmd cmd(6514);
    Send(cmd);
}

void CConfMsgProcessor::WriteAllowKnockNotify(uint32_t userID, uint8_t allow)
{
    Cmd cmd(6504);
    XmlMsg_AddValInt(cmd.root, "UserID", userID);
    XmlMsg_AddValInt(cmd.root, "Allow", int32_t{allow});
    Send(cmd);
}

// Names no user, neither as an argument nor in the command: only the operation and the kind of
// right are sent.
void CConfMsgProcessor::WriteUserRightOperation(uint8_t operation, uint8_t rightType)
{
    Cmd cmd(6530);
    XmlMsg_AddValInt(cmd.root, "Operation", int32_t{operation});
    XmlMsg_AddValInt(cmd.root, "RightType", int32_t{rightType});
    Send(cmd);
}

// Sends command 6510 with a single element named after the setting. Only the changed setting
// travels, so a caller needs no knowledge of the others. The name is used as an XML element name
// and must be valid as one.
void CConfMsgProcessor::WriteRoomSetting(const char* name, int32_t value)
{
    Cmd cmd(6510);
    XmlMsg_AddValInt(cmd.root, name, value);
    Send(cmd);
}

void CConfMsgProcessor::WriteRoomLock(uint8_t lock) { WriteRoomSetting("Lock", lock); }
void CConfMsgProcessor::WriteRoomMode(uint8_t mode) { WriteRoomSetting("Mode", mode); }
void CConfMsgProcessor::WriteRoomRecord(uint8_t enable) { WriteRoomSetting("EnableRecord", enable); }
void CConfMsgProcessor::WriteRoomEnableChatMsgCheck(uint8_t enable) { WriteRoomSetting("EnableChatMsgCheck", enable); }
void CConfMsgProcessor::WriteRoomEnableChat(uint8_t enable) { WriteRoomSetting("EnableChat", enable); }
void CConfMsgProcessor::WriteRoomEnableP2PChat(uint8_t enable) { WriteRoomSetting("EnableP2PChat", enable); }
void CConfMsgProcessor::WriteRoomEnablePubChat(uint8_t enable) { WriteRoomSetting("EnablePubChat", enable); }
void CConfMsgProcessor::WriteRoomEnableSendFile(uint8_t enable) { WriteRoomSetting("EnableSendFile", enable); }
void CConfMsgProcessor::WriteRoomEnableSaveWB(uint8_t enable) { WriteRoomSetting("EnableSaveWB", enable); }
// The method and the wire differ in name here: the setting travels as EnableKeepVideo.
void CConfMsgProcessor::WriteRoomReservePresenterVideo(uint8_t enable) { WriteRoomSetting("EnableKeepVideo", enable); }
void CConfMsgProcessor::WriteRoomEnableVoiceMotivation(uint8_t enable)
{
    WriteRoomSetting("EnableVoiceMotivation", enable);
}
// The mode is a full 32-bit value, while the other room settings here pass 8-bit ones.
void CConfMsgProcessor::WriteH323VideoMode(int32_t mode) { WriteRoomSetting("H323VideoMode", mode); }

// The counterpart of WriteRoomSetting for one participant: command 6509 holds the user ID and one
// named value. States that must change together need a method of their own, because two calls here
// make two separate commands.
void CConfMsgProcessor::WriteUserValue(uint32_t userID, const char* name, int32_t value)
{
    Cmd cmd(6509);
    XmlMsg_AddValInt(cmd.root, "UserID", userID);
    XmlMsg_AddValInt(cmd.root, name, value);
    Send(cmd);
}

void CConfMsgProcessor::WriteUserDataState(uint32_t userID, uint8_t state) { WriteUserValue(userID, "DataState", state); }
void CConfMsgProcessor::WriteUserAudioOutMute(uint32_t userID, uint8_t mute)
{
    WriteUserValue(userID, "AudioOutMute", mute);
}
void CConfMsgProcessor::WriteUserWBMarkState(uint32_t userID, uint8_t state)
{
    WriteUserValue(userID, "WBMarkState", state);
}
void CConfMsgProcessor::WriteUserEnableChat(uint32_t userID, uint8_t enable)
{
    WriteUserValue(userID, "EnableChat", enable);
}
void CConfMsgProcessor::WriteUserGroupState(uint32_t userID, uint8_t state)
{
    WriteUserValue(userID, "GroupState", state);
}

// State and audio ID share one command, so the receiver cannot see the new state without the audio
// ID that goes with it.
void CConfMsgProcessor::WriteUserVNCState(uint32_t userID, uint8_t state, uint8_t audioID)
{
    Cmd cmd(6509);
    XmlMsg_AddValInt(cmd.root, "UserID", userID);
    XmlMsg_AddValInt(cmd.root, "VNCState", int32_t{state});
    XmlMsg_AddValInt(cmd.root, "VNCAudioID", int32_t{audioID});
    Send(cmd);
}

void CConfMsgProcessor::WriteUserMediaShareState(uint32_t userID, uint8_t audioShareID, uint8_t videoShareID,
                                                 uint8_t state)
{
    Cmd cmd(6509);
    XmlMsg_AddValInt(cmd.root, "UserID", userID);
    // The state is written first although it is the last argument; the two share IDs follow it.
    XmlMsg_AddValInt(cmd.root, "MediaShareState", int32_t{state});
    XmlMsg_AddValInt(cmd.root, "AudioShareID", int32_t{audioShareID});
    XmlMsg_AddValInt(cmd.root, "VideoShareID", int32_t{videoShareID});
    Send(cmd);
}

void CConfMsgProcessor::WriteUserPrivateTalkState(uint32_t userID, uint32_t dstUserID, uint8_t state)
{
    // Logged here because Send gets no log name below. The IDs are printed as signed numbers, so
    // 4294967295 appears as -1.
    ConfLog("<CConfMsgProcessor::WriteUserPrivateTalkState> dwUserID=%d, dwDstUserID=%d, bState=%d \r\n",
            static_cast<int>(userID), static_cast<int>(dstUserID), static_cast<int>(state));
    Cmd cmd(6509);
    XmlMsg_AddValInt(cmd.root, "UserID", userID);
    XMLElement* talk = cmd.doc.NewElement("PrivateTalk");
    cmd.root->InsertEndChild(talk);
    XmlMsg_AddValInt(talk, "DstUserID", dstUserID);
    XmlMsg_AddValInt(talk, "State", int32_t{state});
    Send(cmd);
}

void CConfMsgProcessor::WriteUserVideoState(uint32_t userID, uint8_t channelID, uint8_t state)
{
    Cmd cmd(6509);
    XmlMsg_AddValInt(cmd.root, "UserID", userID);
    // The channel ID and its state sit in a Video element, which ties the state to one channel of
    // the user. The user ID stays outside it.
    XMLElement* video = cmd.doc.NewElement("Video");
    cmd.root->InsertEndChild(video);
    XmlMsg_AddValInt(video, "ID", int32_t{channelID});
    XmlMsg_AddValInt(video, "State", int32_t{state});
    Send(cmd);
}

void CConfMsgProcessor::WriteUserAudioState(uint32_t userID, uint8_t channelID, uint8_t state)
{
    Cmd cmd(6509);
    XmlMsg_AddValInt(cmd.root, "UserID", userID);
    // Same shape as the video state, but the element name tells the receiver which kind of channel
    // the ID counts in.
    XMLElement* audio = cmd.doc.NewElement("Audio");
    cmd.root->InsertEndChild(audio);
    XmlMsg_AddValInt(audio, "ID", int32_t{channelID});
    XmlMsg_AddValInt(audio, "State", int32_t{state});
    Send(cmd);
}

// The first argument is ignored; the command carries only the user to be removed.
void CConfMsgProcessor::WriteKickUser(uint32_t, uint32_t userID)
{
    Cmd cmd(6506);
    XmlMsg_AddValInt(cmd.root, "UserID", userID);
    Send(cmd);
}

void CConfMsgProcessor::WriteReqOfflines()
{
    Cmd cmd(6503);
    Send(cmd);
}

void CConfMsgProcessor::WriteAVMixParamReq()
{
    Cmd cmd(6520);
    Send(cmd);
}

void CConfMsgProcessor::WriteCloseRoom(int32_t reason, const char* description)
{
    Cmd cmd(6507);
    XmlMsg_AddValInt(cmd.root, "Reason", reason);
    XmlMsg_AddValString(cmd.root, "Description", description ? description : "");
    Send(cmd);
}

void CConfMsgProcessor::WriteReqChairRight(uint8_t right, const char* chairPassword)
{
    Cmd cmd(6511);
    XmlMsg_AddValInt(cmd.root, "ChairRight", int32_t{right});
    XmlMsg_AddValString(cmd.root, "ChairPwd", chairPassword ? chairPassword : "");
    // Sent without a log name, so the chair password does not reach the log even in masked form;
    // only the command number is logged.
    Send(cmd);
}

void CConfMsgProcessor::WriteEnterMainRoomReq(const UserIdList& users)
{
    Cmd cmd(6526);
    // The user IDs lie directly under the root with no list element around them. An empty list
    // still sends the command, without any user.
    for (uint32_t user : users)
        XmlMsg_AddValInt(cmd.root, "UserID", user);
    Send(cmd);
}

void CConfMsgProcessor::WriteCloseGroupRoom(const UserIdList& rooms, uint16_t sessionID)
{
    Cmd cmd(6525);
    for (uint32_t room : rooms)
        XmlMsg_AddValInt(cmd.root, "RoomID", room);
    // Goes out on the session the caller names, not on the writer's current one, which stays
    // unchanged.
    SendOn(cmd, sessionID);
}

void CConfMsgProcessor::WriteHangup(uint32_t callerUserID, uint32_t roomID, int32_t callType)
{
    Cmd cmd(6746);
    // The order on the wire differs from the arguments: the call type comes first.
    XmlMsg_AddValInt(cmd.root, "CallType", callType);
    XmlMsg_AddValInt(cmd.root, "CallerUserID", callerUserID);
    XmlMsg_AddValInt(cmd.root, "RoomID", roomID);
    Send(cmd);
}

void CConfMsgProcessor::WriteWaterMarkStat(uint8_t state, uint32_t timer)
{
    Cmd cmd(6519);
    XMLElement* item = cmd.doc.NewElement("DataItem");
    cmd.root->InsertEndChild(item);
    // The item ID is fixed at 0. The nesting is DataItem, RoomData, then a "msg" element with ID
    // 6750 that holds the two values.
    XmlMsg_AddValInt(item, "ItemID", 0);
    XMLElement* data = cmd.doc.NewElement("RoomData");
    item->InsertEndChild(data);
    XMLElement* msg = cmd.doc.NewElement("msg");
    msg->SetAttribute("id", 6750);
    data->InsertEndChild(msg);
    XmlMsg_AddValInt(msg, "WaterMarkState", int32_t{state});
    XmlMsg_AddValInt(msg, "Timer", timer);
    Send(cmd);
}
