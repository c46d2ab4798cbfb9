// The whiteboard component: every operation without a core, and forwarding to a core.
#include "FakeWBSession.h"
#include "MockFileManager.h"
#include "WBLogCapture.h"
#include "WBStandIns.h"

#include "multiwhiteboard/MultiWhiteBoard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace multiwhiteboard;
using namespace wbtest;

namespace {

// Knows no interface and counts no references: the count is fixed at 1, so a Release never deletes
// it and it can live on the stack or in a fixture. The tests use it as the framework, and as a
// service whose query must fail.
class PlainUnknown final : public IUnknown
{
public:
    HRESULT QueryInterface(REFIID, void** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
};

// Records each call it receives as one line.
class RecordingCore : public IMultiWBCore
{
public:
    std::vector<std::string> calls;
    bool initResult = true;
    // The file manager's references when the core is torn down: it must still be held then.
    const std::atomic<int>* watchedRefs = nullptr;
    // Stays -1 until Destroy runs with watchedRefs set, so "never looked" differs from a count of
    // 0. A later Destroy overwrites it.
    int refsAtDestroy = -1;

    bool Init(IUnknown*, IWLog*, ISessionManager2*, IFileManager*) override { return Note("Init"), initResult; }
    void Destroy() override
    {
        if (watchedRefs)
            refsAtDestroy = watchedRefs->load();
        Note("Destroy");
    }
    bool Create(int32_t type, const GUID&, uint32_t user, uint32_t, uint16_t, const char*,
                IMultiWhiteBoardNotify*) override
    {
        return Note(Line("Create %d %u", type, user)), true;
    }
    void SetAccessMode(uint32_t mode) override { Note(Line("SetAccessMode %u", mode)); }
    const char* GetSurpportFilter(uint32_t) override { return Note("GetSurpportFilter"), "filter"; }
    void SetWBFolder(const char* folder) override { Note(Line("SetWBFolder %s", folder)); }
    void SetConvertDocOutType(uint32_t) override { Note("SetConvertDocOutType"); }
    void SetParentGuid(const GUID&) override { Note("SetParentGuid"); }
    void SetDefaultDownloadPageCount(uint32_t n) override { Note(Line("SetDefaultDownloadPageCount %u", n)); }
    // GetCount, Open and Open2 answer 4, 9 and 8, all different and none of them 0, so a test can
    // tell from the value which core method was reached.
    uint32_t GetCount() override { return Note("GetCount"), 4; }
    uint32_t Open(const WFILELISTITEM*) override { return Note("Open"), 9; }
    uint32_t Open2(const char* path, const int32_t*, uint32_t) override { return Note(Line("Open2 %s", path)), 8; }
    void CloseAll() override { Note("CloseAll"); }
    void Close(uint32_t id) override { Note(Line("Close %u", id)); }
    void UploadDocument(uint32_t id, bool) override { Note(Line("UploadDocument %u", id)); }
    void SetBkColorIndex(uint32_t id, int32_t v) override { Note(Line("SetBkColorIndex %u %d", id, v)); }
    void SetCurPage(uint32_t id, int32_t v) override { Note(Line("SetCurPage %u %d", id, v)); }
    void SetCurZoom(uint32_t id, int32_t v) override { Note(Line("SetCurZoom %u %d", id, v)); }
    void SetRotateAngle(uint32_t id, int32_t v) override { Note(Line("SetRotateAngle %u %d", id, v)); }
    void SetScroll(uint32_t id, const WBPoint& p) override { Note(Line("SetScroll %u %d %d", id, p.x, p.y)); }
    void SetActive(uint32_t id, bool a) override { Note(Line("SetActive %u %d", id, a)); }
    void SetIndicator(uint32_t id, const WBPoint& p) override { Note(Line("SetIndicator %u %d %d", id, p.x, p.y)); }
    // The core owns an object it is given. Deleting it here means a test must pass one made with
    // new, and an object refused earlier must never get this far.
    void AddObject(uint32_t id, int32_t page, WBGraphicsObj* obj) override
    {
        Note(Line("AddObject %u %d", id, page));
        delete obj;
    }
    void ModifyObject(uint32_t id, int32_t page, WBGraphicsObj* obj) override
    {
        Note(Line("ModifyObject %u %d", id, page));
        delete obj;
    }
    void DelObject(uint32_t id, int32_t page, uint32_t obj) override { Note(Line("DelObject %u %d %u", id, page, obj)); }

private:
    void Note(const std::string& line) { calls.push_back(line); }
};

// MakeCore takes no arguments, so the fixture's core reaches it through this global. A test sets
// it before Initialize; TearDown clears it so that no later test gets a core that is gone.
RecordingCore* g_core = nullptr;
// Returns the same object on each call, so a second Initialize in one test works on the same
// recorder and its lines go on in the same list.
IMultiWBCore* MakeCore()
{
    return g_core;
}

class WhiteBoardComponentTest : public ::testing::Test
{
protected:
    // hr starts as E_FAIL so that S_OK can only have come from CreateInstance. The query then
    // gives the public interface, and impl is the same object seen as its class, needed for
    // SetCoreFactoryForTesting. A failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        HRESULT hr = E_FAIL;
        unknown = IMultiWhiteBoardImp::CreateInstance(nullptr, &framework, &hr);
        ASSERT_EQ(hr, S_OK);
        ASSERT_EQ(unknown->NonDelegatingQueryInterface(IID_IWMultiWhiteBoard, reinterpret_cast<void**>(&board)), S_OK);
        impl = static_cast<IMultiWhiteBoardImp*>(board);
    }
    void TearDown() override
    {
        // A test that releases the board itself sets it to null, which keeps it from being
        // released twice. g_core is cleared only after the release.
        if (board)
            board->Release();
        g_core = nullptr;
    }

    RecordingCore core; // outlives the component, which destroys it on release
    PlainUnknown framework;
    FRAMEWORKSDK::INonDelegatingUnknown* unknown = nullptr;
    IWMultiWhiteBoard* board = nullptr;
    IMultiWhiteBoardImp* impl = nullptr;
};

TEST(WhiteBoardComponent, CreateInstanceNeedsAFramework)
{
    // Starting from S_OK shows that the refusal writes E_FAIL. With a null hr there is nowhere to
    // report to, and even a valid framework yields no component.
    HRESULT hr = S_OK;
    EXPECT_EQ(IMultiWhiteBoardImp::CreateInstance(nullptr, nullptr, &hr), nullptr);
    EXPECT_EQ(hr, E_FAIL);
    PlainUnknown framework;
    EXPECT_EQ(IMultiWhiteBoardImp::CreateInstance(nullptr, &framework, nullptr), nullptr);
}

struct NoCoreCase
{
    const char* name;
    // Results are widened to 64 bits so that status codes, ids, counts and the filter's pointer
    // can share one table.
    std::function<uint64_t(IWMultiWhiteBoard*)> call;
    uint64_t result;
    const char* failLine; // null: none expected
};

TEST_F(WhiteBoardComponentTest, WithoutACoreEveryOperationRefuses)
{
    WBLogCapture log;
    // A factory that cannot make a core (out of memory) leaves the component without one.
    impl->SetCoreFactoryForTesting([]() -> IMultiWBCore* { return nullptr; });
    EXPECT_EQ(board->Initialize(nullptr, nullptr), 1);
    const GUID guid{};
    const WBPoint point{1, 2};
    WFILELISTITEM item{};
    // The lambdas that use guid, point or item hold them by reference, so the table may not
    // outlive these locals. With no core, calls that return a status give 1, except Destroy, which
    // has nothing to do and gives 0; ids, counts and the filter pointer come back as 0.
    const std::vector<NoCoreCase> cases{
        {"Create", [&](auto* b) { return b->Create(2, guid, 5, 0, 1, "a", "/tmp/", nullptr); }, 1,
         "IMultiWhiteBoardImp::Create m_pMultiWBCore == NULL || szWBTempFolder == NULL"},
        {"Destroy", [](auto* b) { return b->Destroy(); }, 0, nullptr},
        {"SetAccessMode", [](auto* b) { return b->SetAccessMode(0xFFFF); }, 1, nullptr},
        {"SetParentGuid", [&](auto* b) { return b->SetParentGuid(guid); }, 1, nullptr},
        {"GetFileFilter", [](auto* b) { return reinterpret_cast<uintptr_t>(b->GetFileFilter(3)); }, 0, nullptr},
        {"SetWBFolder", [](auto* b) { return b->SetWBFolder("/tmp/"); }, 1, "IMultiWhiteBoardImp::SetWBFolder Fail."},
        {"SetDefaultConvertDocOutType", [](auto* b) { return b->SetDefaultConvertDocOutType(1); }, 1,
         "IMultiWhiteBoardImp::SetDefaultConvertDocOutType Fail."},
        {"SetDefaultDownloadPageCount", [](auto* b) { return b->SetDefaultDownloadPageCount(1); }, 1,
         "IMultiWhiteBoardImp::SetDefaultDownloadPageCount Fail."},
        {"GetCount", [](auto* b) { return b->GetCount(); }, 0, nullptr},
        {"Clear", [](auto* b) { return b->Clear(); }, 1, nullptr},
        {"Close", [](auto* b) { return b->Close(3); }, 1, "IMultiWhiteBoardImp::Close m_pMultiWBCore == NULL."},
        {"Open1", [](auto* b) { return b->Open1("/tmp/a.png", nullptr, 0); }, 0, "IMultiWhiteBoardImp::Open1 Fail."},
        {"Open2", [&](auto* b) { return b->Open2(&item); }, 0, "IMultiWhiteBoardImp::Open2 Fail."},
        {"UploadDocument", [](auto* b) { return b->UploadDocument(3, true); }, 1,
         "IMultiWhiteBoardImp::UploadDocument Fail."},
        {"SetBkColorIndex", [](auto* b) { return b->SetBkColorIndex(3, 1); }, 1,
         "IMultiWhiteBoardImp::SetBkColorIndex Fail."},
        {"SetCurPage", [](auto* b) { return b->SetCurPage(3, 1); }, 1, "IMultiWhiteBoardImp::SetCurPage Fail."},
        {"SetCurZoom", [](auto* b) { return b->SetCurZoom(3, 1); }, 1, "IMultiWhiteBoardImp::SetCurZoom Fail."},
        {"SetRotateAngle", [](auto* b) { return b->SetRotateAngle(3, 0); }, 1,
         "IMultiWhiteBoardImp::SetRotateAngle Fail."},
        {"SetScroll", [&](auto* b) { return b->SetScroll(3, point); }, 1, "IMultiWhiteBoardImp::SetScroll Fail."},
        {"SetActive", [](auto* b) { return b->SetActive(3, true); }, 1, "IMultiWhiteBoardImp::SetActive Fail."},
        {"SetIndicator", [&](auto* b) { return b->SetIndicator(3, point); }, 1,
         "IMultiWhiteBoardImp::SetIndicator Fail."},
        {"AddObject", [](auto* b) { return b->AddObject(3, 0, nullptr); }, 1, "IMultiWhiteBoardImp::AddObject Fail."},
        {"ModifyObject", [](auto* b) { return b->ModifyObject(3, 0, nullptr); }, 1,
         "IMultiWhiteBoardImp::ModifyObject Fail."},
        {"DelObject", [](auto* b) { return b->DelObject(3, 0, 7); }, 1, "IMultiWhiteBoardImp::DelObject Fail."},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.call(board), c.result) << c.name;
        if (c.failLine)
        {
            EXPECT_EQ(log.Count(c.failLine), 1u) << c.name;
        }
    }
}

TEST_F(WhiteBoardComponentTest, InitializePassesOnAFailingQuery)
{
    PlainUnknown notASessionManager;
    // Each service is tried alone with the other null, so either failing query is enough, and its
    // own code comes back rather than the plain 1 used for a missing core.
    EXPECT_EQ(board->Initialize(&notASessionManager, nullptr), E_NOINTERFACE);
    EXPECT_EQ(board->Initialize(nullptr, &notASessionManager), E_NOINTERFACE);
}

TEST_F(WhiteBoardComponentTest, OperationsReachTheCoreAndBadArgumentsStopShort)
{
    g_core = &core;
    impl->SetCoreFactoryForTesting(&MakeCore);
    // The same core fails first and then succeeds, so a failed Initialize may be tried again. This
    // accounts for the two "Init" lines at the head of the list below.
    core.initResult = false;
    EXPECT_EQ(board->Initialize(nullptr, nullptr), 1) << "the core's Init failed";
    core.initResult = true;
    ASSERT_EQ(board->Initialize(nullptr, nullptr), S_OK);

    const GUID guid{};
    EXPECT_EQ(board->Create(2, guid, 5, 0, 1, "tcp://a:1", "", nullptr), 1) << "empty folder";
    EXPECT_EQ(board->Create(2, guid, 5, 0, 1, "tcp://a:1", "/tmp/wb/", nullptr), S_OK);
    EXPECT_EQ(board->SetAccessMode(0xFFFF), S_OK);
    EXPECT_EQ(board->SetWBFolder(""), 1);
    EXPECT_EQ(board->SetDefaultDownloadPageCount(5000), S_OK);
    EXPECT_EQ(board->GetCount(), 4u);
    EXPECT_STREQ(board->GetFileFilter(2), "filter");
    // An empty path gives id 0 without reaching the core. In the next calls the component's Open1
    // ends in the core's Open2 and returns 8, while its Open2 ends in the core's Open and returns
    // 9.
    EXPECT_EQ(board->Open1("", nullptr, 0), 0u);
    EXPECT_EQ(board->Open1("/tmp/a.txt", nullptr, 0), 8u);
    WFILELISTITEM item{};
    std::wcscpy(item.szFileName, L"doc.pdf");
    EXPECT_EQ(board->Open2(&item), 9u);
    EXPECT_EQ(board->SetScroll(8, WBPoint{3, 4}), S_OK);
    WBGraphicsObj refused; // a refused object stays the caller's
    EXPECT_EQ(board->AddObject(8, -1, &refused), 1) << "negative page";
    // From here on the objects are made with new, because an accepted one passes to the core,
    // which deletes it; refused lies on the stack and could not survive that.
    EXPECT_EQ(board->AddObject(8, 0, new WBGraphicsObj()), S_OK);
    EXPECT_EQ(board->ModifyObject(8, 1, new WBGraphicsObj()), S_OK);
    EXPECT_EQ(board->DelObject(8, 0, 0), 1) << "object id 0";
    EXPECT_EQ(board->DelObject(8, 0, 7), S_OK);
    EXPECT_EQ(board->Clear(), S_OK);
    EXPECT_EQ(board->Destroy(), S_OK);
    // Refused calls leave no line: the empty folder in Create and SetWBFolder, the empty path,
    // page -1 and object id 0. The accepted Create gives two lines, "Create 2 5" and then
    // "SetWBFolder /tmp/wb/", and Clear shows up as "CloseAll".
    EXPECT_EQ(core.calls, (std::vector<std::string>{
                              "Init", "Init", "Create 2 5", "SetWBFolder /tmp/wb/", "SetAccessMode 65535",
                              "SetDefaultDownloadPageCount 5000", "GetCount", "GetSurpportFilter", "Open2 /tmp/a.txt",
                              "Open", "SetScroll 8 3 4", "AddObject 8 0", "ModifyObject 8 1", "DelObject 8 0 7",
                              "CloseAll", "Destroy"}));
    board->Release();
    board = nullptr;
    // One Destroy came from the explicit call and the second from the release, so a core must bear
    // being destroyed twice.
    EXPECT_EQ(std::count(core.calls.begin(), core.calls.end(), "Destroy"), 2) << "released: the core is torn down";
}

TEST_F(WhiteBoardComponentTest, FrameworkExitTearsTheCoreDownAndRefusesWhatComesAfter)
{
    // At the framework's exit the core goes (its worker, session, transfers and the framework's
    // allocator with it) while the managers still run; a later Initialize would take services
    // from a framework that is gone, so it is refused, and the release tears nothing down twice.
    g_core = &core;
    impl->SetCoreFactoryForTesting(&MakeCore);
    ASSERT_EQ(board->Initialize(nullptr, nullptr), S_OK);
    // The exit is run for the same framework object that CreateInstance got in SetUp. The core's
    // Destroy is recorded here, before the component is released.
    FRAMEWORKSDK::CFrameUnknown::RunFrameExit(&framework);
    EXPECT_EQ(core.calls, (std::vector<std::string>{"Init", "Destroy"}));
    EXPECT_EQ(board->Initialize(nullptr, nullptr), 1);
    EXPECT_EQ(board->GetCount(), 0u);
    board->Release();
    board = nullptr;
    EXPECT_EQ(core.calls, (std::vector<std::string>{"Init", "Destroy"}));
}

TEST_F(WhiteBoardComponentTest, KeepsOneReferenceToEachServiceUntilReleased)
{
    g_core = &core;
    impl->SetCoreFactoryForTesting(&MakeCore);
    ::testing::StrictMock<MockFileManager> files; // the component itself calls none of its operations
    // Two Initialize calls with the same manager end with one reference, so the second one gives
    // back what the first one took.
    ASSERT_EQ(board->Initialize(nullptr, &files), S_OK);
    ASSERT_EQ(board->Initialize(nullptr, &files), S_OK) << "a second Initialize replaces, not adds";
    EXPECT_EQ(files.refs, 1);
    // Set after both Initialize calls, so the only teardown that can fill refsAtDestroy is the one
    // on release. A count of 1 there and 0 afterwards proves the order: core first, then the
    // reference to the file manager.
    core.watchedRefs = &files.refs;
    board->Release();
    board = nullptr;
    EXPECT_EQ(files.refs, 0);
    // Released without Destroy: the core's teardown still finds the file manager held.
    EXPECT_EQ(core.refsAtDestroy, 1);
}

} // namespace
