// The data container's meeting components on the fake components: what room entry creates for
// each combination of switches, the release order, every creation and initialisation failure,
// the logins with their server blocks, the whiteboard right, desktop sharing, remote video,
// the room-file and group-room lists, and leaving the room.
#include "MeetingFixture.h"

#include "meetingcore/confctrl/messages/CommonMsgHandler.h"
#include "multiwhiteboard/WBStandIns.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using conftest::MeetingTest;
using conftest::Switches;
using Calls = std::vector<std::string>;

// Drives the container of the base fixture and reads two logs: components.log holds the calls that
// the fake components received, and log holds the container's own text lines. An expected call
// such as "VncHostMP2.StopHost()" names the fake's class, its instance number where the class has
// one, the operation and the arguments.
class MeetingComponentsTest : public MeetingTest
{
protected:
    // Room entry as the start-up action runs it, then both desktop-share components.
    void EnterRoom()
    {
        // The order matters: the media login needs the processor made by CreateComponent, and the
        // whiteboard is only created once the file component is there. Results are ignored on
        // purpose, since the failure test needs the later steps to run after an earlier one has
        // failed.
        container.CreateComponent();
        container.LoginMediaAVMP(nullptr);
        container.InitFileComponent();
        container.InitWBComponent();
        container.StartVncHost(nullptr);
        WBASE_NOTIFY none{};
        container.StartVncViewWithConfig(77, nullptr, &none);
    }
    // Asks the container's configuration, so the expected paths follow whatever directory the
    // fixture has set. The tests append folder names such as "~tqf.tmp/" straight to the result.
    std::string DataDir()
    {
        std::string dir;
        container.m_pConfConfig->GetUserDataDir(dir);
        return dir;
    }

    wbtest::RecordingNotify boardNotify;
};

TEST_F(MeetingComponentsTest, RoomEntryCreatesWhatTheSwitchesAllow)
{
    // The values in switches stand for audio, video, a number that is 6 for the media terminal,
    // whiteboard and desktop sharing, in this order. The flags after it name the components that
    // should then exist.
    struct Row
    {
        const char* name;
        Switches switches;
        bool audio, video, avmp, board, viewer;
    };
    // The media processor exists when audio or video is on, or when the number is 6 even with both
    // off. The whiteboard and the viewer depend on their own switch alone.
    const Row rows[] = {
        {"everything", {true, true, 1, true, true}, true, true, true, true, true},
        {"audio only", {true, false, 1, true, true}, true, false, true, true, true},
        {"video only", {false, true, 1, true, true}, false, true, true, true, true},
        {"no audio and no video", {false, false, 1, true, true}, false, false, false, true, true},
        {"no audio and no video, media terminal", {false, false, 6, true, true}, false, false, true, true, true},
        {"no whiteboard", {true, true, 1, false, true}, true, true, true, false, true},
        {"no desktop sharing", {true, true, 1, true, false}, true, true, true, true, false},
    };
    AddLocalUser();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Set(row.switches);
        // Returns true in every row: a component that is switched off is not a failure.
        // InitWBComponent below keeps the same rule, while LoginMediaAVMP returns false when there
        // is no processor to log in.
        EXPECT_TRUE(container.CreateComponent());
        EXPECT_EQ(container.GetAudioDevice() != nullptr, row.audio);
        EXPECT_EQ(container.GetVideoDeviceCount(), row.video ? 1u : 0u);
        EXPECT_EQ(container.GetLocalRenderManager(0) != nullptr, row.video);
        EXPECT_EQ(container.m_pRemoteRenderManager != nullptr, row.video);
        EXPECT_EQ(container.m_pMultiAVMP != nullptr, row.avmp);
        EXPECT_EQ(container.LoginMediaAVMP(nullptr), row.avmp);
        // The local devices are published to the media processor, with the video limits.
        EXPECT_EQ(components.log.Has("MultiAVMP.AddSource(1,0,ptr)"), row.audio && row.avmp);
        EXPECT_EQ(components.log.Has("MultiAVMP.AddSource(2,10,ptr)"), row.video && row.avmp);
        EXPECT_EQ(components.log.Has("MultiAVMP.SetVideoSourceMaxParam(10,640,480,25,800000)"), row.video && row.avmp);

        EXPECT_TRUE(container.InitFileComponent());
        EXPECT_NE(container.m_pFileManager, nullptr);
        EXPECT_TRUE(container.InitWBComponent());
        EXPECT_EQ(container.m_pWhiteBoard != nullptr, row.board);
        EXPECT_EQ(container.m_pWBGraphicsHelper != nullptr, row.board);
        EXPECT_EQ(container.CreateWhiteBoard(&boardNotify) != nullptr, row.board);
        WBASE_NOTIFY none{};
        EXPECT_EQ(container.StartVncViewWithConfig(77, nullptr, &none) != nullptr, row.viewer);

        // All rows share one container, so each has to end with everything released; otherwise a
        // component left from this row would pass for one created by the next.
        container.ExitRoom();
        EXPECT_EQ(container.m_pMultiAVMP, nullptr);
        EXPECT_EQ(container.GetAudioDevice(), nullptr);
        EXPECT_EQ(container.GetVideoDeviceCount(), 0u);
        AddLocalUser(); // leaving cleared the participants
        // Has searches the whole log, so calls of this row must not be left to satisfy the next
        // one.
        components.log.Clear();
    }
}

TEST_F(MeetingComponentsTest, DestroyComponentReleasesInItsOrderAndOnlyOnce)
{
    AddLocalUser();
    EnterRoom();
    // Drops the creation calls, so that the comparison below covers the release alone.
    components.log.Clear();
    // The full list is compared, so the order is fixed as well as the content. Desktop sharing
    // goes first, then the audio device. The processor drops its sources and logs out before the
    // camera is released, and the camera ends its preview and capture before it goes. Files and
    // whiteboard come last, and the graphics helper outlives the whiteboard.
    container.DestroyComponent();
    // The recorder stops first and lets go of the media processor's data sinks.
    EXPECT_EQ(components.log.Calls(), (Calls{"MultiAVMP.SetDataSink(0,0,0,null)",
                                             "VncHostMP1.StopHost()",
                                             "VncHostMP1.Released",
                                             "VncViewMP1.StopView()",
                                             "VncViewMP1.Released",
                                             "AudioDevice.StopAudioDevice()",
                                             "AudioDevice.Released",
                                             "MultiAVMP.RemoveAllSources()",
                                             "MultiAVMP.Logout()",
                                             "MultiAVMP.Released",
                                             "VideoRenderManager1.Released",
                                             "VideoDevice1.Preview.Release()",
                                             "VideoDevice1.StopCapture()",
                                             "VideoDevice1.Released",
                                             "FileManager2.Logout()",
                                             "FileManager2.Released",
                                             "MultiWhiteBoard.Destroy()",
                                             "MultiWhiteBoard.Released",
                                             "MultiWBGraphicsHelper.Released"}));
    EXPECT_TRUE(Logged("Device Data Release RenderManager ID = 10.\n"));
    EXPECT_TRUE(Logged("Device Data Release VideoDevice ID = 10.\n"));
    EXPECT_TRUE(Logged("Release audio device.\n"));
    // The members have different pointer types; the casts bring them into one list.
    for (void* member : {static_cast<void*>(container.m_pVncHost), static_cast<void*>(container.m_pVncView),
                         static_cast<void*>(container.m_pMultiAVMP), static_cast<void*>(container.m_pRemoteRenderManager),
                         static_cast<void*>(container.m_pFileManager), static_cast<void*>(container.m_pWhiteBoard),
                         static_cast<void*>(container.m_pWBGraphicsHelper), static_cast<void*>(container.m_pAudioDevice)})
        EXPECT_EQ(member, nullptr);

    components.log.Clear();
    log->Clear();
    // With its members empty, a second call has to reach no component. The log line is checked
    // too, since it would show that the audio branch ran again.
    container.DestroyComponent();
    EXPECT_TRUE(components.log.Calls().empty());
    EXPECT_FALSE(Logged("Release audio device.\n"));
}

TEST_F(MeetingComponentsTest, EachFailureIsLoggedLeavesItsMemberEmptyAndTheRestGoesOn)
{
    // One failure per row: either failCreate names a class that cannot be created, or failClass
    // and failOp name an operation that returns an error. line is the text the container must log,
    // and empty checks the members afterwards.
    struct Row
    {
        const char* failCreate;  // a class whose creation fails, or ""
        const char* failClass;   // a class one of whose operations fails, or ""
        const char* failOp;
        const char* line;
        std::function<bool(CConfDataContainer&)> empty;
    };
    // A failed file component also leaves the whiteboard missing, because InitWBComponent builds
    // on it. A failed graphics helper does not take the whiteboard with it, so that row asks for
    // the board to be present.
    const Row rows[] = {
        {"MultiAVMP", "", "", "Create videomp component failed.\n", [](auto& c) { return !c.m_pMultiAVMP; }},
        {"", "MultiAVMP", "Initialize", "Initialize videomp failed.\n", [](auto& c) { return !c.m_pMultiAVMP; }},
        {"VideoRenderManager", "", "", "Create Remote VideoRenderManager Failed.\n",
         [](auto& c) { return !c.m_pRemoteRenderManager; }},
        {"AudioDevice", "", "", "Create Audio Device Component Failed.\n", [](auto& c) { return !c.GetAudioDevice(); }},
        {"VideoDevice", "", "", "Create Video Device Component Failed.\n",
         [](auto& c) { return c.GetVideoDeviceCount() == 0; }},
        {"FileManager2", "", "", "CConfDataContainer::InitFileComponent failed2.\n",
         [](auto& c) { return !c.m_pFileManager && !c.m_pWhiteBoard; }},
        {"", "FileManager2", "Init", "CConfDataContainer::InitFileComponent failed.\n",
         [](auto& c) { return !c.m_pFileManager && !c.m_pWhiteBoard; }},
        {"MultiWhiteBoard", "", "", "Create MultiWhiteBoard Component Failed.\n", [](auto& c) { return !c.m_pWhiteBoard; }},
        {"", "MultiWhiteBoard", "Initialize", "Initialize MultiWhiteBoard Failed.\n",
         [](auto& c) { return !c.m_pWBGraphicsHelper; }},
        {"MultiWBGraphicsHelper", "", "", "Create MultiWBGraphicsHelper Component Failed.\n",
         [](auto& c) { return !c.m_pWBGraphicsHelper && c.m_pWhiteBoard; }},
        {"VncHostMP", "", "", "Create VncHostMP Component Failed.\n", [](auto& c) { return !c.m_pVncHost; }},
        {"VncViewMP", "", "", "Create VncViewMP Component Failed.\n", [](auto& c) { return !c.m_pVncView; }},
        // The viewer that failed to initialise stays until it is stopped.
        {"", "VncViewMP", "Initialize", "Initialize VncViewMP Failed.\n", [](auto& c) { return c.m_pVncView; }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.line);
        AddLocalUser();
        // The fakes keep their settings between rows; without clearing them the failures would add
        // up and a row would no longer test one failure alone.
        components.settings.failCreate.clear();
        components.settings.results.clear();
        // Tests the first character, so "" means that no creation fails and nothing is inserted.
        if (*row.failCreate)
            components.settings.failCreate.insert(row.failCreate);
        if (*row.failClass)
            components.settings.results[row.failClass][row.failOp] = E_FAIL;
        log->Clear();
        EnterRoom();
        EXPECT_TRUE(Logged(row.line));
        EXPECT_TRUE(row.empty(container));
        // Everything not depending on the failed component is there all the same.
        const std::string failed = std::string(row.failCreate) + row.failClass;
        if (failed != "FileManager2")
        {
            EXPECT_NE(container.m_pFileManager, nullptr);
        }
        if (failed != "VncHostMP")
        {
            EXPECT_NE(container.m_pVncHost, nullptr);
        }
        if (failed != "AudioDevice")
        {
            EXPECT_NE(container.GetAudioDevice(), nullptr);
        }
        // Releases what this row did create, so the next one starts from an empty container. It
        // also clears the participants, which is why each row adds the local user again.
        container.ExitRoom();
    }
    // A component whose initialisation failed was released at once.
    EXPECT_TRUE(components.log.Has("FileManager2.Released"));
}

// Every server block gets numbers of its own, so that a login reading from the wrong block shows
// up in the logged arguments.
TEST_F(MeetingComponentsTest, LoginsTakeTheirValuesFromTheirServerBlocks)
{
    // Only Data1 of the GUID is set; it is also the part that the fakes print, so 161 in a call
    // stands for the GUID of the media server block.
    auto entry = [](uint16_t app, uint32_t check, const char* addr, uint32_t data1) {
        LoginServerEntry e;
        e.wAppID = app;
        e.dwCheckCode = check;
        e.strAddr = addr;
        e.guid.Data1 = data1;
        return e;
    };
    container.m_serverInfo.AVServer = entry(41, 4100, "TCP:av:1;", 161);
    container.m_serverInfo.VNCServer = entry(42, 4200, "TCP:vnc:1;", 178);
    container.m_serverInfo.WBDoc = entry(43, 4300, "TCP:wb:1;", 195);
    container.m_serverInfo.WebDoc = entry(44, 4400, "TCP:web:1;", 212);
    // The file login takes only the app id and the address from its block. The node ids it sends
    // come from the current room and from the front node.
    container.m_serverInfo.FilesServer.wAppID = 45;
    container.m_serverInfo.FilesServer.strAddr = "TCP:files:1;";
    container.m_curRoomInfo.dwRoomUserID = 9001;
    container.m_curRoomInfo.dwRoomID = 77;
    container.m_curRoomInfo.strRoomNodeID = "room-node";
    container.m_strFrontNodeID = "front-node";
    AddLocalUser();
    std::vector<fakes::FakeFileLogin> fileLogins;
    // The logged Login call does not show the passwords, so they are caught here and checked
    // separately.
    components.settings.onFileLogin = [&](const fakes::FakeFileLogin& l) { fileLogins.push_back(l); };

    container.CreateComponent();
    ASSERT_TRUE(container.LoginMediaAVMP(nullptr));
    // The arguments are the GUID's 161, the user id 9001 of the current room, the check code 4100,
    // the app id 41, the address and the notify target, here none.
    EXPECT_TRUE(components.log.Has("MultiAVMP.Login(161,9001,4100,41,\"TCP:av:1;\",null)"));

    struct FileRow
    {
        uint8_t unregistered;
        int32_t loginType;
        const char* expected;
    };
    // The unregistered user is sent with login type 0 and the nickname, although the cached type
    // is 3. The registered one goes with type 3 and the user name "alice".
    const FileRow fileRows[] = {
        {1, 3, "FileManager2.Login(45,\"TCP:files:1;\",\"room-node\",1,77,0,\"front-node\",\"Guest Nick\",ptr)"},
        {0, 3, "FileManager2.Login(45,\"TCP:files:1;\",\"room-node\",1,77,3,\"front-node\",\"alice\",ptr)"},
    };
    for (const FileRow& row : fileRows)
    {
        LoginParam login;
        login.bLoginWithUnRegister = row.unregistered;
        login.nUserLoginType = row.loginType;
        login.strLastUserName = "alice";
        login.strLastNickName = "Guest Nick";
        login.strUserPassword = "user pw";
        login.strRoomPassword = "room pw";
        // LoginFileSvr reads the user from this cache, so it has to be filled before
        // InitFileComponent, which logs in by itself.
        container.SetLoginInfoToCache(login);
        // Takes away the file component of the step before, so that InitFileComponent builds a new
        // one with this row's login. The log is cleared afterwards to keep the release calls out
        // of the comparison.
        container.DestroyComponent();
        components.log.Clear();
        ASSERT_TRUE(container.InitFileComponent());
        const std::string temp = DataDir() + "~tqf.tmp/";
        // Both folders handed to Init are the same temporary one. A Logout always goes before the
        // Login, even on a component that was just created.
        EXPECT_EQ(components.log.Calls(),
                  (Calls{"FileManager2.Init(ptr,\"" + temp + "\",\"" + temp + "\")", "FileManager2.Logout()", row.expected}));
        ASSERT_FALSE(fileLogins.empty());
        EXPECT_EQ(fileLogins.back().userPassword, "user pw");
        EXPECT_EQ(fileLogins.back().roomPassword, "room pw");
        EXPECT_TRUE(Logged("CConfDataContainer::LoginFileSvr return:1.\n"));
    }

    ASSERT_TRUE(container.InitWBComponent());
    EXPECT_TRUE(components.log.Has("MultiWhiteBoard.SetWBFolder(\"" + DataDir() + "~tqwb.tmp/\")"));
    EXPECT_TRUE(components.log.Has("MultiWBGraphicsHelper.Initialize(ptr)"));
    components.log.Clear();
    ASSERT_NE(container.CreateWhiteBoard(&boardNotify), nullptr);
    // CreateWhiteBoard closes the board that may be open before it opens the new one, then sets
    // the access mode. The mode is 0 here because the local participant has no data right. The
    // values 195, 4300 and 43 come from the WBDoc block, not from WebDoc.
    EXPECT_EQ(components.log.Calls(),
              (Calls{"MultiWhiteBoard.Destroy()",
                     "MultiWhiteBoard.Create(2,195,501,4300,43,\"TCP:wb:1;\",\"" + DataDir() + "\",ptr)",
                     "MultiWhiteBoard.SetAccessMode(0)"}));

    components.log.Clear();
    // The DestroyComponent in the loop above took the media components away; they are created
    // again before the host starts.
    container.CreateComponent();
    container.StartVncHost(nullptr);
    WBASE_NOTIFY viewerNotify{};
    container.StartVncViewWithConfig(88, nullptr, &viewerNotify);
    // Host and viewer log in with the same VNC block: 178, 4200 and 42. The viewer's call also
    // carries the 88 it was started with.
    EXPECT_EQ(CallsOf({"VncHostMP", "VncViewMP"}),
              (Calls{"VncHostMP1.Initialize(ptr,206,ptr,ptr)", "VncHostMP1.StartHost(178,501,4200,42,\"TCP:vnc:1;\",null)",
                     "VncViewMP1.Initialize(ptr,0)", "VncViewMP1.StartView(178,501,88,4200,42,\"TCP:vnc:1;\",null)"}));
}

// The file login needs the local participant. Without one InitFileComponent gives up before
// LoginFileSvr touches the component, so neither the Logout that goes before a login nor a result
// line appears. Calling LoginFileSvr with no component at all does log its result, as 0.
TEST_F(MeetingComponentsTest, WithoutALocalParticipantTheFileLoginIsNotTried)
{
    container.CreateComponent();
    EXPECT_FALSE(container.InitFileComponent());
    EXPECT_FALSE(components.log.Has("FileManager2.Logout()"));
    EXPECT_FALSE(Logged("CConfDataContainer::LoginFileSvr return:0.\n"));
    // Without a file component the result is logged.
    container.DestroyComponent();
    EXPECT_FALSE(container.LoginFileSvr());
    EXPECT_TRUE(Logged("CConfDataContainer::LoginFileSvr return:0.\n"));
}

TEST_F(MeetingComponentsTest, LoginResultsReachTheMainThreadAsTheirMessages)
{
    // Keeps only the two login results with their wparam, since other messages may pass through
    // the same handler list.
    struct Heard : MsgHandler
    {
        std::vector<std::pair<int32_t, uint64_t>> messages;
        bool handleMsg(HandlerMsg* msg) override
        {
            if (msg->id == CONF_MSG_AVMP_LOGIN || msg->id == CONF_MSG_FILESERVER_LOGIN)
                messages.emplace_back(msg->id, msg->wparam);
            return true;
        }
    } heard;
    MsgMgr::GetInstance()->AddHandler(&heard);
    AddLocalUser();
    AnswerFileLogins(0);
    container.CreateComponent();
    WBASE_NOTIFY media{};
    // Fills the target so that the media login's report is turned into a message for the main
    // thread. The file login is given no target here, because the container supplies its own.
    container.m_pCommonMsgHandler->MakeAVMPNotify(&media);
    ASSERT_TRUE(container.LoginMediaAVMP(&media));
    ASSERT_TRUE(container.InitFileComponent());
    // The results come in through the main loop, so this thread has to pump until both are there;
    // the ten seconds only bound a failing run.
    EXPECT_TRUE(DefaultMainLoop().PumpUntil([&] { return heard.messages.size() == 2; }, std::chrono::seconds(10)));
    // The handler is a local object, so it has to leave the global list before the test returns.
    MsgMgr::GetInstance()->RemoveHandler(&heard);
    // The two logins are independent and may report in either order. Sorting by id gives the
    // comparison a fixed order.
    std::sort(heard.messages.begin(), heard.messages.end());
    EXPECT_EQ(heard.messages,
              (std::vector<std::pair<int32_t, uint64_t>>{{CONF_MSG_AVMP_LOGIN, 1}, {CONF_MSG_FILESERVER_LOGIN, 0}}));
}

TEST_F(MeetingComponentsTest, MediaLoginReportsFromTheProcessorsOwnThread)
{
    // Written by the callback on the processor's thread and read by the test, so each access to
    // the fields takes the mutex.
    struct Report
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<uintptr_t> values;
        std::thread::id thread;
    };
    // 1 and 0 are results that the fake reports after the login; -1 makes it report nothing. The
    // login call itself succeeds for all three, so its return value says nothing about the later
    // result.
    const int32_t settings[] = {1, 0, -1};
    AddLocalUser();
    for (int32_t report : settings)
    {
        SCOPED_TRACE(report);
        components.settings.avmpLoginReport = report;
        container.CreateComponent();
        Report heard;
        WBASE_NOTIFY notify{};
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify.nMsgID = 203;
        notify.pUserData = &heard;
        // A lambda without captures converts to the plain function pointer the notify needs; the
        // Report therefore travels in pUserData. The result comes in the pointer argument as a
        // number, not as an address to read from.
        notify.pfnNotify = [](uint32_t, void* value, uint64_t, uint32_t, void* user) {
            auto* r = static_cast<Report*>(user);
            std::lock_guard<std::mutex> guard(r->mutex);
            r->values.push_back(reinterpret_cast<uintptr_t>(value));
            r->thread = std::this_thread::get_id();
            r->changed.notify_all();
            return true;
        };
        ASSERT_TRUE(container.LoginMediaAVMP(&notify));
        if (report >= 0)
        {
            // The predicate covers a report that arrived before the wait began. The lock ends with
            // this block, before DestroyComponent waits for the report thread, which takes the
            // same mutex in the callback; holding it there could block both.
            std::unique_lock<std::mutex> lock(heard.mutex);
            ASSERT_TRUE(heard.changed.wait_for(lock, std::chrono::seconds(10), [&] { return !heard.values.empty(); }));
            EXPECT_EQ(heard.values, std::vector<uintptr_t>{static_cast<uintptr_t>(report)});
            EXPECT_NE(heard.thread, std::this_thread::get_id());
        }
        container.DestroyComponent(); // the logout waits for the report thread
        std::lock_guard<std::mutex> guard(heard.mutex);
        // After the logout no report can still be on its way, so this also shows that none came
        // for -1 and that none came twice.
        EXPECT_EQ(heard.values.size(), report >= 0 ? 1u : 0u);
    }
}

TEST_F(MeetingComponentsTest, WhiteboardRightFollowsTheDataState)
{
    AddLocalUser();
    container.CreateComponent();
    container.InitFileComponent();
    container.InitWBComponent();
    // Only state 2 gives the right to draw, as mode 65535; 0 and 1 both give mode 0. The second 2
    // shows that a right taken away can be given back.
    const std::pair<uint8_t, const char*> rows[] = {
        {2, "MultiWhiteBoard.SetAccessMode(65535)"}, {0, "MultiWhiteBoard.SetAccessMode(0)"},
        {1, "MultiWhiteBoard.SetAccessMode(0)"}, {2, "MultiWhiteBoard.SetAccessMode(65535)"}};
    for (const auto& [state, expected] : rows)
    {
        // Changes a copy and writes it back through ModifyUser. The whiteboard hears of it only
        // when UpdateWBOperateRight reads the participant again, so that call must follow each
        // change.
        RoomUserInfo local = Local();
        local.bDataState = state;
        container.m_userManager.ModifyUser(kLocalUser, local);
        components.log.Clear();
        container.UpdateWBOperateRight();
        EXPECT_EQ(components.log.Calls(), (Calls{expected}));
    }
    // A participant that is no longer known gets no right.
    container.m_userManager.Clear();
    components.log.Clear();
    container.UpdateWBOperateRight();
    EXPECT_EQ(components.log.Calls(), (Calls{"MultiWhiteBoard.SetAccessMode(0)"}));
    // Without a notify target nothing is created.
    components.log.Clear();
    // The existing board is returned untouched: even the Destroy that otherwise goes before a
    // Create is left out.
    EXPECT_EQ(container.CreateWhiteBoard(nullptr), container.m_pWhiteBoard);
    EXPECT_TRUE(components.log.Calls().empty());
}

// A second start must not leave two hosts or two viewers running. The instance numbers tell them
// apart: number 1 is stopped and released before number 2 is initialised. The server block is not
// filled in here, which is why the start calls carry zeros and an empty address.
TEST_F(MeetingComponentsTest, HostAndViewerStartedWhileRunningReplaceTheRunningOne)
{
    AddLocalUser();
    container.CreateComponent();
    WBASE_NOTIFY none{};
    IVncHostMP* first = container.StartVncHost(nullptr);
    ASSERT_NE(first, nullptr);
    container.StartVncViewWithConfig(5, nullptr, &none);
    components.log.Clear();
    IVncHostMP* second = container.StartVncHost(nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(CallsOf({"VncHostMP"}), (Calls{"VncHostMP1.StopHost()", "VncHostMP1.Released",
                                          "VncHostMP2.Initialize(ptr,206,ptr,ptr)",
                                          "VncHostMP2.StartHost(0,501,0,0,\"\",null)"}));
    components.log.Clear();
    ASSERT_NE(container.StartVncViewWithConfig(6, nullptr, &none), nullptr);
    EXPECT_EQ(CallsOf({"VncViewMP"}), (Calls{"VncViewMP1.StopView()", "VncViewMP1.Released", "VncViewMP2.Initialize(ptr,0)",
                                          "VncViewMP2.StartView(0,501,6,0,0,\"\",null)"}));
    // With desktop sharing switched off the running viewer still stops first.
    Set(Switches{true, true, 1, true, false});
    components.log.Clear();
    EXPECT_EQ(container.StartVncViewWithConfig(7, nullptr, &none), nullptr);
    EXPECT_EQ(CallsOf({"VncViewMP"}), (Calls{"VncViewMP2.StopView()", "VncViewMP2.Released"}));
    container.StopVncHost();
    // The viewer is already gone at this point, so this stop has nothing to do and must accept
    // that.
    container.StopVncView();
    EXPECT_EQ(container.m_pVncHost, nullptr);
}

TEST_F(MeetingComponentsTest, RemoteVideoGoesThroughTheMediaProcessor)
{
    // With no processor the start fails and the stop after it does nothing; neither may crash.
    EXPECT_FALSE(container.StartRecvVideo(7, 12, 3)); // no media processor yet
    container.StopRecvVideo(7, 3);
    container.CreateComponent();
    EXPECT_TRUE(container.StartRecvVideo(7, 12, 3));
    container.StopRecvVideo(7, 3);
    // Start takes (7, 12, 3) but passes 7, 2, 3, 12: the media type 2 for video is put in, and the
    // last two arguments change places.
    EXPECT_EQ(CallsOf({"MultiAVMP.StartRecv", "MultiAVMP.StopRecv"}),
              (Calls{"MultiAVMP.StartRecvMedia(7,2,3,12)", "MultiAVMP.StopRecvMedia(7,2,3)"}));
    container.DestroyComponent();
    // The call returns an error code, which StartRecvVideo has to turn into false.
    components.settings.results["MultiAVMP"]["StartRecvMedia"] = E_FAIL;
    container.CreateComponent();
    EXPECT_FALSE(container.StartRecvVideo(7, 12, 3));
}

TEST_F(MeetingComponentsTest, RoomFilesAndGroupRoomsAreKeptByTheirIds)
{
    // The record starts zeroed, so copying at most 1039 characters leaves the terminator in place.
    auto item = [](uint32_t id, const wchar_t* name) {
        WFILELISTITEM file{};
        file.guidFile.Data1 = id;
        std::wcsncpy(file.szDisplayName, name, 1039);
        return file;
    };
    container.AddRoomFile(item(1, L"a.txt"));
    container.AddRoomFile(item(2, L"b.txt"));
    // A second file with id 1 is added, not refused or merged, so the list holds three records for
    // two ids. Rename and move then have to pick the first match.
    container.AddRoomFile(item(1, L"copy.txt"));
    GUID one{}, unknown{}, folder{};
    one.Data1 = 1;
    unknown.Data1 = 9;
    folder.Data1 = 50;
    container.RenameRoomFile(one, L"renamed.txt");
    container.MoveFile(one, folder);
    // An id that is not in the list changes nothing and adds nothing; the size of 3 below confirms
    // it.
    container.RenameRoomFile(unknown, L"x");
    container.MoveFile(unknown, folder);
    std::wstring longName(5000, L'n'); // longer than the record holds: cut, still terminated
    GUID two{};
    two.Data1 = 2;
    container.RenameRoomFile(two, longName.c_str());
    ASSERT_EQ(container.m_lstRoomFile.size(), 3u);
    auto it = container.m_lstRoomFile.begin();
    EXPECT_STREQ(it->szDisplayName, L"renamed.txt"); // the first with that id
    EXPECT_EQ(it->guidParent.Data1, 50u);
    ++it;
    EXPECT_EQ(std::wcslen(it->szDisplayName), 1039u);
    ++it;
    EXPECT_STREQ(it->szDisplayName, L"copy.txt");
    EXPECT_EQ(it->guidParent.Data1, 0u);
    EXPECT_TRUE(Logged("CConfDataContainer::AddRoomFile.\n"));

    // Derives the node id and the token from the theme, so each text in a result shows which
    // record it came from.
    auto group = [](uint32_t id, const char* theme, const char* addr) {
        GroupRoomInfo room;
        room.dwRoomID = id;
        room.strTheme = theme;
        room.strSrvAddr = addr;
        room.strRoomSrvNodeID = std::string("node-") + theme;
        room.strToken = std::string("token-") + theme;
        return room;
    };
    // Room 1 is in the list twice, which the delete at the end relies on.
    container.AddGroupRoom({group(1, "one", "TCP:a:1;"), group(2, "two", "TCP:b:1;"), group(1, "dup", "TCP:c:1;")});
    GroupRoomInfo changed = group(2, "changed", "TCP:z:9;");
    // Set only to show that it is not taken over: updating a known room copies its server address,
    // node id and token, and the duration stays 0.
    changed.dwDuration = 99;
    container.UpdateGroupRoomInfo(changed);
    // Room 3 is not in the list yet, so the update adds it whole, theme included.
    container.UpdateGroupRoomInfo(group(3, "three", "TCP:d:1;"));
    GroupRoomInfo got;
    ASSERT_TRUE(container.GetGroupRoomInfo(2, got));
    EXPECT_EQ(got.strTheme, "two"); // only the server texts change
    EXPECT_EQ(got.strSrvAddr, "TCP:z:9;");
    EXPECT_EQ(got.strRoomSrvNodeID, "node-changed");
    EXPECT_EQ(got.strToken, "token-changed");
    EXPECT_EQ(got.dwDuration, 0u);
    ASSERT_TRUE(container.GetGroupRoomInfo(3, got));
    EXPECT_EQ(got.strTheme, "three");
    ASSERT_TRUE(container.GetGroupRoomInfo(1, got));
    EXPECT_EQ(got.strTheme, "one");
    // Removes one record for id 1 and skips id 7, which matches nothing. Of the four records
    // "two", "dup" and "three" remain.
    container.DelGroupRoom({1, 7});
    ASSERT_TRUE(container.GetGroupRoomInfo(1, got));
    EXPECT_EQ(got.strTheme, "dup"); // only the first match went
    EXPECT_FALSE(container.GetGroupRoomInfo(7, got));
    EXPECT_EQ(container.m_lstGroupRoom.size(), 3u);
}

TEST_F(MeetingComponentsTest, ExitRoomLogsOutOfTheRoomSessions)
{
    // The current room is a group room and the main room is kept beside it, each with its own
    // user, room and server node, so the two logout commands can be told apart.
    container.m_curRoomInfo.dwRoomUserID = 9001;
    container.m_curRoomInfo.dwRoomID = 42;
    container.m_curRoomInfo.strRoomSrvNodeID = "group-srv";
    container.m_mainRoomInfo.dwRoomUserID = 9002;
    container.m_mainRoomInfo.dwRoomID = 41;
    container.m_mainRoomInfo.strRoomSrvNodeID = "main-srv";
    // With both session ids set, leaving sends a logout for each room; in the test below they stay
    // unset and nothing is expected to be sent.
    container.m_wMainSessionID = 31;
    container.m_wMainRoomSessionID = 32;
    container.CreateComponent();
    components.log.Clear();
    container.ExitRoom();
    // The current room is logged out before the main room, each command with its own ids.
    EXPECT_EQ(Sent(), (std::vector<std::string>{
                          R"(<cmd id="6505"><UserID val="9001"/><RoomID val="42"/><RoomSrvNodeID val="group-srv"/></cmd>)",
                          R"(<cmd id="6505"><UserID val="9002"/><RoomID val="41"/><RoomSrvNodeID val="main-srv"/></cmd>)"}));
    // Both ids go back to 0, so that leaving a second time finds no session to log out of.
    EXPECT_EQ(container.m_wMainSessionID, 0);
    EXPECT_EQ(container.m_wMainRoomSessionID, 0);
    // The media logout comes first, then the components go.
    const Calls calls = components.log.Calls();
    ASSERT_FALSE(calls.empty());
    // DestroyComponent by itself would begin with the recorder or with removing the sources; a
    // Logout in front shows that ExitRoom ends the media login before it releases anything.
    EXPECT_EQ(calls.front(), "MultiAVMP.Logout()");
}

// Neither components nor sessions exist here, so no component may be called, yet every piece of
// room state still has to be reset. Each is given a value other than its empty one first,
// otherwise the checks at the end would prove nothing.
TEST_F(MeetingComponentsTest, ExitRoomWithoutSessionsOnlyClears)
{
    AddLocalUser();
    container.m_dwMixerAudioSourceID = 4;
    container.m_bGroupRoomMode = true;
    container.AddRoomFile(WFILELISTITEM{});
    container.AddGroupRoom({GroupRoomInfo{}});
    // The participants of the main room are kept apart from those of the current room, and both
    // lists have to be emptied.
    container.m_mainUserManager.AddUser(RoomUserInfo{});
    log->Clear();
    container.ExitRoom();
    EXPECT_TRUE(components.log.Calls().empty());
    const std::vector<std::string> lines = log->Lines();
    // Has to stop the test when it fails, because front and back of an empty list are undefined.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "Start to exit room.\n");
    EXPECT_EQ(lines.back(), "Finished to exit room.\n");
    EXPECT_EQ(container.m_dwMixerAudioSourceID, 0u);
    EXPECT_FALSE(container.m_bGroupRoomMode);
    EXPECT_TRUE(container.m_lstRoomFile.empty());
    EXPECT_TRUE(container.m_lstGroupRoom.empty());
    EXPECT_EQ(container.m_userManager.GetUserCount(), 0u);
    EXPECT_EQ(container.m_mainUserManager.GetUserCount(), 0u);
}

} // namespace
