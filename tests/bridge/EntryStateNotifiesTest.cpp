/*
 * Checks the notify objects that stand between the core's entry steps and the windows, without a
 * server or a running core. Each test binds a recording window with setUICallback, calls the
 * notify as the core would and compares what the window recorded. The conversions are covered
 * first: result codes, texts, address lists and room lists. The later tests are about lifetime: a
 * window that is gone, no window bound, an adaptor bound to a second window, and an adaptor
 * released while its notify is still held by someone else.
 */
#include "bridge/states/EntryStateAdaptors.h"
#include "bridge/states/EntryStateNotifies.h"
#include "bridge/states/NotifyKeeper.h"

#include "QStringPrinter.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A window of the entry steps: records every message it gets, answers InputRoomPassword with NO
// as the start-up window does.
class RecordingEntryWindow final : public QObject,
                                   public LoginStateDelegate,
                                   public SelectRoomStateDelegate,
                                   public StartupRoomStateDelegate
{
public:
    void OnActionResult(qint64 result) override { results.push_back(result); }
    void OnUserCancel() override { messages.push_back("OnUserCancel"); }
    void OnSessionClosed() override { messages.push_back("OnSessionClosed"); }
    void OnSessionCreateFailed() override { messages.push_back("OnSessionCreateFailed"); }
    void OnState(qint64 state) override { states.push_back(state); }
    bool InputRoomPassword() override
    {
        messages.push_back("InputRoomPassword");
        return false;
    }
    bool OnNotNeedUpdate() override
    {
        messages.push_back("OnNotNeedUpdate");
        // Answers yes, unlike InputRoomPassword, so a test can tell the window's answer from the
        // false that a notify gives when it has no window.
        return true;
    }
    bool OnNeedUpdate(bool force, const QString& version, const QStringList& urls) override
    {
        updateForce = force;
        updateVersion = version;
        updateUrls = urls;
        return true;
    }
    // Keeps just the number of rooms; the contents play no part in these tests.
    void LoadRoomList(const QList<std::shared_ptr<RoomInfoObj>>& list) override { rooms.push_back(list.size()); }
    void ResetRoomList() override { messages.push_back("ResetRoomList"); }

    std::vector<qint64> results;
    std::vector<qint64> states;
    std::vector<qsizetype> rooms;
    std::vector<std::string> messages;
    // The last offer only: a later one overwrites these three members.
    bool updateForce = false;
    QString updateVersion;
    QStringList updateUrls;
};

// The login front manager's and the update prompts' side.
class RecordingUpdateWindow final : public QObject, public ClientUpdateDelegate, public EntranceConfigDelegate
{
public:
    void OnCheckUpdateFail(int result) override { results.push_back(result); }
    void OnNotNeedUpdate() override { ++notNeeded; }
    void OnNeedUpdate(bool force, const QString& version, const QStringList& urls) override
    {
        updateForce = force;
        updateVersion = version;
        updateUrls = urls;
    }
    // Entrance failures land in the same list as failed update checks, so a test that uses both
    // sees them one after the other.
    void OnEntranceConfigFailed(int result) override { results.push_back(result); }
    void OnEntranceConfigRep(const QString& platform, const QString& url) override
    {
        // The entrance reply borrows the members of the update offer: the platform goes to
        // updateVersion and the address becomes a list of one.
        updateVersion = platform;
        updateUrls = QStringList{url};
    }

    std::vector<int> results;
    int notNeeded = 0;
    bool updateForce = false;
    QString updateVersion;
    QStringList updateUrls;
};

TEST(EntryStateNotify, ResultCodesReachTheWindowWidenedWithTheirSign)
{
    struct Case
    {
        int core;
        qint64 window;
    };
    // The third code has its top bit set. Widened as a signed number it becomes -2147467259; had
    // it passed through an unsigned type, the window would get 2147500037.
    const Case cases[] = {{0, 0}, {0x1234, 0x1234}, {static_cast<int>(0x80004005u), -2147467259LL}, {-1, -1}};
    RecordingEntryWindow window;
    CLoginServerNotify login;
    CSelectRoomNotify select;
    CStartupRoomNotify startup;
    SwitchMainRoomNotify switchMain;
    login.setUICallback(&window);
    select.setUICallback(&window);
    startup.setUICallback(&window);
    switchMain.setUICallback(&window);
    for (const Case& c : cases)
    {
        // Emptied for each code, so the comparison below sees just the four results of this round.
        window.results.clear();
        login.OnActionResult(c.core);
        select.OnActionResult(c.core);
        startup.OnActionResult(c.core);
        switchMain.OnActionResult(c.core);
        // Round brackets make a vector of four copies of the value, one from each notify; braces
        // would make a list of the two numbers.
        EXPECT_EQ(window.results, (std::vector<qint64>(4, c.window))) << c.core;
    }
    startup.OnState(-3);
    EXPECT_EQ(window.states, (std::vector<qint64>{-3}));
}

TEST(EntryStateNotify, AStartupCancelIsAClosedSessionWhileASwitchCancelIsACancel)
{
    RecordingEntryWindow window;
    CStartupRoomNotify startup;
    SwitchGroupRoomNotify switchGroup;
    startup.setUICallback(&window);
    switchGroup.setUICallback(&window);
    // The two cancels are sent in a fixed order, and the recorded messages must show the same
    // order: the start-up notify's as a closed session, the switch notify's as a cancel.
    startup.OnUserCancel();
    switchGroup.OnUserCancel();
    // Only logged: no message.
    switchGroup.enterIntoGroupRoomView();
    switchGroup.backToMainRoom();
    switchGroup.OnSwitch();
    EXPECT_EQ(window.messages, (std::vector<std::string>{"OnSessionClosed", "OnUserCancel"}));
}

TEST(EntryStateNotify, UpdateOffersCarryTheirTextsInOrderAndTheReceiversAnswer)
{
    RecordingEntryWindow window;
    CLoginServerNotify login;
    login.setUICallback(&window);
    // The second address ends in a two-byte UTF-8 character, so a conversion that took the bytes
    // one at a time would give two characters and fail the comparison below.
    EXPECT_TRUE(login.OnNeedUpdate(true, "2.1.0", {"http://a/1", "http://b/\xc3\xa9"}));
    EXPECT_TRUE(window.updateForce);
    EXPECT_EQ(window.updateVersion, "2.1.0");
    EXPECT_EQ(window.updateUrls, (QStringList{"http://a/1", QString::fromUtf8("http://b/\xc3\xa9")}));
    EXPECT_TRUE(login.OnNotNeedUpdate());

    RecordingUpdateWindow prompts;
    ClientUpdateNotify update;
    update.setUICallback(&prompts);
    // The core passes the force flag as a number here; 1 has to arrive as true and 0 as false.
    update.OnNeedUpdate(1, "3.0", {"u"});
    EXPECT_TRUE(prompts.updateForce);
    // Sent without addresses after an offer that had one, so the empty list below shows that the
    // earlier "u" was replaced.
    update.OnNeedUpdate(0, "3.0", {});
    EXPECT_FALSE(prompts.updateForce);
    EXPECT_EQ(prompts.updateVersion, "3.0");
    EXPECT_TRUE(prompts.updateUrls.isEmpty());
    update.OnCheckUpdateFail(2);
    update.OnNotNeedUpdate();
    EXPECT_EQ(prompts.results, (std::vector<int>{2}));
    EXPECT_EQ(prompts.notNeeded, 1);

    EntranceConfigNotify entrance;
    entrance.setUICallback(&prompts);
    entrance.OnEntranceConfigFailed(0x1002);
    // A null address is allowed and arrives as a list with one empty text, not as an empty list.
    // The comparison does not tell a null text from an empty one.
    entrance.OnEntranceConfigRep("mac", nullptr);
    // The 2 is left from the failed update check above, as both kinds of failure share the list.
    EXPECT_EQ(prompts.results, (std::vector<int>{2, 0x1002}));
    EXPECT_EQ(prompts.updateVersion, "mac");
    EXPECT_EQ(prompts.updateUrls, QStringList{QString()});
}

TEST(EntryStateNotify, AnEmptyRoomListArrivesAsAnEmptyArray)
{
    RecordingEntryWindow window;
    CSelectRoomNotify select;
    select.setUICallback(&window);
    select.LoadRoomList({}, 0);
    // Two default-made rooms are enough, as the window counts them and does not look inside.
    select.LoadRoomList({RoomInfo{}, RoomInfo{}}, 0);
    EXPECT_EQ(window.rooms, (std::vector<qsizetype>{0, 2}));
}

TEST(EntryStateNotify, AWindowThatHasGoneGetsNothingAndAnswersNo)
{
    auto window = std::make_unique<RecordingEntryWindow>();
    CStartupRoomNotify startup;
    CLoginServerNotify login;
    startup.setUICallback(window.get());
    login.setUICallback(window.get());
    // The window is destroyed while both notifies are still bound to it, with no
    // setUICallback(nullptr) before. The calls below must notice that it is gone; going through
    // the old pointer would touch freed memory.
    window.reset();
    startup.OnActionResult(0);
    startup.OnState(1);
    EXPECT_FALSE(startup.InputRoomPassword());
    EXPECT_FALSE(startup.OnNeedUpdate(true, "1", {}));
    EXPECT_FALSE(login.OnNotNeedUpdate());
    EXPECT_FALSE(login.OnNeedUpdate(true, "1", {}));
}

TEST(EntryStateNotify, WithNoWindowBoundNoStartupMessageIsSentAndThePasswordIsDeclined)
{
    RecordingEntryWindow window;
    CStartupRoomNotify startup;
    // Nothing is bound yet, so the false comes from the notify itself. The next call gives the
    // same false from the window, and the single recorded message is what tells the two apart.
    EXPECT_FALSE(startup.InputRoomPassword());
    startup.setUICallback(&window);
    EXPECT_FALSE(startup.InputRoomPassword()); // the window's own NO
    EXPECT_EQ(window.messages, (std::vector<std::string>{"InputRoomPassword"}));
    startup.setUICallback(nullptr);
    startup.OnSessionClosed();
    // Still the one message from before: after unbinding, the closed session did not reach the
    // window.
    EXPECT_EQ(window.messages.size(), 1u);
}

TEST(EntryStateAdaptor, ASecondBindingRepointsTheOneNotifyAndTheLaterWindowReceives)
{
    RecordingEntryWindow first;
    RecordingEntryWindow second;
    StartUpRoomStateAdaptor adaptor(&first);
    CStartupRoomNotify* notify = adaptor.notify();
    ASSERT_NE(notify, nullptr);
    adaptor.setUICallback(&second);
    // Binding again changes the target of the existing notify instead of making a new one. Whoever
    // took the pointer earlier keeps a valid one and reaches the second window through it.
    EXPECT_EQ(adaptor.notify(), notify);
    notify->OnState(4);
    EXPECT_TRUE(first.states.empty());
    EXPECT_EQ(second.states, (std::vector<qint64>{4}));
    adaptor.setUICallback(nullptr);
    notify->OnState(5);
    EXPECT_EQ(second.states, (std::vector<qint64>{4}));
}

TEST(EntryStateAdaptor, AReleasedAdaptorsNotifyIsKeptAndDoesNothing)
{
    RecordingEntryWindow oldWindow;
    RecordingEntryWindow newWindow;
    auto oldAdaptor = std::make_unique<StartUpRoomStateAdaptor>(&oldWindow);
    CStartupRoomNotify* held = oldAdaptor->notify(); // what a running action still holds
    // The next window binds its adaptor before the old one is released.
    StartUpRoomStateAdaptor newAdaptor(&newWindow);
    // Read before the release and compared as a difference, because the count is not tied to this
    // test and may already include notifies retired earlier.
    const size_t retired = RetiredNotifyCount();
    oldAdaptor.reset();
    EXPECT_EQ(RetiredNotifyCount(), retired + 1);
    // The adaptor is gone, but its notify is still a valid object: it swallows the result and
    // declines the password instead of passing them to oldWindow, which is still alive and could
    // have received them.
    held->OnActionResult(0);
    EXPECT_FALSE(held->InputRoomPassword());
    // Releasing the old adaptor must not unbind the new one, even though the new one was bound
    // first; its window still gets the 7.
    newAdaptor.notify()->OnActionResult(7);
    EXPECT_TRUE(oldWindow.results.empty());
    EXPECT_TRUE(oldWindow.messages.empty());
    EXPECT_EQ(newWindow.results, (std::vector<qint64>{7}));
}

} // namespace
