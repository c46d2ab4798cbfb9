// Whiteboard components in one room against the test whiteboard server over loopback sessions:
// changes reach the others and leave equal boards, a late client builds the same boards from
// the tree in small fragments, a watcher sends nothing, refusals, unreachable servers, bye and
// clear from the server, a paused server while a client keeps drawing, and a second Create.
#include "FastDialerClock.h"
#include "FrameworkHome.h"
#include "MockFileManager.h"
#include "SampleObjects.h"
#include "WBCompare.h"
#include "WBRoomClient.h"
#include "WBStandIns.h"

#include "framework/IMemoryAllocator.h"
#include "multiwhiteboard/session/MsgDispatcher.h"
#include "multiwhiteboard/container/MultiWBContainer.h"
#include "multiwhiteboard/session/MultiWBSessionProcessor.h"
#include "multiwhiteboard/MultiWhiteBoard.h"
#include "multiwhiteboard/MultiWhiteBoardModule.h"
#include "multiwhiteboard/container/WBContainer.h"
#include "multiwhiteboard/docmsg/XMLDocMsgWriter.h"
#include "sessionmanager/session/wsessionmanager.h"
#include "testbed/whiteboard/WBTestServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace multiwhiteboard;
using namespace wbtest;
using testbed::whiteboard::WBFragments;
using testbed::whiteboard::WBLoginReply;
using testbed::whiteboard::WBServerBehaviour;

namespace {

WBGraphicsObj* Sample(int32_t type, uint32_t id)
{
    WBGraphicsObj* obj = MakeSample(type).release();
    obj->m_id = id;
    return obj;
}

class WhiteboardRoom : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.Start("wbroom"));
        ASSERT_TRUE(m_server.Start(m_home.Factory())) << "the whiteboard server did not start";
        m_server.RegisterBoard(kRoom, kCheckCode);
    }
    void TearDown() override
    {
        m_clients.clear();
        m_server.Stop();
        m_home.Stop();
    }
    Client& Add(uint32_t userId)
    {
        m_clients.push_back(std::make_unique<Client>(m_home.Factory(), userId));
        return *m_clients.back();
    }
    Client& Joined(uint32_t userId, uint32_t access = 0xFFFF)
    {
        Client& c = Add(userId);
        EXPECT_TRUE(c.Join(m_server));
        EXPECT_TRUE(c.LoggedIn()) << "user " << userId << " did not log in";
        c.board->SetAccessMode(access);
        return c;
    }

    FrameworkHome m_home;
    WBTestServer m_server;
    FastDialerClock m_fastClock{50}; // outlives the clients whose dialers read it
    std::vector<std::unique_ptr<Client>> m_clients;
};

} // namespace

TEST_F(WhiteboardRoom, EveryOperationReachesTheOthersAndALateClientBuildsTheSameBoards)
{
    Client& a = Joined(501);
    Client& b = Joined(502);
    const uint32_t id = a.board->Open1("/tmp/room-notes.txt", nullptr, 0);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(b.Heard(Line("OnAddWB %u", id)));

    a.board->SetBkColorIndex(id, 3);
    a.board->SetCurZoom(id, 150);
    a.board->SetRotateAngle(id, 0);
    a.board->SetScroll(id, WBPoint{10, 20});
    a.board->SetIndicator(id, WBPoint{5, 6});
    a.board->SetActive(id, true);
    a.board->AddObject(id, 1, Sample(WBGT_RECT, 7001));
    a.board->AddObject(id, 1, Sample(WBGT_TEXT, 7002));
    a.board->AddObject(id, 1, Sample(WBGT_PENCIL, 7003));
    WBGraphicsObj* changed = Sample(WBGT_RECT, 7001);
    static_cast<WBRectGraphics*>(changed)->m_brush_color = 0x123456;
    a.board->ModifyObject(id, 1, changed);
    a.board->DelObject(id, 1, 7002);

    EXPECT_TRUE(b.Heard(Line("OnSetWBBkColor %u 3", id)));
    EXPECT_TRUE(b.Heard(Line("OnSetCurZoom %u 150", id)));
    EXPECT_TRUE(b.Heard(Line("OnSetRotateAngle %u", id)));
    EXPECT_TRUE(b.Heard(Line("OnSetScrollPosition %u 10 20", id)));
    EXPECT_TRUE(b.Heard(Line("OnSetIndicator %u 5 6", id)));
    EXPECT_TRUE(b.Heard(Line("OnActiveWB %u", id)));
    EXPECT_TRUE(b.Heard(Line("OnAddWBObject %u 1", id), 3));
    EXPECT_TRUE(b.Heard(Line("OnModifyWBObject %u 1 7001", id)));
    ASSERT_TRUE(b.Heard(Line("OnRemoveWBObject %u 1 7002", id)));
    const std::string boardOfA = a.Board(id);
    EXPECT_FALSE(boardOfA.empty());
    EXPECT_EQ(b.Board(id), boardOfA);
    EXPECT_EQ(a.CountOnWorker("OnAddWBObject"), 0u) << "the server must not echo a change to its sender";

    // The late client reads the tree in fragments of 64 bytes.
    WBServerBehaviour small;
    small.fragmentSize = 64;
    m_server.SetBehaviour(small);
    Client& c = Joined(503);
    ASSERT_TRUE(c.Heard(Line("OnAddWB %u", id)));
    EXPECT_EQ(c.Board(id), boardOfA);
    // Ids go out as signed decimals, as every peer writes them.
    EXPECT_NE(m_server.TreeText(kRoom).find(Line("ID=\"%d\"", static_cast<int32_t>(id))), std::string::npos);
}

TEST_F(WhiteboardRoom, AWatcherSendsNothingAlsoOnBoardsArrivingAfterItsAccessMode)
{
    Client& a = Joined(501);
    Client& w = Joined(509, 0);
    const uint32_t id = a.board->Open1("/tmp/watched.txt", nullptr, 0);
    ASSERT_NE(id, 0u);
    a.board->AddObject(id, 1, Sample(WBGT_RECT, 8001));
    ASSERT_TRUE(w.Heard(Line("OnAddWBObject %u 1 8001", id)));
    const uint64_t applied = m_server.ChangesApplied(kRoom);

    w.board->AddObject(id, 1, Sample(WBGT_ELLIPSE, 8002));
    w.board->DelObject(id, 1, 8001);
    w.board->SetBkColorIndex(id, 5);
    EXPECT_EQ(w.board->Open1("/tmp/mine.txt", nullptr, 0), 0u) << "no document right";
    w.CountOnWorker(""); // the worker has handled them
    // A later change of A arrives on its own: nothing of the watcher came before it.
    a.board->AddObject(id, 1, Sample(WBGT_RECT, 8003));
    ASSERT_TRUE(w.Heard(Line("OnAddWBObject %u 1 8003", id)));
    EXPECT_EQ(m_server.ChangesApplied(kRoom), applied + 1);
    EXPECT_EQ(m_server.TreeText(kRoom).find("8002"), std::string::npos);
    EXPECT_EQ(a.CountOnWorker(Line("OnRemoveWBObject %u", id)), 0u);
}

TEST_F(WhiteboardRoom, RefusedLoginAndIgnoredLogin)
{
    Client& wrong = Add(520);
    ASSERT_TRUE(wrong.Join(m_server, kCheckCode + 1));
    EXPECT_TRUE(wrong.Heard("OnLoginRep 1"));
    EXPECT_EQ(m_server.LoggedIn(kRoom), 0u);

    WBServerBehaviour refuse;
    refuse.login = WBLoginReply::Refuse;
    refuse.refuseResult = 9;
    m_server.SetBehaviour(refuse);
    Client& refused = Add(521);
    ASSERT_TRUE(refused.Join(m_server));
    EXPECT_TRUE(refused.Heard("OnLoginRep 9"));

    WBServerBehaviour ignore;
    ignore.login = WBLoginReply::Ignore;
    m_server.SetBehaviour(ignore);
    Client& ignored = Add(522);
    ASSERT_TRUE(ignored.Join(m_server));
    ASSERT_TRUE(m_server.WaitFor([&] { return m_server.Logins() >= 3; }));
    EXPECT_EQ(ignored.CountOnWorker("OnLoginRep"), 0u);
    EXPECT_EQ(m_server.LoggedIn(kRoom), 0u);
}

TEST_F(WhiteboardRoom, UnreachableServerReportsConnectFailAfterTheTimeOut)
{
    // A port that takes connections and never answers: the session's request waits out its
    // reply window, which the fast clock shortens.
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(silent, 4), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string link = "TCP:127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + ";";

    Client& lonely = Add(530);
    static_cast<CWSessionManager*>(lonely.sessions)->GetDialerFactory().SetConnectClockForTesting(&m_fastClock);
    ASSERT_EQ(lonely.board->Create(2, kRoom, 530, kCheckCode, m_server.AppID(), link.c_str(), "/tmp/", &lonely.notify),
              S_OK);
    EXPECT_TRUE(lonely.Heard("OnConnectFail"));
    EXPECT_EQ(lonely.CountOnWorker("OnLoginRep"), 0u);
    m_clients.clear();
    close(silent);
}

TEST_F(WhiteboardRoom, ServerClearAndByeAndACreateAfterDestroy)
{
    Client& a = Joined(501);
    Client& b = Joined(502);
    const uint32_t id = a.board->Open1("/tmp/cleared.txt", nullptr, 0);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(b.Heard(Line("OnAddWB %u", id)));

    ASSERT_TRUE(m_server.SendClear(kRoom));
    EXPECT_TRUE(a.Heard("OnCloseAllWB"));
    EXPECT_TRUE(b.Heard("OnCloseAllWB"));
    EXPECT_TRUE(a.Eventually([&] { return a.core->GetCount() == 0; }));
    EXPECT_TRUE(b.Eventually([&] { return b.core->GetCount() == 0; }));

    const uint32_t second = a.board->Open1("/tmp/after-clear.txt", nullptr, 0);
    ASSERT_TRUE(b.Heard(Line("OnAddWB %u", second)));
    ASSERT_TRUE(m_server.SendBye(kRoom));
    EXPECT_TRUE(a.Heard("OnLogout 1"));
    EXPECT_TRUE(b.Heard("OnLogout 1"));

    // Destroy, then Create again: a fresh login that reads the tree the room still holds.
    b.board->Destroy();
    ASSERT_TRUE(b.Join(m_server));
    ASSERT_TRUE(b.Heard("OnLoginRep 0", 2));
    EXPECT_TRUE(b.Heard(Line("OnAddWB %u", second), 2));
    EXPECT_EQ(b.board->GetCount(), 1u);
}

TEST_F(WhiteboardRoom, RefusedFirstFragmentsLeaveNothingThatBlocksTheNextTree)
{
    Client& a = Joined(501);
    const uint32_t id = a.board->Open1("/tmp/fragments.txt", nullptr, 0);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(m_server.WaitFor([&] { return m_server.ChangesApplied(kRoom) >= 1; }));

    uint32_t user = 600;
    for (WBFragments bad : {WBFragments::LengthOverTotal, WBFragments::WrongContinuation})
    {
        WBServerBehaviour behaviour;
        behaviour.fragmentSize = 40;
        behaviour.fragments = bad;
        m_server.SetBehaviour(behaviour);
        const uint32_t sent = m_server.TreesSent();
        Client& late = Add(++user);
        ASSERT_TRUE(late.Join(m_server));
        ASSERT_TRUE(late.Heard("OnLoginRep 0"));
        ASSERT_TRUE(m_server.WaitFor([&] { return m_server.TreesSent() > sent; }));
        m_server.SetBehaviour(WBServerBehaviour{});
        ASSERT_TRUE(m_server.SendTree(kRoom));
        EXPECT_TRUE(late.Heard(Line("OnAddWB %u", id))) << "user " << user;
        EXPECT_TRUE(late.Heard("OnGetDocRep", 1));
    }
}

TEST_F(WhiteboardRoom, APausedServerFillsTheWindowAndEveryEditArrivesInOrderOnceItReads)
{
    Client& a = Joined(501);
    Client& b = Joined(502);
    const uint32_t id = a.board->Open1("/tmp/paused.txt", nullptr, 0);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(b.Heard(Line("OnAddWB %u", id)));

    m_server.PauseReading(501, true);
    auto* writer = static_cast<XMLDocMsgWriter*>(a.core->GetSessionProcessor()->GetDocProcessor()->GetWriter());
    uint32_t drawn = 0;
    bool full = false;
    // Large notes until the session refuses more and the writer keeps the rest. The server
    // reads nothing more of A, so the window (A's unacknowledged bytes) fills with what A sends
    // from here on; text that does not compress fills it within a few dozen notes.
    std::string note(30000, ' ');
    std::mt19937 letters(7);
    for (char& c : note)
        c = static_cast<char>('a' + letters() % 26);
    while (!full && drawn < 5000)
    {
        for (int i = 0; i < 20; ++i)
        {
            auto* text = static_cast<WBTextGraphics*>(Sample(WBGT_TEXT, 100000 + drawn));
            text->m_text = note;
            a.board->AddObject(id, 1, text);
            ++drawn;
        }
        OnWorker::Run(a.core, [&] { full = writer->Waiting() > 0; });
    }
    ASSERT_TRUE(full) << "the window never filled after " << drawn << " notes";
    // A keeps drawing while the window is full.
    for (int i = 0; i < 100; ++i, ++drawn)
        a.board->AddObject(id, 1, Sample(WBGT_RECT, 100000 + drawn));
    m_server.PauseReading(501, false);

    ASSERT_TRUE(b.Heard(Line("OnAddWBObject %u 1", id), drawn));
    std::vector<uint32_t> order;
    OnWorker::Run(b.core, [&] {
        for (const WBGraphicsObj* obj : b.core->FindWBContainer(id)->GetWBData()->m_document.m_page_vector[0]->m_graphicsobj_list)
            order.push_back(obj->m_id);
    });
    ASSERT_EQ(order.size(), drawn);
    for (uint32_t i = 0; i < drawn; ++i)
        ASSERT_EQ(order[i], 100000 + i) << "edit " << i << " out of order";
}
