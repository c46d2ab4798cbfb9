// The data container's file-list dispatcher: the container's room-file list is kept in step
// before the meeting windows hear an event, listeners hear it in registration order (twice
// when registered twice), a listener may leave while it is called, and the file-server login
// result reaches the conference action only as message 208.
#include "ModuleLogCapture.h"

#include "frameclient/MainThreadDispatcher.h"
#include "meetingcore/confctrl/messages/CommonMsgHandler.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "meetingcore/confctrl/container/FileNotifyDispatcher.h"
#include "meetingcore/confctrl/messages/MsgMgr.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <string>
#include <vector>

namespace {

// Calls the dispatcher directly, without a file manager or server, and checks three outcomes: the
// container's records, the calls heard by listeners, and the login results seen by an action. Guid
// and Item build inputs that differ in Data1 and name, and Listener turns each call into a text
// that ends with the list size at that moment. Listeners are registered as raw pointers and live
// on the test's stack, while the dispatcher belongs to the fixture's container, so a test removes
// its listeners before it ends. File events are delivered within the call; login results need the
// main loop to be pumped.
GUID Guid(uint32_t id)
{
    GUID guid{};
    guid.Data1 = id;
    return guid;
}

WFILELISTITEM Item(uint32_t id, const wchar_t* name)
{
    WFILELISTITEM item{};
    item.guidFile = Guid(id);
    // The rest of the name field is zero from the initialiser, so a short name stays terminated.
    std::wcsncpy(item.szDisplayName, name, 1039);
    return item;
}

// Writes each event down with the container's view of the list at that moment.
class Listener final : public IFileListListener
{
public:
    Listener(char name, std::vector<std::string>* log, CConfDataContainer* container)
        : m_name(name), m_log(log), m_container(container)
    {
    }
    // Runs after the event was written down, so a listener that removes itself here has still
    // logged the call.
    std::function<void()> onEvent;

    void OnAddFile(const WFILELISTITEM& item) override { Add("add " + std::to_string(item.guidFile.Data1)); }
    void OnDelFile(const GUID& guid) override { Add("del " + std::to_string(guid.Data1)); }
    void OnAddDir(const WFILELISTITEM& item) override { Add("adddir " + std::to_string(item.guidFile.Data1)); }
    void OnDelDir(const GUID& guid) override { Add("deldir " + std::to_string(guid.Data1)); }
    void OnRenameRep(const GUID& guid, const wchar_t* name, uint16_t result) override
    {
        // Logs the length of the name, not its text: "renamed.txt" gives "rename 1 11 0". A null
        // name is written as "null", since wcslen must not be given one.
        Add("rename " + std::to_string(guid.Data1) + " " + (name ? std::to_string(std::wcslen(name)) : "null") + " " +
            std::to_string(result));
    }
    void OnMoveFileRep(const GUID& guid, const GUID& parent, uint16_t result) override
    {
        Add("move " + std::to_string(guid.Data1) + " " + std::to_string(parent.Data1) + " " + std::to_string(result));
    }

private:
    void Add(const std::string& event)
    {
        // The size is read during the call, so an "add 2 files=2" proves that the record was
        // stored before the listener was told.
        m_log->push_back(std::string(1, m_name) + ":" + event + " files=" +
                         std::to_string(m_container->m_lstRoomFile.size()));
        if (onEvent)
            onEvent();
    }
    char m_name;
    std::vector<std::string>* m_log;
    CConfDataContainer* m_container;
};

class DispatcherTest : public ::testing::Test
{
protected:
    FileNotifyDispatcher& Dispatcher() { return *container.m_pFileNotifyDispatcher; }

    // Declared before the container, so capturing starts before the container is built and ends
    // after it is destroyed.
    conftest::ModuleLogCapture log;
    CConfDataContainer container{nullptr};
    std::vector<std::string> events;
};

TEST_F(DispatcherTest, ContainerIsInStepBeforeListenersHearTheEvent)
{
    Listener a('a', &events, &container);
    IFileListNotify* notify = Dispatcher().AsFileListNotify();
    // The notify interface is the dispatcher object itself, so calls through either pointer reach
    // the same listeners.
    ASSERT_EQ(notify, &Dispatcher());

    // With nobody listening the list still grows.
    const WFILELISTITEM first = Item(1, L"a.txt");
    EXPECT_EQ(notify->OnAddFile(&first), S_OK);
    ASSERT_EQ(container.m_lstRoomFile.size(), 1u);

    Dispatcher().AddNotify(&a);
    const WFILELISTITEM second = Item(2, L"b.txt");
    const WFILELISTITEM folder = Item(50, L"Docs");
    const GUID one = Guid(1), two = Guid(2), parent = Guid(50);
    EXPECT_EQ(notify->OnAddFile(&second), S_OK);
    EXPECT_EQ(notify->OnAddDir(&folder), S_OK); // folders are not room files
    EXPECT_EQ(notify->OnRenameRep(&one, L"renamed.txt", 0), S_OK);
    // A non-zero result is a refusal: the listener hears it with the code, but the record keeps
    // the name b.txt.
    EXPECT_EQ(notify->OnRenameRep(&two, L"refused.txt", 8201), S_OK);
    EXPECT_EQ(notify->OnRenameRep(&two, nullptr, 0), S_OK);
    EXPECT_EQ(notify->OnMoveFileRep(&one, &parent, 0), S_OK);
    EXPECT_EQ(notify->OnMoveFileRep(&two, &parent, 3), S_OK);
    // The expected events still show files=2 after this call, and back() below reads the second
    // record, so the delete does not shrink the container's list.
    EXPECT_EQ(notify->OnDelFile(&two), S_OK);
    EXPECT_EQ(notify->OnDelDir(&parent), S_OK);

    EXPECT_EQ(events, (std::vector<std::string>{"a:add 2 files=2", "a:adddir 50 files=2", "a:rename 1 11 0 files=2",
                                                "a:rename 2 11 8201 files=2", "a:rename 2 null 0 files=2",
                                                "a:move 1 50 0 files=2", "a:move 2 50 3 files=2", "a:del 2 files=2",
                                                "a:deldir 50 files=2"}));
    // Only the successful rename and move changed the container's records; a success without
    // a name kept the old one.
    const WFILELISTITEM& f1 = container.m_lstRoomFile.front();
    const WFILELISTITEM& f2 = container.m_lstRoomFile.back();
    EXPECT_STREQ(f1.szDisplayName, L"renamed.txt");
    EXPECT_EQ(f1.guidParent.Data1, 50u);
    EXPECT_STREQ(f2.szDisplayName, L"b.txt");
    // The move of this file carried result 3, so its parent stays at zero while the first file's
    // became 50.
    EXPECT_EQ(f2.guidParent.Data1, 0u);
    // The listener dies with this scope but the dispatcher lives on in the fixture, so the pointer
    // must be taken out first.
    Dispatcher().RemoveNotify(&a);
}

TEST_F(DispatcherTest, ListenersInRegistrationOrderTwiceWhenAddedTwiceAndOneRemoveTakesAll)
{
    Listener a('a', &events, &container), b('b', &events, &container);
    Dispatcher().AddNotify(&a);
    Dispatcher().AddNotify(&b);
    Dispatcher().AddNotify(&a);
    Dispatcher().AddNotify(nullptr); // ignored
    const GUID guid = Guid(7);
    // The id is in no record, yet listeners are told; the dispatcher does not filter by the
    // container's list.
    Dispatcher().OnDelFile(&guid);
    EXPECT_EQ(events, (std::vector<std::string>{"a:del 7 files=0", "b:del 7 files=0", "a:del 7 files=0"}));

    events.clear();
    // A single removal drops both registrations of this listener, so only b hears the next event.
    Dispatcher().RemoveNotify(&a);
    Dispatcher().OnDelFile(&guid);
    EXPECT_EQ(events, (std::vector<std::string>{"b:del 7 files=0"}));
    Dispatcher().RemoveNotify(&b);
}

TEST_F(DispatcherTest, ListenerLeavingWhileCalledDoesNotDisturbTheEvent)
{
    Listener a('a', &events, &container), b('b', &events, &container), c('c', &events, &container);
    // Changes the registrations from inside the call: the running listener and the one after it
    // leave, and a new one joins.
    a.onEvent = [&] {
        Dispatcher().RemoveNotify(&a);
        Dispatcher().RemoveNotify(&b);
        Dispatcher().AddNotify(&c);
    };
    Dispatcher().AddNotify(&a);
    Dispatcher().AddNotify(&b);
    const GUID guid = Guid(3);
    // This event goes to those registered when it began: a, then b although a has just removed it.
    // The newcomer c is not called until the second event, which it alone hears.
    Dispatcher().OnDelDir(&guid);
    Dispatcher().OnDelDir(&guid);
    EXPECT_EQ(events, (std::vector<std::string>{"a:deldir 3 files=0", "b:deldir 3 files=0", "c:deldir 3 files=0"}));
    Dispatcher().RemoveNotify(&c);
}

TEST_F(DispatcherTest, MissingArgumentsReachNobody)
{
    Listener a('a', &events, &container);
    Dispatcher().AddNotify(&a);
    const GUID guid = Guid(1);
    EXPECT_EQ(Dispatcher().OnAddFile(nullptr), E_POINTER);
    EXPECT_EQ(Dispatcher().OnAddDir(nullptr), E_POINTER);
    EXPECT_EQ(Dispatcher().OnDelFile(nullptr), E_POINTER);
    EXPECT_EQ(Dispatcher().OnDelDir(nullptr), E_POINTER);
    // Here the missing id is what is refused; a null name with a valid id is accepted, as the
    // first test shows.
    EXPECT_EQ(Dispatcher().OnRenameRep(nullptr, L"x", 0), E_POINTER);
    // One missing id of the two is enough to refuse a move.
    EXPECT_EQ(Dispatcher().OnMoveFileRep(&guid, nullptr, 0), E_POINTER);
    EXPECT_EQ(Dispatcher().OnMoveFileRep(nullptr, &guid, 0), E_POINTER);
    // The listener was registered throughout, so an empty log proves that the refusal comes before
    // anyone is called.
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(container.m_lstRoomFile.empty());
    Dispatcher().RemoveNotify(&a);
}

// The conference action that handles message 208.
struct LoginResultAction final : IConfEventCallback
{
    void OnFileServerLoginResult(int result) override { results.push_back(result); }
    std::vector<int> results;
};

TEST_F(DispatcherTest, LoginResultReachesTheActionAsMessage208Only)
{
    // Bound before any result is posted, so that the Pump below runs the handler on this thread.
    DefaultMainLoop().BindToCurrentThread();
    LoginResultAction action;
    CommonMsgHandler handler(&action); // registers with the message manager
    Listener a('a', &events, &container);
    Dispatcher().AddNotify(&a);

    // Success and failure codes alike are accepted with S_OK and must arrive unchanged and in this
    // order.
    for (uint32_t result : {0u, 2u, 3u, 10u})
        EXPECT_EQ(Dispatcher().OnLoginResult(77, 1, 1, result), S_OK);
    EXPECT_TRUE(action.results.empty()); // not before the main thread runs
    DefaultMainLoop().Pump();
    EXPECT_EQ(action.results, (std::vector<int>{0, 2, 3, 10}));
    // The registered file listener hears nothing of a login; that result travels by message alone.
    EXPECT_TRUE(events.empty());
    size_t logged = 0;
    for (const std::string& line : log.Lines())
        logged += line == "FileNotifyDispatcher::OnLoginResult.\n";
    EXPECT_EQ(logged, 4u);

    Dispatcher().RemoveNotify(&a);
}

} // namespace
