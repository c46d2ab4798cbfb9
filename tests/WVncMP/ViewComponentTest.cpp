// The viewer component over a scripted session layer: the session events it is announced, the
// login reply, the blocks of the host's stream, the settings handed to its thread, and what
// it reports to its owner. Every wait is for a state.
#include "ViewerOwner.h"
#include "ViewerRig.h"

#include "WVncMP/vncmp/VncMPWire.h"
#include "WVncMP/vncview/CVncViewMP.h"
#include "framework/IMemoryAllocator.h"
#include "sessionmanager/isessionmanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using viewrig::Host32;
using viewrig::TestHost;

// The tests start the viewer with this share ID, and the login replies and byes built below carry
// the same one.
constexpr GUID kViewShare = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
// CreateSession hands this out by default and Push stamps it on events, so a scripted event
// belongs to the viewer's session unless a test passes another ID.
constexpr uint16_t kViewSession = 21;

// A session layer with one session: events the test pushes are announced as the real layer
// announces them (only when the queue was empty), and what the component sends is kept.
class ScriptedViewSessions : public NullSessionManager
{
public:
    // No reference is added: the object is a plain member of the fixture, whose lifetime does not
    // depend on counting.
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        *out = iid == IID_ISessionManager2 ? static_cast<ISessionManager2*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // The notify structure is copied, as Push needs it long after this call. Until then m_notify
    // is all null and events are queued without being announced.
    uint16_t CreateSession(const char*, int32_t type, uint16_t, const WBASE_NOTIFY* notify) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        sessionType = type;
        m_notify = *notify;
        return createResult;
    }
    // Each message is copied into its own buffer, so it can be inspected after the caller's memory
    // is gone. SentTypes reads two bytes from the front of each, so a message must be at least
    // that long.
    HRESULT SendData(uint16_t, const uint8_t* data, int32_t length) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        sent.emplace_back(data, data + length);
        return S_OK;
    }
    HRESULT CloseSession(uint16_t id) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        closed.push_back(id);
        return S_OK;
    }
    // Hands over the oldest event as a heap object that FreeSessionEvent must get back. Null means
    // the queue is drained, which is also the state in which the next Push announces again.
    SESSION_EVENT2* GetSessionEvent(uint16_t) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // The made-up event is used only when nothing real is queued, so scripted events are still
        // delivered in order. It has no payload, and its null pData is harmless to the delete[] in
        // FreeSessionEvent.
        if (m_events.empty() && m_neverDry) {
            auto* ready = new SESSION_EVENT2{};
            ready->dwEvent = SESSION_EVENT_SEND_READY;
            ready->wSessionID = kViewSession;
            return ready;
        }
        if (m_events.empty())
            return nullptr;
        // The queued header already has its code, session and length from Push; only the payload
        // pointer is filled in here. An event without data keeps a null pData.
        auto* event = new SESSION_EVENT2(m_events.front().event);
        event->pData = m_events.front().data.empty() ? nullptr : new uint8_t[m_events.front().data.size()];
        if (event->pData)
            std::memcpy(event->pData, m_events.front().data.data(), m_events.front().data.size());
        m_events.pop_front();
        return event;
    }
    // Counterpart of the two allocations in GetSessionEvent: the payload goes first, because its
    // pointer is in the event.
    HRESULT FreeSessionEvent(uint16_t, SESSION_EVENT2* event) override
    {
        delete[] event->pData;
        delete event;
        return S_OK;
    }

    // Queues an event and calls the viewer back if the queue was empty before it. With two quick
    // pushes only the first is announced, so the receiver has to keep taking events until it gets
    // null.
    void Push(uint32_t code, Bytes data = {}, uint16_t session = kViewSession)
    {
        WBASE_NOTIFY notify{};
        bool announce = false;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            SESSION_EVENT2 event{};
            event.dwEvent = code;
            event.wSessionID = session;
            // The length has to be read before the payload is moved into the queue below, which
            // leaves data without its bytes.
            event.dwDataLen = static_cast<uint32_t>(data.size());
            // Must be evaluated before push_back, after which the queue is never empty.
            announce = m_events.empty();
            m_events.push_back({event, std::move(data)});
            notify = m_notify;
        }
        // The callback runs after the lock is released: a receiver that called GetSessionEvent
        // from inside it would otherwise block on the same non-recursive mutex. That is also why
        // notify is a copy taken under the lock.
        if (announce && notify.pfnNotify)
            notify.pfnNotify(notify.nMsgID, reinterpret_cast<void*>(static_cast<uintptr_t>(code)), session, 0,
                             notify.pUserData);
    }
    // A block of the host as the framing's numbered pieces.
    void PushBlock(const Bytes& block)
    {
        // Division rounded up: a block one byte longer than kMaxPiecePayload gives two pieces, the
        // second with a single byte. The count travels in one byte, so a block may have at most
        // 255 pieces.
        const size_t pieces = (block.size() + vncmp::kMaxPiecePayload - 1) / vncmp::kMaxPiecePayload;
        for (size_t i = 0; i < pieces; ++i) {
            const size_t at = i * vncmp::kMaxPiecePayload;
            const size_t n = std::min<size_t>(vncmp::kMaxPiecePayload, block.size() - at);
            Bytes m(vncmp::kDataHeadLength + n);
            // Head of a piece: type at offset 0, block sequence at 2, number of pieces at 4 and
            // this piece's index from 0 at 5, with the payload after kDataHeadLength bytes.
            vncmp::PutU16(m.data(), vncmp::VNCMP_MSG_DATA);
            vncmp::PutU16(m.data() + 2, m_sequence);
            m[4] = static_cast<uint8_t>(pieces);
            m[5] = static_cast<uint8_t>(i);
            std::memcpy(m.data() + vncmp::kDataHeadLength, block.data() + at, n);
            Push(SESSION_EVENT_DATA, std::move(m));
        }
        // Advanced once per block, not per piece, so all pieces of a block share a number. It
        // wraps to 0 after 65535.
        ++m_sequence;
    }
    // The result is at offset 4. The tests use 0 for an accepted login and 3 for a refused one.
    void PushLoginReply(uint16_t result)
    {
        Bytes m(vncmp::kViewLoginRepLength);
        vncmp::PutU16(m.data(), vncmp::VNCMP_MSG_VIEW_LOGIN_REP);
        vncmp::PutU16(m.data() + 4, result);
        vncmp::PutShareId(m.data() + vncmp::kReplyShareIdOffset, kViewShare);
        Push(SESSION_EVENT_DATA, std::move(m));
    }
    void PushBye()
    {
        Bytes m(vncmp::kViewByeLength);
        vncmp::PutU16(m.data(), vncmp::VNCMP_MSG_VIEW_BYE);
        vncmp::PutShareId(m.data() + vncmp::kShareIdOffset, kViewShare);
        Push(SESSION_EVENT_DATA, std::move(m));
    }
    // While on, the queue never runs dry, as with a host that sends faster than the viewer
    // draws: whenever it would, a send-ready event (which asks for nothing but a flush) is next.
    void NeverRunDry(bool on)
    {
        // Switching this on announces nothing by itself; the next Push into the empty queue does.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_neverDry = on;
    }
    // Types of the messages sent so far.
    std::vector<uint16_t> SentTypes()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        std::vector<uint16_t> types;
        for (const Bytes& m : sent)
            types.push_back(vncmp::GetU16(m.data()));
        return types;
    }
    std::vector<uint16_t> Closed()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return closed;
    }

    uint16_t createResult = kViewSession;
    // Starts at -1 so that a test expecting type 0 also proves that CreateSession was called.
    int32_t sessionType = -1;

private:
    // The payload is kept apart from the event's raw pointer, so events still queued at the end of
    // a test free their bytes with the deque.
    struct Queued
    {
        SESSION_EVENT2 event;
        Bytes data;
    };
    // Guards what the test and the viewer's thread share: the events, the notify copy, the
    // never-dry flag and the lists of sent messages and closed sessions. m_sequence is outside it,
    // so PushBlock is to be called from one thread.
    std::mutex m_mutex;
    WBASE_NOTIFY m_notify{};
    std::deque<Queued> m_events;
    bool m_neverDry = false;
    std::vector<Bytes> sent;
    std::vector<uint16_t> closed;
    uint16_t m_sequence = 0;
};

// The framework object as the component sees it: only its memory allocator.
class AllocatorFramework : public IUnknown
{
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        *out = iid == IID_IMemoryAllocator ? static_cast<IMemoryAllocator*>(&allocator) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // Constant counts: the object is a member of the fixture, so no Release may destroy it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    vncmptest::RefusingAllocator allocator;
};

// Holds the component together with everything it points to. The view is released in TearDown,
// which runs before the members are destroyed, so the framework, sessions and owner still exist
// while it shuts down.
class ViewComponent : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HRESULT hr = E_FAIL;
        auto* created = vncview::CVncViewMP::CreateInstance(nullptr, &framework, &hr);
        ASSERT_EQ(hr, S_OK);
        view = static_cast<vncview::CVncViewMP*>(static_cast<FRAMEWORKSDK::CFrameUnknown*>(created));
        // The fixture's own reference, given back in TearDown.
        view->NonDelegatingAddRef();
    }
    void TearDown() override { view->NonDelegatingRelease(); }

    // Initialize has to come first, as StartView is refused without a session layer. No event is
    // pushed here, so the viewer stays logged out until the test scripts the session.
    void Start(const VncViewConfig& config = viewrig::ViewerRig::DefaultConfig())
    {
        const WBASE_NOTIFY target = owner.Target();
        ASSERT_EQ(view->Initialize(&sessions, &target), S_OK);
        ASSERT_EQ(view->StartView(&kViewShare, 5, 9, 0xC0DE, 12, "TCP:127.0.0.1:1;", &config), S_OK);
    }
    // Waits until the thread took every queued session event.
    bool WaitFor(const std::function<bool()>& done)
    {
        // Polls the given condition about once a millisecond and returns false after 30 seconds
        // without success. The condition runs on the test's thread with no lock held, so it must
        // use calls that synchronize themselves.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    // The created event makes the viewer send its login, so it goes before the reply. Afterwards
    // exactly one message has been sent and one event reported, which later tests rely on when
    // they index or count them.
    void LogIn()
    {
        sessions.Push(SESSION_EVENT_CREATED);
        sessions.PushLoginReply(0);
        ASSERT_EQ(owner.Codes(1), std::vector<uint32_t>{VNCVIEW_NOTIFY_LOGIN_OK});
    }
    // The host's side of the RFB handshake (version, no security, its ServerInit).
    void Handshake(TestHost& host)
    {
        // Valid only after LogIn, since blocks that arrive before the login reply are dropped. The
        // order is fixed by the protocol, and 1 is RFB's security type for no authentication.
        sessions.PushBlock(TestHost::Version());
        sessions.PushBlock(TestHost::SecurityTypes({1}));
        sessions.PushBlock(TestHost::SecurityOk());
        sessions.PushBlock(host.ServerInit());
    }

    AllocatorFramework framework;
    ScriptedViewSessions sessions;
    viewrig::OwnerEvents owner;
    vncview::CVncViewMP* view = nullptr;
};

// The first call has good arguments and fails only for lack of Initialize. A failed Initialize
// does not prevent a later one, and after that each null argument is refused on its own without
// starting the thread.
TEST_F(ViewComponent, StartBeforeInitializeAndEmptyArgumentsStartNothing)
{
    VncViewConfig config;
    EXPECT_EQ(view->StartView(&kViewShare, 1, 2, 3, 4, "addr", &config), E_POINTER);
    EXPECT_FALSE(view->IsRunning());
    const WBASE_NOTIFY target = owner.Target();
    EXPECT_EQ(view->Initialize(nullptr, &target), E_POINTER);
    EXPECT_EQ(view->Initialize(&sessions, &target), S_OK);
    EXPECT_EQ(view->StartView(&kViewShare, 1, 2, 3, 4, nullptr, &config), E_POINTER);
    EXPECT_EQ(view->StartView(&kViewShare, 1, 2, 3, 4, "addr", nullptr), E_POINTER);
    EXPECT_EQ(view->SetConfig(nullptr), E_POINTER);
    EXPECT_EQ(view->GetConfig(nullptr), E_POINTER);
    EXPECT_FALSE(view->IsRunning());
}

// The refused second start must not disturb the first: the login still succeeds afterwards, and
// exactly one login message was sent.
TEST_F(ViewComponent, LogsInWhenTheSessionIsCreatedAndRefusesASecondStart)
{
    Start();
    EXPECT_EQ(sessions.sessionType, 0);
    VncViewConfig config;
    EXPECT_EQ(view->StartView(&kViewShare, 5, 9, 0xC0DE, 12, "addr", &config), E_FAIL);
    LogIn();
    EXPECT_EQ(sessions.SentTypes(), std::vector<uint16_t>{vncmp::VNCMP_MSG_VIEW_LOGIN});
    EXPECT_TRUE(view->LoggedIn());
}

// SetConfig succeeds without a connection, yet GetConfig reports what is applied, so the zoom
// stays at 100 instead of 50.
TEST_F(ViewComponent, SetConfigBeforeLoginLeavesTheAppliedSettings)
{
    VncViewConfig first = viewrig::ViewerRig::DefaultConfig();
    first.nZoomPercent = 100;
    Start(first);
    VncViewConfig second = first;
    second.nZoomPercent = 50;
    ASSERT_EQ(view->SetConfig(&second), S_OK);
    VncViewConfig out;
    ASSERT_EQ(view->GetConfig(&out), S_OK);
    EXPECT_EQ(out.nZoomPercent, 100);
}

TEST_F(ViewComponent, RefusedLoginClosesTheSessionAndLaterEventsOfItAreIgnored)
{
    Start();
    sessions.Push(SESSION_EVENT_CREATED);
    sessions.PushLoginReply(3);
    ASSERT_EQ(owner.Codes(1), std::vector<uint32_t>{VNCVIEW_NOTIFY_LOGIN_FAILED});
    EXPECT_EQ(sessions.Closed(), std::vector<uint16_t>{kViewSession});
    EXPECT_EQ(view->SessionId(), 0);
    // A closing event of the old session changes nothing.
    sessions.Push(SESSION_EVENT_CLOSED);
    // Stopped before the final checks so that the thread can no longer add a report: a late one
    // would show up as a second event.
    view->StopView();
    EXPECT_EQ(owner.Codes(1), std::vector<uint32_t>{VNCVIEW_NOTIFY_LOGIN_FAILED});
    EXPECT_EQ(owner.All().size(), 1u);
}

// The three messages are the login and two byes, while the session is closed just once. A stop
// requested by the owner is not reported back, so the login stays the only event.
TEST_F(ViewComponent, StopSendsTheByeTwiceAndReportsNothing)
{
    Start();
    LogIn();
    ASSERT_EQ(view->StopView(), S_OK);
    const auto types = sessions.SentTypes();
    ASSERT_EQ(types.size(), 3u);
    EXPECT_EQ(types[1], vncmp::VNCMP_MSG_VIEW_BYE);
    EXPECT_EQ(types[2], vncmp::VNCMP_MSG_VIEW_BYE);
    EXPECT_EQ(sessions.Closed(), std::vector<uint16_t>{kViewSession});
    EXPECT_FALSE(view->IsRunning());
    EXPECT_EQ(owner.All().size(), 1u);
}

TEST_F(ViewComponent, DataBeforeTheLoginReplyIsDropped)
{
    Start();
    sessions.Push(SESSION_EVENT_CREATED);
    sessions.PushBlock(TestHost::Version());
    sessions.PushLoginReply(0);
    ASSERT_EQ(owner.Codes(1), std::vector<uint32_t>{VNCVIEW_NOTIFY_LOGIN_OK});
    // The version came before the connection existed: nothing answered it.
    view->StopView();
    // Had the early version block been kept and replayed after the login, the viewer's answer
    // would be here as a data message. Stopping first makes the list final.
    for (uint16_t type : sessions.SentTypes())
        EXPECT_NE(type, vncmp::VNCMP_MSG_DATA);
}

struct EndCase
{
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    Bytes block;
    // Must not be empty: the test looks at the first entry to decide whether to check the bad-data
    // arguments.
    std::vector<uint32_t> events; // after the login
};

class ViewComponentEnd : public ViewComponent, public ::testing::WithParamInterface<EndCase>
{
};

TEST_P(ViewComponentEnd, ThreadEndsWithItsReports)
{
    Start();
    LogIn();
    TestHost host(Host32(), 16, 16);
    Handshake(host);
    sessions.PushBlock(GetParam().block);
    // The login is put in front of the case's own events: BadData expects login, bad data, closed,
    // so the wait is for three codes and the bad-data report is at index 1.
    std::vector<uint32_t> want = {VNCVIEW_NOTIFY_LOGIN_OK};
    want.insert(want.end(), GetParam().events.begin(), GetParam().events.end());
    ASSERT_EQ(owner.Codes(want.size()), want);
    const auto all = owner.All();
    if (GetParam().events.front() == VNCVIEW_NOTIFY_BAD_DATA) {
        EXPECT_EQ(all[1].first, 9u); // the RemoteUserID
        EXPECT_NE(all[1].second, 0u);
    }
    // Still logged in until the owner stops it.
    EXPECT_TRUE(view->LoggedIn());
}

// The BadData block is an update with one raw rectangle at (10, 10), 7 wide and 1 high. Its right
// edge is 10 + 7 = 17, past the 16-pixel-wide screen. The other case is a single byte, 42, which
// is no core RFB server message; it is reported as closed without a bad-data event.
INSTANTIATE_TEST_SUITE_P(
    Ends, ViewComponentEnd,
    ::testing::Values(
        EndCase{"BadData",
                ByteWriter().u8(0).u8(0).u16(1).u16(10).u16(10).u16(7).u16(1).s32(0).u32(28).b,
                {VNCVIEW_NOTIFY_BAD_DATA, VNCVIEW_NOTIFY_CLOSED}},
        EndCase{"OtherException", {42}, {VNCVIEW_NOTIFY_CLOSED}}),
    [](const auto& info) { return std::string(info.param.name); });

// The two closed reports have separate causes, the host's bye and then the end of the session.
// Checking after each push shows that neither waits for the other.
TEST_F(ViewComponent, ServerByeAndClosedSessionReportClosed)
{
    Start();
    LogIn();
    sessions.PushBye();
    EXPECT_EQ(owner.Codes(2), (std::vector<uint32_t>{VNCVIEW_NOTIFY_LOGIN_OK, VNCVIEW_NOTIFY_CLOSED}));
    sessions.Push(SESSION_EVENT_CLOSED);
    EXPECT_EQ(owner.Codes(3),
              (std::vector<uint32_t>{VNCVIEW_NOTIFY_LOGIN_OK, VNCVIEW_NOTIFY_CLOSED, VNCVIEW_NOTIFY_CLOSED}));
    EXPECT_FALSE(view->LoggedIn());
    EXPECT_EQ(view->SessionId(), 0);
}

TEST_F(ViewComponent, MemoryFramesAndViewChangeReachTheOwner)
{
    viewrig::RecordingFrameSink sink;
    // The cast to the interface comes before the one to an integer, since a base may lie at
    // another address than the object itself.
    ASSERT_EQ(view->SetViewOption(reinterpret_cast<uintptr_t>(static_cast<IVncFrameSink*>(&sink))), S_OK);
    Start();
    LogIn();
    TestHost host(Host32(), 320, 240);
    Handshake(host);
    auto source = viewrig::Pattern(Host32(), 320, 240);
    sessions.PushBlock(host.Update(source.get(), rfb::Rect(0, 0, 320, 240), 0));
    const auto codes = owner.Codes(2);
    ASSERT_EQ(codes.size(), 2u);
    ASSERT_EQ(codes[1], VNCVIEW_NOTIFY_VIEW_CHANGED);
    // Width in the upper 16 bits, height in the lower: 320 * 65536 + 240 = 20971760.
    EXPECT_EQ(owner.All()[1].first, (320u << 16) | 240u);
    EXPECT_EQ(owner.All()[1].second, (320u << 16) | 240u);
    // The sink is filled while the viewer runs and is a local of this test, so the viewer is
    // stopped before the frames are read and before the sink goes away.
    view->StopView();
    ASSERT_FALSE(sink.frames.empty());
    // One and a half bytes per pixel, as in planar 4:2:0 formats: 320 * 240 * 3 / 2 = 115200.
    EXPECT_EQ(sink.frames[0].bytes.size(), 320u * 240 * 3 / 2);
}

TEST_F(ViewComponent, SettingsGivenWhileLoggedInReachTheConnection)
{
    Start();
    LogIn();
    TestHost host(Host32(), 64, 64);
    Handshake(host);
    VncViewConfig config = viewrig::ViewerRig::DefaultConfig();
    int parent = 0;
    config.hWndParent = &parent;
    config.rcView = {1, 2, 30, 40};
    config.nZoomPercent = 75;
    ASSERT_EQ(view->SetConfig(&config), S_OK);
    // SetConfig only hands the settings over, so the test polls until GetConfig shows them
    // applied.
    ASSERT_TRUE(WaitFor([&] {
        VncViewConfig out;
        view->GetConfig(&out);
        return out.nZoomPercent == 75 && out.rcView == config.rcView;
    }));
}

TEST_F(ViewComponent, ASessionThatNeverRunsDryHoldsUpNeitherTheViewReportNorNewSettings)
{
    viewrig::RecordingFrameSink sink;
    ASSERT_EQ(view->SetViewOption(reinterpret_cast<uintptr_t>(static_cast<IVncFrameSink*>(&sink))), S_OK);
    Start();
    LogIn();
    // From here on GetSessionEvent never returns null. A thread that served reports and settings
    // only after draining the queue would never get to them, and the waits below would fail.
    sessions.NeverRunDry(true);
    TestHost host(Host32(), 320, 240);
    Handshake(host);
    auto source = viewrig::Pattern(Host32(), 320, 240);
    sessions.PushBlock(host.Update(source.get(), rfb::Rect(0, 0, 320, 240), 0));
    EXPECT_EQ(owner.Codes(2), (std::vector<uint32_t>{VNCVIEW_NOTIFY_LOGIN_OK, VNCVIEW_NOTIFY_VIEW_CHANGED}));
    VncViewConfig config = viewrig::ViewerRig::DefaultConfig();
    config.nZoomPercent = 75;
    ASSERT_EQ(view->SetConfig(&config), S_OK);
    EXPECT_TRUE(WaitFor([&] {
        VncViewConfig out;
        view->GetConfig(&out);
        return out.nZoomPercent == 75;
    }));
    // Lets the queue run dry again before the viewer is asked to stop.
    sessions.NeverRunDry(false);
    view->StopView();
}

// The second interface is asked for through the first, which shows that they lead to one another.
// Each successful query holds a reference that is released below, and no image exists before a
// start.
TEST_F(ViewComponent, AnswersItsInterfaces)
{
    IVncViewMP* viewer = nullptr;
    ASSERT_EQ(view->QueryInterface(IID_IVncViewMP, reinterpret_cast<void**>(&viewer)), S_OK);
    IImageGetter* images = nullptr;
    ASSERT_EQ(viewer->QueryInterface(IID_IImageGetter, reinterpret_cast<void**>(&images)), S_OK);
    EXPECT_EQ(images->GetImage(), nullptr);
    EXPECT_EQ(view->QueryInterface(IID_IVncViewMP, nullptr), E_POINTER);
    images->Release();
    viewer->Release();
    // Preset to success so that E_FAIL proves CreateInstance wrote the result as well as returning
    // null.
    HRESULT hr = S_OK;
    EXPECT_EQ(vncview::CVncViewMP::CreateInstance(nullptr, nullptr, &hr), nullptr);
    EXPECT_EQ(hr, E_FAIL);
}

} // namespace
