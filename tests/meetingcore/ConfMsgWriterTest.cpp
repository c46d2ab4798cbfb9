// Every request of the conference writer against its golden command text, the session it goes
// out on, login-stage timing, masking in the log and the backlog of refused requests.
#include "ModuleLogCapture.h"
#include "confproto/FakeSessionManager.h"

#include "confproto/ConfMsgCodec.h"
#include "meetingcore/protocol/ConfMsgProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using conftest::FakeSessionManager;

namespace {

// The four groups hold different digits, so a swapped field or a wrong byte order changes the
// text. The first two bytes of the last field, FE and DC, form the fourth group, "fedc", and the
// remaining six form "ba9876543210".
const GUID kGuid = {0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
// This is a macro and not a constant because the golden texts place it between raw string
// literals, and only adjacent literals are joined at compile time. It must spell out kGuid exactly
// as the writer prints it, in lower case and with braces, so the two have to be changed together.
#define GUID_TEXT "{0123abcd-4567-89ef-fedc-ba9876543210}"

// Turns one recorded packet back into its command text through the codec, so the tests compare
// readable text and not packed bytes. A packet the codec rejects yields a marker that matches no
// golden text, so the comparison fails with a visible reason.
std::string Text(const conftest::SentPayload& sent)
{
    ConfMsgCodec codec;
    const char* text = nullptr;
    uint32_t length = 0;
    if (!codec.UnpackMsg(sent.bytes.data(), static_cast<uint32_t>(sent.bytes.size()), &text, &length))
        return "<undecodable>";
    // The length comes from the codec, so the text need not be terminated. Copying it here also
    // means the result does not depend on how long the codec or the packet keeps the buffer alive.
    return std::string(text, length);
}

// Gives each test its own fake session manager, stage timer and initialised writer, so recorded
// packets, started stages and queued requests cannot leak from one test into the next.
class WriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sessions.SetRemote("10.1.2.3", 1089);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // writer that was not initialised.
        ASSERT_TRUE(writer.Init(&sessions));
        // The golden loop expects session 7 on every packet, the log test looks for the prefix
        // "[7]", and the backlog test uses 7 for its count, send-ready and close calls.
        writer.SetSessionID(7);
    }
    // The texts sent since the last call.
    std::vector<std::string> Taken()
    {
        // Decodes in sending order and then empties the record, so a second call returns only what
        // was written in between. The backlog test relies on this to tell a waiting request from
        // one that has gone out.
        std::vector<std::string> texts;
        for (const conftest::SentPayload& sent : sessions.Sent())
            texts.push_back(Text(sent));
        sessions.ClearSent();
        return texts;
    }

    // The writer is handed pointers to this object and to the timer. Members are built in the
    // order of declaration and destroyed in reverse, so both must stay declared above the writer
    // to outlive it.
    FakeSessionManager sessions;
    LoginStageTimer timer;
    CConfMsgProcessor writer{&timer};
};

// Each request writes only part of this. The entrance request uses the terminal type, the client
// version and the device ID, while the front login uses the client and terminal types and the
// product name but neither version nor device.
ClientConfig Config()
{
    ClientConfig config;
    config.ClientType = 1;
    config.TerminalType = 31;
    config.Series = 1;
    config.strProductName = "TQDesktop";
    config.strClientVersion = "1.2.3.4";
    config.strDeviceID = "dev-9";
    return config;
}

// The base layout for the window state cases. The cases that need a variation take a copy and
// change a few fields, so a change here alters more than one golden text.
RoomWndState WndState()
{
    RoomWndState state;
    state.layoutMode = 2;
    // For the tab area this value picks the active block by position. Position 3 is the second
    // block, whose type is 5, so the command carries DataActive 5.
    state.tabArea.userData = 3;
    // The block's values are position, type, data and user data, in that order, but the command
    // writes data before type. The first block here becomes Pos 1, Data 11, Type 4, UserData 0.
    state.tabArea.dataBlockList = {DataBlock{1, 4, 11, 0}, DataBlock{3, 5, 12, 0}};
    // For the split area the same field ends up as VideoRelayID 4, besides being written as the
    // UserData of its DataArea.
    state.splitArea.userData = 4;
    // The data 4294967295 must come out as -1, since the command carries IDs as signed decimal
    // numbers. Of these two blocks only the one of type 6 is also listed as a Video element, with
    // its user data 1 as the MediaID.
    state.splitArea.dataBlockList = {DataBlock{0, 6, 4294967295u, 1}, DataBlock{1, 2, 8, 0}};
    // Written twice: as FullVideoID 77 and FullVideoMediaID 2 in the outer part, and as
    // FullDataType 6, FullDataID 77 and FullUserData 2 inside V3. Both copies have to agree.
    state.fullDataBlock = DataBlock{0, 6, 77, 2};
    return state;
}

// One row of the golden table: a label for failure messages, the call to make and the complete
// text it must produce.
struct Golden
{
    const char* what;
    // The writer is passed in by the loop, while the request data is captured by reference from
    // the test body. The rows are therefore valid only while those locals exist, and a local
    // changed before the loop would change what is sent.
    std::function<void(CConfMsgProcessor&)> write;
    const char* expected; // null: nothing is sent
};

// Builds the request data once, then runs each row against the same writer. The whole text is
// compared, so the order of elements, the version attribute and omitted optional elements are all
// fixed by this test.
TEST_F(WriterTest, EveryRequestMatchesItsGoldenCommand)
{
    LoginParam login;
    login.strLastUserName = "alice";
    login.strLastNickName = "Al";
    login.strUserPassword = "pw";
    login.nUserLoginType = 2;
    // Differs from the registered login only in the flag set next, so the two golden texts show
    // its whole effect: UserType goes from 1 to 0 and UserName from the last user name "alice" to
    // the nickname "Al".
    LoginParam unregistered = login;
    unregistered.bLoginWithUnRegister = 1;
    ClientCapability capability;
    capability.nClientMode = 1;
    capability.nDownloadBitrate = 256000;

    // Used both on its own, for setting the parameters, and inside the reply that also lists
    // devices. Fields not set here, such as the play volume, are expected as 0, so the test also
    // holds the struct to zero defaults.
    AudioParam audio;
    audio.nCapDevIndex = 1;
    audio.nPlayDevIndex = 2;
    audio.nCapVolume = 80;
    audio.bCapVolumeAutoAdjust = 1;
    audio.nEncoderID = 8;
    audio.nAEC = 1;
    audio.bAudioEngine = 1;
    RemoteAudioParam remoteAudio;
    remoteAudio.param = audio;
    remoteAudio.lsPlayDevice = {L"Speaker"};
    // Device names are wide strings, and the command is UTF-8. The accented letter U+00E9 must
    // therefore come out as the two bytes C3 A9, which the golden text spells out as escapes.
    remoteAudio.lsCapDevice = {L"Mic \u00e9", L"USB"};
    // The fields left unset are expected as explicit zeros, not as missing elements: the golden
    // texts contain FrameRate 0 and CapDevId 0, for example.
    VideoParam video;
    video.nEncoderID = 3;
    video.nBitrate = 512000;
    video.nWidth = 640;
    video.nHeigth = 480;
    video.bDenoise = 1;
    RemoteVideoParam remoteVideo;
    remoteVideo.nMaxVideoWidth = 1280;
    remoteVideo.nMaxVideoHeight = 720;
    remoteVideo.nIndexCur = 0;
    // The reply writes this flag ahead of the parameter items. When parameters are set, it is a
    // separate argument of the call and comes last, after DefCamera, because it is not part of the
    // video parameters themselves.
    remoteVideo.bEnableQos = 1;
    // One capture device with its parameters and inputs becomes one paramitem, in which the device
    // name and the input list come before the encoder fields.
    remoteVideo.lsVideoParam.push_back(RemoteVideoParamItem{video, L"Cam", {L"In1", L"In2"}});
    // The reply wraps each camera in a ParamItem, while the set request writes the same name,
    // media ID and device fields directly under the msg element.
    RemoteCameraParam camera;
    camera.nMediaID = 2;
    camera.strName = L"PTZ";
    camera.param.nDevIndex = 1;
    camera.param.nCameraType = 3;
    camera.param.nControlPort = 4;
    camera.param.nBaudRate = 9600;
    camera.param.nAddrCode = 5;

    ChatMsgInfo chat;
    // The plain chat command does not carry this number. It appears only in the check result, as
    // SerialNumber 12, which lets the answer name the message it belongs to.
    chat.msg_number = 12;
    // The angle brackets check the escaping: in the attribute they must read "&lt;all&gt;", or the
    // text would break the markup of the command.
    chat.msg = "hi <all>";
    chat.color = 255;
    chat.src_user_id = 5;
    chat.dst_user_id = 0;
    chat.src_real_user = {1, 55, "Bob"};
    // The empty name makes the writer leave out DstLiveUserName altogether, although the type 2
    // and the ID 66 are still written. Compare the source user, whose name "Bob" is present.
    chat.dst_real_user = {2, 66, ""};
    // Copied before a font is set, so the plain message keeps none and its golden text has no Font
    // element.
    ChatMsgInfo fontChat = chat;
    ChatFont font;
    std::snprintf(font.lfFaceName, sizeof(font.lfFaceName), "Sans");
    // The negative height checks that the sign survives into the Height attribute.
    font.lfHeight = -12;
    font.lfWeight = 700;
    font.lfItalic = 1;
    fontChat.font = font;

    AudioChannel audioChannel;
    audioChannel.nOperation = 1;
    audioChannel.bID = 0;
    audioChannel.strName = "Mic";
    audioChannel.bHasAudio = 1;
    // Left at its defaults, so it has no audio. The writer must then omit the whole Audio element
    // and not send an empty one; together with an empty video map, only the user ID and the
    // default video device remain.
    AudioChannel noAudio;
    VideoChannel cam1;
    cam1.nOperation = 2;
    cam1.bID = 1;
    cam1.strName = "Cam1";
    VideoChannel cam2 = cam1;
    cam2.bID = 2;
    cam2.strName = "Cam2";
    // Listed as 2 then 1 on purpose of order: the command must hold Cam1 before Cam2, by ascending
    // key and not by the order of insertion.
    CVideoChannelManager::ChannelMap videos = {{2, cam2}, {1, cam1}};

    RoomUserInfo user;
    user.dwUserID = 9;
    user.bSex = 1;
    user.strNickName = "Bobby";
    user.strTel = "123";
    user.strMobile = "456";
    user.strEMail = "b@x";
    // Both mix parameter sets are passed with their defaults, so the golden text of the set mix
    // request also fixes those defaults, such as 320 by 240 at 10 frames and a bitrate of 64000.
    AudioMixParam mixAudio;
    VideoMixParam mixVideo;
    VideoOSDParam osd;
    // Colours are written as signed decimal numbers: 0xFFFFFFFF becomes -1, while 0x00FF00 in the
    // next line becomes 65280.
    osd.DateTime = {1, 2, 0xFFFFFFFF};
    osd.UserName = {3, 4, 0x00FF00};

    // One vote serves both the start request and the results. The start request leaves out the
    // counters, and only the results add UserCount 6, Voted 3 and Giveup 1.
    CVoteInfo vote;
    vote.dwVoteID = 77;
    vote.dwCreateUserID = 5;
    vote.strName = "Lunch";
    vote.strDesc = "d";
    vote.dwDurationMinute = 10;
    vote.bRememNameVote = 1;
    vote.dwAllUserCount = 6;
    vote.dwVotedUserCount = 3;
    vote.dwGiveupUserCount = 1;
    // The last number of an option is its vote count. The results write it as Count, 2 for "A" and
    // 1 for "B", while the start request carries the option texts alone.
    vote.vecVoteItem.push_back(VoteItem{1, "Where", {VoteOption{"A", 0, 2}, VoteOption{"B", 1, 1}}, {}});

    GroupRoomInfo group;
    group.strTheme = "G1";
    group.dwMaxUserCount = 10;
    // Given as 4 then 2, but both group requests must list user 2 first. Entering the main room
    // takes a plain list instead and keeps the caller's order, 4 then 2.
    group.mapUser = {{4, GroupRoomUser{4, 3}}, {2, GroupRoomUser{2, 2}}};
    CallUserInfo callee;
    callee.dwCalleeUserID = 31;
    callee.strCalleeNum = "555";
    callee.strCalleeNickName = "Eve";
    CallUserInfo hidden = callee;
    // With this flag the number and nickname still go out, but CalleeUserID is written as 0 in
    // place of 31. The invitation case sends both variants side by side to show the difference.
    hidden.bHideUserID = 1;

    // The rows share one writer and run from top to bottom. Most have a full text; the null ones
    // cover requests that must stay silent, such as a call invitation with nobody on the list.
    const Golden cases[] = {
        {"entrance", [&](CConfMsgProcessor& w) { w.WriteEntranceConfigReq(Config()); },
         R"(<cmd id="1000" ver="1.0"><TerminalType val="31"/><ClientVersion val="1.2.3.4"/><DeviceID val="dev-9"/></cmd>)"},
        {"front login", [&](CConfMsgProcessor& w) { w.WriteFrontUserLoginReq(Config(), login); },
         R"(<cmd id="30000" ver="1.2"><ClientType val="1"/><TerminalType val="31"/><UserType val="1"/><AppType val="1"/>)"
         R"(<UserLoginType val="2"/><UserName val="alice"/><ProductName val="TQDesktop"/><UserPassword val="pw"/>)"
         R"(<LoginServerAddr val="10.1.2.3:1089"/></cmd>)"},
        {"front login unregistered", [&](CConfMsgProcessor& w) { w.WriteFrontUserLoginReq(Config(), unregistered); },
         R"(<cmd id="30000" ver="1.2"><ClientType val="1"/><TerminalType val="31"/><UserType val="0"/><AppType val="1"/>)"
         R"(<UserLoginType val="2"/><UserName val="Al"/><ProductName val="TQDesktop"/><UserPassword val="pw"/>)"
         R"(<LoginServerAddr val="10.1.2.3:1089"/></cmd>)"},
        {"front logout", [&](CConfMsgProcessor& w) { w.WriteFrontUserLogoutReq(); }, R"(<cmd id="30010"/>)"},
        {"room list", [&](CConfMsgProcessor& w) { w.WriteFrontRoomListReq(1); },
         R"(<cmd id="30002" ver="1.2"><IsGetAllList val="1"/><IsGetRoomDesc val="0"/></cmd>)"},
        {"room login", [&](CConfMsgProcessor& w) { w.WriteFrontRoomLoginReq("N1", 42, 11, "srv:1"); },
         R"(<cmd id="30004" ver="1.2"><RoomID val="42"/><RoomNodeID val="N1"/><RoomAppID val="11"/><PreferServer val="srv:1"/></cmd>)"},
        {"room login without preference", [&](CConfMsgProcessor& w) { w.WriteFrontRoomLoginReq("N1", 42, 11, nullptr); },
         R"(<cmd id="30004" ver="1.2"><RoomID val="42"/><RoomNodeID val="N1"/><RoomAppID val="11"/></cmd>)"},
        {"room logout", [&](CConfMsgProcessor& w) { w.WriteFrontRoomLoginOutReq("N1", 42); },
         R"(<cmd id="30008" ver="1.2"><RoomID val="42"/><RoomNodeID val="N1"/></cmd>)"},
        {"meeting login",
         [&](CConfMsgProcessor& w) {
             // The user ID 4294967295 is the largest 32-bit value and must be written as -1. The
             // capability is expected as a nested element at the very end, after the server
             // address, which the writer takes from the session and not from an argument.
             w.WriteLoginReq(1, 31, "S1", 42, 4294967295u, "alice", 1, "tok", 2, "rpw", capability, 86);
         },
         R"(<cmd id="6501" ver="1.2"><ClientType val="1"/><TerminalType val="31"/><RoomSrvNodeID val="S1"/><RoomID val="42"/>)"
         R"(<UserID val="-1"/><UserName val="alice"/><UserType val="1"/><Token val="tok"/><VerifyMode val="2"/>)"
         R"(<RoomPassword val="rpw"/><LanCode val="86"/><LoginServerAddr val="10.1.2.3:1089"/>)"
         R"(<Capability><Mode val="1"/><DownBitrate val="256000"/></Capability></cmd>)"},
        {"meeting logout", [&](CConfMsgProcessor& w) { w.WriteLogoutReq(9, 42, "S1"); },
         R"(<cmd id="6505"><UserID val="9"/><RoomID val="42"/><RoomSrvNodeID val="S1"/></cmd>)"},
        {"6528", [&](CConfMsgProcessor& w) { w.WriteCmd6528(); }, R"(<cmd id="6528" ver="1.2"/>)"},
        {"init complete", [&](CConfMsgProcessor& w) { w.WriteInitComplete(); }, R"(<cmd id="6517"/>)"},
        {"send file info", [&](CConfMsgProcessor& w) { w.WriteSendFileInfo({3, 4}, kGuid, "a.txt", 100, 4294967295u, 12, "TCP:f:1;"); },
         R"(<cmd id="6516"><DstUser><UserID val="3"/><UserID val="4"/></DstUser><FileInfo><Guid val=")" GUID_TEXT R"("/>)"
         R"(<Name val="a.txt"/><Size val="100"/><CheckCode val="-1"/><SrvAppID val="12"/><SrvAddrLink val="TCP:f:1;"/></FileInfo></cmd>)"},
        {"receive info", [&](CConfMsgProcessor& w) { w.WriteTransDataReceiveInfo(1, 2, kGuid, 3); },
         R"(<cmd id="6700"><SrcUserID val="1"/><DstUserID val="2"/><msg id="6706"><Guid val=")" GUID_TEXT R"("/><RecvState val="3"/></msg></cmd>)"},
        {"caption", [&](CConfMsgProcessor& w) { w.WriteMeetingChar(30, "Welcome", 5, 255, 2); },
         R"(<cmd id="6515"><Duration val="30"/><Data><Content val="Welcome"/><RollTime val="5"/><FontColor val="255"/><FontSize val="2"/></Data></cmd>)"},
        {"6550", [&](CConfMsgProcessor& w) { w.WriteCmd6550(); }, R"(<cmd id="6550"/>)"},
        {"silent", [&](CConfMsgProcessor& w) { w.WriteSilent(); }, R"(<cmd id="6514"/>)"},
        {"knock", [&](CConfMsgProcessor& w) { w.WriteAllowKnockNotify(8, 1); },
         R"(<cmd id="6504"><UserID val="8"/><Allow val="1"/></cmd>)"},
        {"vnc control", [&](CConfMsgProcessor& w) { w.WriteVNCControlState(1, 2, 2); },
         R"(<cmd id="6700"><SrcUserID val="1"/><DstUserID val="2"/><msg id="6701"><state val="2"/></msg></cmd>)"},
        {"camera control", [&](CConfMsgProcessor& w) { w.WriteControlCamera(1, 2, 7, 1); },
         R"(<cmd id="6700"><SrcUserID val="1"/><DstUserID val="2"/><msg id="6702"><cmd val="7"/><ID val="1"/></msg></cmd>)"},
        {"audio req", [&](CConfMsgProcessor& w) { w.WriteAudioParamReq(1, 2); },
         R"(<cmd id="6700"><SrcUserID val="1"/><DstUserID val="2"/><msg id="6718"/></cmd>)"},
        {"audio rep", [&](CConfMsgProcessor& w) { w.WriteAudioParamRep(1, 2, remoteAudio); },
         R"(<cmd id="6700"><SrcUserID val="1"/><DstUserID val="2"/><msg id="6719"><PlayDevice val="Speaker"/>)"
         "<CapDevice val=\"Mic \xC3\xA9\"/><CapDevice val=\"USB\"/>"
         R"(<CapDevId val="1"/><PlayDevId val="2"/><CapInput val="0"/><CapVolume val="80"/><PlayVolume val="0"/>)"
         R"(<CapVolumeAutoAdjust val="1"/><EncoderID val="8"/><AEC val="1"/><ANS val="0"/><FEC val="0"/><AGC val="0"/>)"
         R"(<VAD val="0"/><AutoAdjust val="0"/><AudioEngine val="1"/></msg></cmd>)"},
        {"set audio", [&](CConfMsgProcessor& w) { w.WriteSetAudioParam(1, 2, audio); },
         R"(<cmd id="6700"><SrcUserID val="1"/><DstUserID val="2"/><msg id="6735">)"
         R"(<CapDevId val="1"/><PlayDevId val="2"/><CapInput val="0"/><CapVolume val="80"/><PlayVolume val="0"/>)"
         R"(<CapVolumeAutoAdjust val="1"/><EncoderID val="8"/><AEC val="1"/><ANS val="0"/><FEC val="0"/><AGC val="0"/>)"
         R"(<VAD val="0"/><AutoAdjust val="0"/><AudioEngine val="1"/></msg></cmd>)"},
        {"video req", [&](CConfMsgProcessor& w) { w.WriteVideoParamReq(1, 2); },
         R"(<cmd id="6700"><SrcUserID val="1"/><DstUserID val="2"/><msg id="6737"/></cmd>)"},
        {"video rep", [&](CConfMsgProcessor& w) { w.WriteVideoParamRep(1, 2, remoteVideo); },
         R"(<cmd id="6700"><SrcUserID val="1"/><DstUserID val="2"/><msg id="6720"><MaxVideoWidth val="1280"/>)"
         R"(<MaxVideoHeight val="720"/><MaxQulity val="0"/><MaxBitRate val="0"/><MaxFrameRate val="0"/><IndexCur val="0"/>)"
         R"(<EnableQos val="1"/><paramitem><CapDevice val="Cam"/><VideoInputList><Input val="In1"/><Input val="In2"/></VideoInputList>)"
         R"(<EncoderID val="3"/><EncoderMode val="0"/><FrameRate val="0"/><VBRQuality val="0"/><Bitrate val="512000"/>)"
         R"(<KeyFrameInterval val="0"/><CapDevId val="0"/><Width val="640"/><Heigth val="480"/><VideoInput val="0"/>)"
         R"(<VideoStandand val="0"/><AutoAdjust val="0"/><Denoise val="1"/><VSlip val="0"/><ShowSysTime val="0"/>)"
         R"(<ShowUserName val="0"/><DefCamera val="0"/></paramitem></msg></cmd>)"},
        {"set video", [&](CConfMsgProcessor& w) { w.WriteSetVideoParam(1, 2, video, 1); },
         R"(<cmd id="6700"><SrcUserID val="1"/><DstUserID val="2"/><msg id="6705">)"
         R"(<EncoderID val="3"/><EncoderMode val="0"/><FrameRate val="0"/><VBRQuality val="0"/><Bitrate val="512000"/>)"
         R"(<KeyFrameInterval val="0"/><CapDevId val="0"/><Width val="640"/><Heigth val="480"/><VideoInput val="0"/>)"
         R"(<VideoStandand val="0"/><AutoAdjust val="0"/><Denoise val="1"/><VSlip val="0"/><ShowSysTime val="0"/>)"
         R"(<ShowUserName val="0"/><DefCamera val="0"/><EnableQos val="1"/></msg></cmd>)"},
        {"vv dev", [&](CConfMsgProcessor& w) { w.WriteSetVVDev(1, 2, 3); },
         R"(<cmd id="6700"><SrcUserID val="1"/><DstUserID val="2"/><msg id="6707"><VVDev val="3"/></msg></cmd>)"},
        {"camera req", [&](CConfMsgProcessor& w) { w.WriteCameraParamReq(1, 2); },
         R"(<cmd id="6700"><SrcUserID val="1"/><DstUserID val="2"/><msg id="6708"/></cmd>)"},
        {"camera rep", [&](CConfMsgProcessor& w) { w.WriteCameraParamRep(1, 2, {camera}); },
         R"(<cmd id="6700"><SrcUserID val="1"/><DstUserID val="2"/><msg id="6709"><ParamItem><Name val="PTZ"/><MediaID val="2"/>)"
         R"(<DevIndex val="1"/><Type val="3"/><Port val="4"/><BaudRate val="9600"/><AddrCode val="5"/></ParamItem></msg></cmd>)"},
        {"set camera", [&](CConfMsgProcessor& w) { w.WriteSetCameraParam(1, 2, camera); },
         R"(<cmd id="6700"><SrcUserID val="1"/><DstUserID val="2"/><msg id="6710"><Name val="PTZ"/><MediaID val="2"/>)"
         R"(<DevIndex val="1"/><Type val="3"/><Port val="4"/><BaudRate val="9600"/><AddrCode val="5"/></msg></cmd>)"},
        {"right operation", [&](CConfMsgProcessor& w) { w.WriteUserRightOperation(1, 3); },
         R"(<cmd id="6530"><Operation val="1"/><RightType val="3"/></cmd>)"},
        {"window state", [&](CConfMsgProcessor& w) { w.WriteWndState(WndState(), 1); },
         R"(<cmd id="6513"><Mode val="2"/><Full val="0"/><DataActive val="5"/><VideoRelayID val="4"/><FullVideoID val="77"/>)"
         R"(<FullVideoMediaID val="2"/><ValidFullMode val="1"/><Video><UserID val="-1"/><MediaID val="1"/><Pos val="0"/></Video>)"
         R"(<V3><ScreenID val="0"/><LayoutMode val="2"/><FullDataType val="6"/><FullDataID val="77"/><FullUserData val="2"/>)"
         R"(<ValidFullMode val="1"/><DataArea><ID val="1"/><ScreenID val="0"/><Style val="1"/><UserData val="3"/>)"
         R"(<Item><Pos val="1"/><Data val="11"/><Type val="4"/><UserData val="0"/></Item>)"
         R"(<Item><Pos val="3"/><Data val="12"/><Type val="5"/><UserData val="0"/></Item></DataArea>)"
         R"(<DataArea><ID val="2"/><ScreenID val="0"/><Style val="2"/><UserData val="4"/>)"
         R"(<Item><Pos val="0"/><Data val="-1"/><Type val="6"/><UserData val="1"/></Item>)"
         R"(<Item><Pos val="1"/><Data val="8"/><Type val="2"/><UserData val="0"/></Item></DataArea></V3></cmd>)"},
        {"window state, full screen and split area on another screen",
         [&](CConfMsgProcessor& w) {
             // Works on a fresh copy, so these changes do not reach the next case.
             RoomWndState state = WndState();
             state.tabArea.userData = 9; // no block there: data type 1
             // The command describes screen 0 here, so the area moved to screen 1 is dropped: the
             // golden text has only the DataArea with ID 1 and no Video element. VideoRelayID 4
             // and the full video fields are still written.
             state.splitArea.screenID = 1;
             // A non-empty set turns Full from 0 to 1 and adds a FullArea element holding each ID
             // of the set, here just 1, along with its style and user data.
             state.fullArea.idSet = {1};
             state.fullArea.userData = 5;
             // The second argument goes into ValidFullMode, which appears both in the outer part
             // and inside V3, so both must read 0 here.
             w.WriteWndState(state, 0);
         },
         R"(<cmd id="6513"><Mode val="2"/><Full val="1"/><DataActive val="1"/><VideoRelayID val="4"/><FullVideoID val="77"/>)"
         R"(<FullVideoMediaID val="2"/><ValidFullMode val="0"/><V3><ScreenID val="0"/><LayoutMode val="2"/>)"
         R"(<FullArea><Style val="0"/><UserData val="5"/><ID val="1"/></FullArea><FullDataType val="6"/><FullDataID val="77"/>)"
         R"(<FullUserData val="2"/><ValidFullMode val="0"/><DataArea><ID val="1"/><ScreenID val="0"/><Style val="1"/>)"
         R"(<UserData val="9"/><Item><Pos val="1"/><Data val="11"/><Type val="4"/><UserData val="0"/></Item>)"
         R"(<Item><Pos val="3"/><Data val="12"/><Type val="5"/><UserData val="0"/></Item></DataArea></V3></cmd>)"},
        {"window state on another screen",
         [&](CConfMsgProcessor& w) {
             RoomWndState state = WndState();
             // Unlike the previous case, where one area moved, here the whole state belongs to
             // screen 1. The writer must then send nothing at all.
             state.screenID = 1;
             w.WriteWndState(state, 1);
         },
         nullptr},
        {"chat", [&](CConfMsgProcessor& w) { w.WriteChatMsg(chat); },
         R"(<cmd id="6512"><SrcUserID val="5"/><DstUserID val="0"/><Color val="255"/><Text val="hi &lt;all&gt;"/>)"
         R"(<SrcUserType val="1"/><SrcLiveUserId val="55"/><SrcLiveUserName val="Bob"/><DstUserType val="2"/><DstLiveUserId val="66"/></cmd>)"},
        {"chat check with font", [&](CConfMsgProcessor& w) { w.WriteChatMsgCheckResult(fontChat, 1); },
         R"(<cmd id="6529"><SerialNumber val="12"/><CheckResult val="1"/><SrcUserID val="5"/><DstUserID val="0"/><Color val="255"/>)"
         R"(<Text val="hi &lt;all&gt;"/><Font Name="Sans" Width="0" Height="-12" Weight="700" Underline="0" StrikeOut="0" CharSet="0" Italic="1"/>)"
         R"(<SrcUserType val="1"/><SrcLiveUserId val="55"/><SrcLiveUserName val="Bob"/><DstUserType val="2"/><DstLiveUserId val="66"/></cmd>)"},
        {"room lock", [&](CConfMsgProcessor& w) { w.WriteRoomLock(1); }, R"(<cmd id="6510"><Lock val="1"/></cmd>)"},
        {"room mode", [&](CConfMsgProcessor& w) { w.WriteRoomMode(2); }, R"(<cmd id="6510"><Mode val="2"/></cmd>)"},
        {"room record", [&](CConfMsgProcessor& w) { w.WriteRoomRecord(1); }, R"(<cmd id="6510"><EnableRecord val="1"/></cmd>)"},
        {"data state", [&](CConfMsgProcessor& w) { w.WriteUserDataState(9, 2); },
         R"(<cmd id="6509"><UserID val="9"/><DataState val="2"/></cmd>)"},
        {"vnc state", [&](CConfMsgProcessor& w) { w.WriteUserVNCState(9, 2, 3); },
         R"(<cmd id="6509"><UserID val="9"/><VNCState val="2"/><VNCAudioID val="3"/></cmd>)"},
        {"media share", [&](CConfMsgProcessor& w) { w.WriteUserMediaShareState(9, 4, 5, 2); },
         R"(<cmd id="6509"><UserID val="9"/><MediaShareState val="2"/><AudioShareID val="4"/><VideoShareID val="5"/></cmd>)"},
        {"audio out mute", [&](CConfMsgProcessor& w) { w.WriteUserAudioOutMute(9, 1); },
         R"(<cmd id="6509"><UserID val="9"/><AudioOutMute val="1"/></cmd>)"},
        {"private talk", [&](CConfMsgProcessor& w) { w.WriteUserPrivateTalkState(9, 10, 1); },
         R"(<cmd id="6509"><UserID val="9"/><PrivateTalk><DstUserID val="10"/><State val="1"/></PrivateTalk></cmd>)"},
        {"video state", [&](CConfMsgProcessor& w) { w.WriteUserVideoState(9, 1, 2); },
         R"(<cmd id="6509"><UserID val="9"/><Video><ID val="1"/><State val="2"/></Video></cmd>)"},
        {"audio state", [&](CConfMsgProcessor& w) { w.WriteUserAudioState(9, 0, 2); },
         R"(<cmd id="6509"><UserID val="9"/><Audio><ID val="0"/><State val="2"/></Audio></cmd>)"},
        {"av info", [&](CConfMsgProcessor& w) { w.WriteUserAvInfo(9, audioChannel, 1, videos); },
         R"(<cmd id="6508"><UserID val="9"/><Audio><Operation val="1"/><ID val="0"/><Name val="Mic"/></Audio><DefVideoDevID val="1"/>)"
         R"(<Video><Operation val="2"/><ID val="1"/><Name val="Cam1"/></Video><Video><Operation val="2"/><ID val="2"/><Name val="Cam2"/></Video></cmd>)"},
        {"av info without audio", [&](CConfMsgProcessor& w) { w.WriteUserAvInfo(9, noAudio, 0, {}); },
         R"(<cmd id="6508"><UserID val="9"/><DefVideoDevID val="0"/></cmd>)"},
        {"video info", [&](CConfMsgProcessor& w) { w.WriteUserVideoInfo(9, cam1); },
         R"(<cmd id="6508"><UserID val="9"/><Video><Operation val="2"/><ID val="1"/><Name val="Cam1"/></Video></cmd>)"},
        {"audio info", [&](CConfMsgProcessor& w) { w.WriteUserAudioInfo(9, audioChannel); },
         R"(<cmd id="6508"><UserID val="9"/><Audio><Operation val="1"/><ID val="0"/><Name val="Mic"/></Audio></cmd>)"},
        {"video info with default", [&](CConfMsgProcessor& w) { w.WriteUserVideoInfoWithDefDev(9, cam2, 2); },
         R"(<cmd id="6508"><UserID val="9"/><Video><Operation val="2"/><ID val="2"/><Name val="Cam2"/></Video><DefVideoDevID val="2"/></cmd>)"},
        {"update info", [&](CConfMsgProcessor& w) { w.WriteUserUpdateInfo(user); },
         R"(<cmd id="6509"><UserID val="9"/><Info><Sex val="1"/><DisplayName val="Bobby"/><Tel val="123"/><Mobile val="456"/><EMail val="b@x"/></Info></cmd>)"},
        {"wb mark", [&](CConfMsgProcessor& w) { w.WriteUserWBMarkState(9, 2); },
         R"(<cmd id="6509"><UserID val="9"/><WBMarkState val="2"/></cmd>)"},
        {"kick", [&](CConfMsgProcessor& w) { w.WriteKickUser(1, 9); }, R"(<cmd id="6506"><UserID val="9"/></cmd>)"},
        {"offlines", [&](CConfMsgProcessor& w) { w.WriteReqOfflines(); }, R"(<cmd id="6503"/>)"},
        {"mix req", [&](CConfMsgProcessor& w) { w.WriteAVMixParamReq(); }, R"(<cmd id="6520"/>)"},
        {"set mix", [&](CConfMsgProcessor& w) { w.WriteSetAVMixParam(1, mixAudio, mixVideo); },
         R"(<cmd id="6521"><EnableDefault val="1"/><Audio><FecType val="0"/><EncoderID val="8"/></Audio><Video><Width val="320"/>)"
         R"(<Height val="240"/><FrameRate val="10"/><EncoderID val="3"/><EncoderMode val="1"/><Bitrate val="64000"/>)"
         R"(<VBRQuality val="80"/><KeyFrameInterval val="10"/></Video></cmd>)"},
        {"osd", [&](CConfMsgProcessor& w) { w.WriteSetOSDParam(osd); },
         R"(<cmd id="6522"><DateTime><Pos val="1"/><Size val="2"/><Color val="-1"/></DateTime>)"
         R"(<UserName><Pos val="3"/><Size val="4"/><Color val="65280"/></UserName></cmd>)"},
        {"close room", [&](CConfMsgProcessor& w) { w.WriteCloseRoom(2, nullptr); },
         R"(<cmd id="6507"><Reason val="2"/><Description val=""/></cmd>)"},
        {"start roll call", [&](CConfMsgProcessor& w) { w.WriteStartQuickRollCall(1, {2, 3}, kGuid, 15); },
         R"(<cmd id="6700"><SrcUserID val="1"/><DstUserList><UserID val="2"/><UserID val="3"/></DstUserList>)"
         R"(<msg id="6721"><GUID val=")" GUID_TEXT R"("/><Duration val="15"/></msg></cmd>)"},
        {"stop roll call", [&](CConfMsgProcessor& w) { w.WriteStopQuickRollCall(1, {}, kGuid); },
         R"(<cmd id="6700"><SrcUserID val="1"/><DstUserList/><msg id="6722"><GUID val=")" GUID_TEXT R"("/></msg></cmd>)"},
        {"ack roll call", [&](CConfMsgProcessor& w) { w.WriteAckQuickRollCall(2, 1, kGuid); },
         R"(<cmd id="6700"><SrcUserID val="2"/><DstUserID val="1"/><msg id="6723"><GUID val=")" GUID_TEXT R"("/></msg></cmd>)"},
        {"chair right", [&](CConfMsgProcessor& w) { w.WriteReqChairRight(3, nullptr); },
         R"(<cmd id="6511"><ChairRight val="3"/><ChairPwd val=""/></cmd>)"},
        {"chat check", [&](CConfMsgProcessor& w) { w.WriteRoomEnableChatMsgCheck(1); }, R"(<cmd id="6510"><EnableChatMsgCheck val="1"/></cmd>)"},
        {"enable chat", [&](CConfMsgProcessor& w) { w.WriteRoomEnableChat(0); }, R"(<cmd id="6510"><EnableChat val="0"/></cmd>)"},
        {"p2p chat", [&](CConfMsgProcessor& w) { w.WriteRoomEnableP2PChat(1); }, R"(<cmd id="6510"><EnableP2PChat val="1"/></cmd>)"},
        {"pub chat", [&](CConfMsgProcessor& w) { w.WriteRoomEnablePubChat(1); }, R"(<cmd id="6510"><EnablePubChat val="1"/></cmd>)"},
        {"send file", [&](CConfMsgProcessor& w) { w.WriteRoomEnableSendFile(1); }, R"(<cmd id="6510"><EnableSendFile val="1"/></cmd>)"},
        {"save wb", [&](CConfMsgProcessor& w) { w.WriteRoomEnableSaveWB(1); }, R"(<cmd id="6510"><EnableSaveWB val="1"/></cmd>)"},
        {"keep video", [&](CConfMsgProcessor& w) { w.WriteRoomReservePresenterVideo(1); }, R"(<cmd id="6510"><EnableKeepVideo val="1"/></cmd>)"},
        {"voice", [&](CConfMsgProcessor& w) { w.WriteRoomEnableVoiceMotivation(1); }, R"(<cmd id="6510"><EnableVoiceMotivation val="1"/></cmd>)"},
        {"user chat", [&](CConfMsgProcessor& w) { w.WriteUserEnableChat(9, 0); }, R"(<cmd id="6509"><UserID val="9"/><EnableChat val="0"/></cmd>)"},
        {"video poll", [&](CConfMsgProcessor& w) { w.WriteVideoPollPreNotify(1, 9, 255, 10); },
         R"(<cmd id="6700"><SrcUserID val="1"/><DstUserID val="0"/><msg id="6738"><UserID val="9"/><MediaID val="255"/><RemainTime val="10"/></msg></cmd>)"},
        {"start vote", [&](CConfMsgProcessor& w) { w.WriteStartVote(5, {6}, vote); },
         R"(<cmd id="6700"><SrcUserID val="5"/><DstUserList><UserID val="6"/></DstUserList><msg id="6739"><ID val="77"/><Creator val="5"/>)"
         R"(<Name val="Lunch"/><Desc val="d"/><Dura val="10"/><Remem val="1"/><Item><Type val="1"/><Cont val="Where"/>)"
         R"(<Opt><Text val="A"/></Opt><Opt><Text val="B"/></Opt></Item></msg></cmd>)"},
        {"stop vote", [&](CConfMsgProcessor& w) { w.WriteStopVote(5, 77); },
         R"(<cmd id="6700"><SrcUserID val="5"/><DstUserID val="0"/><msg id="6740"><ID val="77"/></msg></cmd>)"},
        {"close vote", [&](CConfMsgProcessor& w) { w.WriteCloseVote(5, 77); },
         R"(<cmd id="6700"><SrcUserID val="5"/><DstUserID val="0"/><msg id="6741"><ID val="77"/></msg></cmd>)"},
        {"vote results", [&](CConfMsgProcessor& w) { w.WriteBrdVoteResult(5, {6}, vote); },
         R"(<cmd id="6700"><SrcUserID val="5"/><DstUserList><UserID val="6"/></DstUserList><msg id="6742"><ID val="77"/><Creator val="5"/>)"
         R"(<Name val="Lunch"/><Desc val="d"/><Dura val="10"/><Remem val="0"/><UserCount val="6"/><Voted val="3"/><Giveup val="1"/>)"
         R"(<Item><Type val="1"/><Cont val="Where"/><Opt><Text val="A"/><Count val="2"/></Opt><Opt><Text val="B"/><Count val="1"/></Opt></Item></msg></cmd>)"},
        {"vote", [&](CConfMsgProcessor& w) { w.WriteVoteResult(6, 5, 77, 0, {{0, {1}}, {2, {0, 3}}}); },
         R"(<cmd id="6700"><SrcUserID val="6"/><DstUserID val="5"/><msg id="6743"><ID val="77"/><Giveup val="0"/>)"
         R"(<Ret><Item val="0"/><Sel val="1"/></Ret><Ret><Item val="2"/><Sel val="0"/><Sel val="3"/></Ret></msg></cmd>)"},
        {"vote given up", [&](CConfMsgProcessor& w) { w.WriteVoteResult(6, 5, 77, 1, {{0, {1}}}); },
         R"(<cmd id="6700"><SrcUserID val="6"/><DstUserID val="5"/><msg id="6743"><ID val="77"/><Giveup val="1"/></msg></cmd>)"},
        {"create group", [&](CConfMsgProcessor& w) { w.WriteCreateGroupRoom({group}); },
         R"(<cmd id="6523"><RoomInfo><Theme val="G1"/><MaxUserCount val="10"/><EnableJoin val="1"/><EnableLeave val="1"/>)"
         R"(<User><ID val="2"/><Right val="2"/></User><User><ID val="4"/><Right val="3"/></User></RoomInfo></cmd>)"},
        {"enter group", [&](CConfMsgProcessor& w) { w.WriteEnterGroupRoomReq(3, group.mapUser); },
         R"(<cmd id="6524"><RoomID val="3"/><User><ID val="2"/><Right val="2"/></User><User><ID val="4"/><Right val="3"/></User></cmd>)"},
        {"enter main", [&](CConfMsgProcessor& w) { w.WriteEnterMainRoomReq({4, 2}); },
         R"(<cmd id="6526"><UserID val="4"/><UserID val="2"/></cmd>)"},
        {"group state", [&](CConfMsgProcessor& w) { w.WriteUserGroupState(9, 1); },
         R"(<cmd id="6509"><UserID val="9"/><GroupState val="1"/></cmd>)"},
        {"watermark", [&](CConfMsgProcessor& w) { w.WriteClientWaterMark(5); },
         R"(<cmd id="6700"><SrcUserID val="5"/><DstUserID val="0"/><msg id="6748"/></cmd>)"},
        {"watermark ret", [&](CConfMsgProcessor& w) { w.WriteClientWaterMarkRet(5, 6); },
         R"(<cmd id="6700"><SrcUserID val="5"/><DstUserID val="6"/><msg id="6749"><UserID val="5"/></msg></cmd>)"},
        {"watermark stat", [&](CConfMsgProcessor& w) { w.WriteWaterMarkStat(1, 30); },
         R"(<cmd id="6519"><DataItem><ItemID val="0"/><RoomData><msg id="6750"><WaterMarkState val="1"/><Timer val="30"/></msg></RoomData></DataItem></cmd>)"},
        {"call invitation", [&](CConfMsgProcessor& w) { w.WriteCallInvitation({callee, hidden}, 2); },
         R"(<cmd id="6741"><CallType val="2"/><ReqCallInfo><CalleeUserID val="31"/><CalleeNum val="555"/><CalleeNickName val="Eve"/></ReqCallInfo>)"
         R"(<ReqCallInfo><CalleeUserID val="0"/><CalleeNum val="555"/><CalleeNickName val="Eve"/></ReqCallInfo></cmd>)"},
        {"call invitation, nobody", [&](CConfMsgProcessor& w) { w.WriteCallInvitation({}, 2); }, nullptr},
        {"call by list", [&](CConfMsgProcessor& w) { w.WriteCallInvitationByList({"1", "2"}, 1); },
         R"(<cmd id="6743"><CallType val="1"/><ReqCallList><CalleeNum val="1"/><CalleeNum val="2"/></ReqCallList></cmd>)"},
        {"call by list, nobody", [&](CConfMsgProcessor& w) { w.WriteCallInvitationByList({}, 1); }, nullptr},
        {"hangup", [&](CConfMsgProcessor& w) { w.WriteHangup(5, 42, 1); },
         R"(<cmd id="6746"><CallType val="1"/><CallerUserID val="5"/><RoomID val="42"/></cmd>)"},
        {"h323", [&](CConfMsgProcessor& w) { w.WriteH323VideoMode(3); }, R"(<cmd id="6510"><H323VideoMode val="3"/></cmd>)"},
        {"reserved", [&](CConfMsgProcessor& w) { EXPECT_EQ(w.WriteReserved(), 0); }, nullptr},
    };
    // A new request needs only a new row, provided it is sent on the writer's own session. A
    // request that names its session needs a test of its own, like the group room one below.
    for (const Golden& c : cases)
    {
        c.write(writer);
        // Copied before the record is cleared, so the checks can still use the packets while the
        // next row starts with an empty record, even when this row is left early.
        const std::vector<conftest::SentPayload> sent = sessions.Sent();
        sessions.ClearSent();
        if (!c.expected)
        {
            // A silent row must leave no packet behind, not even an empty command.
            EXPECT_TRUE(sent.empty()) << c.what;
            continue;
        }
        // Fatal because the next checks index the first packet. It also ends the test, so the rows
        // after a failing one here are not run, whereas a wrong session or text lets the loop go
        // on.
        ASSERT_EQ(sent.size(), 1u) << c.what;
        EXPECT_EQ(sent[0].session, 7) << c.what;
        EXPECT_EQ(Text(sent[0]), c.expected) << c.what;
    }
}

// Closing group rooms takes the session as an argument. The writer's own session is 7, so finding
// 21 on the packet shows that the argument is used and not the stored ID.
TEST_F(WriterTest, CloseGroupRoomGoesOutOnItsOwnSession)
{
    writer.WriteCloseGroupRoom({3, 4}, 21);
    const std::vector<conftest::SentPayload> sent = sessions.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].session, 21);
    EXPECT_EQ(Text(sent[0]), R"(<cmd id="6525"><RoomID val="3"/><RoomID val="4"/></cmd>)");
}

TEST_F(WriterTest, LoginServerAddressIsLeftOutWhenTheSessionCannotTell)
{
    sessions.SetRemote("0.0.0.0", 0, E_FAIL);
    writer.WriteFrontUserLoginReq(Config(), LoginParam{});
    writer.WriteLoginReq(1, 31, "S", 1, 2, "u", 1, "t", 0, "", ClientCapability{}, 0);
    for (const std::string& text : Taken())
        EXPECT_EQ(text.find("LoginServerAddr"), std::string::npos) << text;
}

// Puts texts that are too long into three requests and checks where each is cut. The cut counts
// bytes, but must not leave part of a UTF-8 letter behind.
TEST_F(WriterTest, TextsAreCutToTheReadersLimitsAtACharacterBoundary)
{
    CVoteInfo vote;
    // The 1,022 letters fit, and the accented letter would fill bytes 1,023 and 1,024. The
    // expected name ends after the 1,022 letters, so a letter that does not fit whole is dropped
    // whole.
    vote.strName = std::string(1022, 'a') + "\xC3\xA9"; // the two-byte letter would end at 1,024
    ChatMsgInfo chat;
    chat.msg = "m";
    // A plain ASCII text has no letter to protect, so it is cut exactly at the limit: 511 of the
    // 600 bytes remain.
    chat.src_real_user.display_name = std::string(600, 'n');
    ChatFont font;
    // With no terminating zero in the array, the writer must stop by the array's size and not
    // search for the end. The expected face name has 31 letters.
    std::memset(font.lfFaceName, 'F', sizeof(font.lfFaceName)); // not terminated
    chat.font = font;
    RoomUserInfo user;
    // The last letter takes three bytes, so the text has 254 + 3 = 257. Only the 254 single-byte
    // letters may remain, without one or two stray bytes of the last one.
    user.strNickName = std::string(254, 'd') + "\xE4\xB8\xAD";
    writer.WriteStartVote(1, {}, vote);
    writer.WriteChatMsg(chat);
    writer.WriteUserUpdateInfo(user);
    const std::vector<std::string> texts = Taken();
    // Fatal because the texts are then picked by index, in the order of the calls: vote, chat,
    // user.
    ASSERT_EQ(texts.size(), 3u);
    // The closing quote is part of the searched text, so a name that was cut too late would not
    // match either.
    EXPECT_NE(texts[0].find("<Name val=\"" + std::string(1022, 'a') + "\"/>"), std::string::npos);
    EXPECT_NE(texts[1].find("<SrcLiveUserName val=\"" + std::string(511, 'n') + "\"/>"), std::string::npos);
    EXPECT_NE(texts[1].find("Name=\"" + std::string(31, 'F') + "\""), std::string::npos);
    EXPECT_NE(texts[2].find("<DisplayName val=\"" + std::string(254, 'd') + "\"/>"), std::string::npos);
}

// Checks that each login request starts its own stage in the timer handed to the writer. All rows
// share that timer, so they also show that no earlier request starts a later row's stage.
TEST_F(WriterTest, LoginRequestsBeginTheirStages)
{
    // The stages cannot be read off the method names: the room list request starts kFrontRoom, and
    // the room login request starts kFrontRoomList. This table is the place that fixes the
    // pairing.
    const struct
    {
        std::function<void()> write;
        int stage;
    } cases[] = {
        {[&] { writer.WriteFrontUserLoginReq(Config(), LoginParam{}); }, LoginStageTimer::kFrontUser},
        {[&] { writer.WriteFrontRoomListReq(0); }, LoginStageTimer::kFrontRoom},
        {[&] { writer.WriteFrontRoomLoginReq("n", 1, 2, nullptr); }, LoginStageTimer::kFrontRoomList},
        {[&] { writer.WriteLoginReq(1, 1, "s", 1, 1, "u", 1, "t", 0, "", ClientCapability{}, 0); },
         LoginStageTimer::kMeetingLogin},
        {[&] { writer.WriteInitComplete(); }, LoginStageTimer::kMeetingComplete},
    };
    for (const auto& c : cases)
    {
        LoginStageTimer::Record record;
        // Asking before the call is what gives the check after it its meaning: without it, a stage
        // already begun by an earlier row would pass unnoticed.
        EXPECT_FALSE(timer.GetRecord(c.stage, &record)) << c.stage;
        c.write();
        EXPECT_TRUE(timer.GetRecord(c.stage, &record)) << c.stage;
    }
}

// The masking must apply to the logged copy only. The test reads both sides of the same two
// requests: the packets have to hold the real values, the log has to hold stars.
TEST_F(WriterTest, LoggedCommandsHideSecretsWhileTheSentOnesKeepThem)
{
    // Has to exist before the requests are written, so that their log lines are captured.
    conftest::ModuleLogCapture log;
    LoginParam login;
    login.strLastUserName = "alice";
    // Each secret is a distinct word that occurs nowhere else in the commands, so finding one in
    // the log can only mean that it was not masked.
    login.strUserPassword = "hunter2";
    writer.WriteFrontUserLoginReq(Config(), login);
    writer.WriteLoginReq(1, 31, "S1", 42, 9, "alice", 1, "tok-secret", 2, "room-secret", ClientCapability{}, 0);
    const std::vector<std::string> sent = Taken();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].find("<UserPassword val=\"hunter2\"/>"), std::string::npos);
    EXPECT_NE(sent[1].find("<Token val=\"tok-secret\"/>"), std::string::npos);
    EXPECT_NE(sent[1].find("<RoomPassword val=\"room-secret\"/>"), std::string::npos);

    // Joined into one text, so the checks do not depend on how the log splits its output into
    // lines. Nothing is added between them, so the line break searched for below comes from the
    // logged line itself.
    std::string all;
    for (const std::string& line : log.Lines())
        all += line;
    // The log line starts with the name of the method that wrote the command, followed by the
    // command text. This also shows that the command was logged at all, without which the search
    // for secrets would prove nothing.
    EXPECT_NE(all.find("WriteFrontUserLoginReq:<cmd id=\"30000\""), std::string::npos) << all;
    EXPECT_NE(all.find("<UserPassword val=\"***\"/>"), std::string::npos) << all;
    EXPECT_NE(all.find("<Token val=\"***\"/>"), std::string::npos) << all;
    // The number in brackets is the session, and the one after the colon is the command ID.
    EXPECT_NE(all.find("[7]Write Command:6501.\n"), std::string::npos) << all;
    for (const char* secret : {"hunter2", "tok-secret", "room-secret"})
        EXPECT_EQ(all.find(secret), std::string::npos) << secret;
}

// A request the session refuses as pending is kept per session and sent later. The test covers
// both ends of that wait: the session becomes ready, or it closes.
TEST_F(WriterTest, RefusedRequestsWaitForSendReady)
{
    // Scripts the pending result for the sending that follows, so the chat message is refused and
    // has to be queued.
    sessions.Script({SESSION_E_PENDING});
    writer.WriteChatMsg(ChatMsgInfo{});
    writer.WriteRoomLock(1);
    EXPECT_TRUE(Taken().empty());
    // The room lock waits as well, behind the chat message. Were it sent at once, it would
    // overtake an earlier request and the other side would see them in the wrong order.
    EXPECT_EQ(writer.GetBacklog().GetCount(7), 2u);
    // Sends what has queued up for session 7, oldest first: the chat message 6512, then the room
    // lock 6510.
    writer.OnSendReady(7);
    const std::vector<std::string> sent = Taken();
    ASSERT_EQ(sent.size(), 2u);
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix. The rest of the default chat message is left to the golden test.
    EXPECT_EQ(sent[0].rfind("<cmd id=\"6512\">", 0), 0u);
    EXPECT_EQ(sent[1], R"(<cmd id="6510"><Lock val="1"/></cmd>)");

    sessions.Script({SESSION_E_PENDING});
    writer.WriteSilent();
    // Closing drops what was waiting. The ready signal that follows must therefore send nothing,
    // or an old request could go out on a later session with the same number.
    writer.OnSessionClosed(7);
    writer.OnSendReady(7);
    EXPECT_TRUE(Taken().empty());
}

// Does without the fixture, since that initialises its writer in SetUp, and this test needs one
// from before that point. It also builds the writer without a timer, which must not stop it from
// sending.
TEST(WriterLifeTest, NothingIsSentBeforeInitOrAfterRelease)
{
    FakeSessionManager sessions;
    CConfMsgProcessor writer;
    writer.WriteSilent();
    // Refusing a null session manager must leave the writer usable: the proper Init that follows
    // has to succeed.
    EXPECT_FALSE(writer.Init(nullptr));
    ASSERT_TRUE(writer.Init(&sessions));
    writer.WriteSilent();
    writer.Release();
    writer.WriteSilent();
    // Of the three identical requests only the middle one may arrive, the one between Init and
    // Release. The other two are dropped and not queued, so the Init does not send the first one
    // late.
    EXPECT_EQ(sessions.Sent().size(), 1u);
    EXPECT_EQ(sessions.Sent()[0].session, 0) << "session 0 until SetSessionID";
}

} // namespace
