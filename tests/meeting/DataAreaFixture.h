// The data area's tests: the data host fixture plus a whiteboard controller stand-in, installed
// through the controller factory, that notes every call and raises the closures the area
// installs; whiteboard items that note their hooks; and the area on screen in a window of its
// own, with its delayed selections on the test's clock.
#pragma once

#include "DataHostFixture.h"

#include "meeting/data/MeetingWhiteBoards.h"
#include "meeting/data/TQViewMeetingDataAreaCtrl.h"
#include "meeting/data/TQViewMeetingDataItemCtrl.h"

#include <QCoreApplication>
#include <QWidget>

#include <map>

namespace datatest {

// Notes into lists of the test's, which outlive it.
class FakeWBController final : public MeetingWBController
{
public:
    FakeWBController(QStringList& log, int& updates) : calls(log), accessUpdates(updates) {}
    std::optional<QString> newWB() override
    {
        calls << QStringLiteral("newWB");
        return refusal;
    }
    void activeWB(quint32 id) override { calls << QStringLiteral("activeWB(%1)").arg(id); }
    void closeWB(quint32 id) override { calls << QStringLiteral("closeWB(%1)").arg(id); }
    void setWBScale(quint32 id, int zoom) override { calls << QStringLiteral("setWBScale(%1,%2)").arg(id).arg(zoom); }
    void setWBColor(quint32 id, int color) override
    {
        calls << QStringLiteral("setWBColor(%1,%2)").arg(id).arg(color);
    }
    void setWBCurPage(quint32 id, int page) override
    {
        calls << QStringLiteral("setWBCurPage(%1,%2)").arg(id).arg(page);
    }
    void updateWBAccessMode() override { ++accessUpdates; }
    qint64 getWBHeight() override { return 321; }
    void OnUserWBMarkState(quint64 user, quint8 state) override
    {
        calls << QStringLiteral("OnUserWBMarkState(%1,%2)").arg(user).arg(state);
    }
    void languageChanged() override { calls << QStringLiteral("languageChanged"); }
    void destroy() override { calls << QStringLiteral("destroy"); }
    void setAddWBBlock(AddWBBlock block) override { add = std::move(block); }
    void setActiveWBBlock(ActiveWBBlock block) override { active = std::move(block); }
    void setCloseWBBlock(CloseWBBlock block) override { close = std::move(block); }

    QStringList& calls;
    int& accessUpdates;
    std::optional<QString> refusal;
    AddWBBlock add;
    ActiveWBBlock active;
    CloseWBBlock close;
};

// A whiteboard tab item: the board id as its user data; notes its hooks.
class FakeWBItem final : public TQViewMeetingDataItemCtrl
{
public:
    FakeWBItem(quint32 wbID, QStringList& log) : TQViewMeetingDataItemCtrl(kWhiteBoardItem), m_log(log)
    {
        setInt_UserData(wbID);
    }
    void languageChanged() override { Note("languageChanged"); }
    void resetWBTopLeft() override { Note("resetWBTopLeft"); }
    void UpdateWBBtnPage(bool enable) override { Note(enable ? "UpdateWBBtnPage(1)" : "UpdateWBBtnPage(0)"); }
    void SetCurPage(int page) override { Note(qPrintable(QStringLiteral("SetCurPage(%1)").arg(page))); }

private:
    void Note(const char* what) { m_log << QStringLiteral("%1.%2").arg(int_UserData()).arg(QLatin1String(what)); }
    QStringList& m_log;
};

class DataAreaTest : public DataHostTest
{
protected:
    void SetUp() override
    {
        DataHostTest::SetUp();
        SetMeetingWBControllerFactory([this] {
            auto controller = std::make_unique<FakeWBController>(wbCalls, accessUpdates);
            wb = controller.get();
            return controller;
        });
        Fresh();
    }
    void TearDown() override
    {
        area.reset();
        window.reset();
        SetMeetingWBControllerFactory({});
        DataHostTest::TearDown();
    }
    // A new area on screen, with every note emptied.
    void Fresh()
    {
        area.reset();
        items.clear();
        window = std::make_unique<QWidget>();
        window->resize(800, 500);
        area = std::make_unique<TQViewMeetingDataAreaCtrl>(MakeHost(), &clock);
        area->view()->setParent(window.get());
        area->view()->setGeometry(window->rect());
        window->show();
        ClearNotes();
    }
    void ClearNotes()
    {
        host->calls.clear();
        wbCalls.clear();
        accessUpdates = 0;
        itemLog.clear();
        components.log.Clear();
    }
    // The controller hands over a board's item, as from its own thread: the tab appears once the
    // main thread has run what was posted to it.
    void AddWB(quint32 wbID, int docType = 1)
    {
        auto item = std::make_shared<FakeWBItem>(wbID, itemLog);
        items[wbID] = item;
        wb->add(item, wbID, QStringLiteral("Board %1").arg(wbID), docType);
        QCoreApplication::sendPostedEvents();
    }
    // The tabs in bar order as "dataType:userData", the selected one marked with "*".
    QStringList Tabs()
    {
        QStringList tabs;
        TQWidgetButtonArrayBar* bar = area->viewCtrl_TabBar()->buttonArrayBar();
        for (TQWidgetButtonArrayItem* tab : bar->array_Items())
            tabs << QStringLiteral("%1:%2%3")
                        .arg(tab->dataType())
                        .arg(tab->userData())
                        .arg(tab == bar->getSelectItem() ? QStringLiteral("*") : QString());
        return tabs;
    }
    // The state with the tab area's position and blocks.
    static std::shared_ptr<RoomWndStateObj> TabState(qint32 position, QList<std::pair<qint32, quint64>> blocks = {})
    {
        auto state = std::make_shared<RoomWndStateObj>();
        state->tabArea->userData = position;
        for (const auto& [type, id] : blocks)
        {
            auto block = std::make_shared<DataBlockObj>();
            block->dataType = type;
            block->dataID = id;
            state->tabArea->dataBlockList.append(block);
        }
        return state;
    }
    // What the audio device and the media processor were asked since the last call.
    std::vector<std::string> MediaCalls()
    {
        std::vector<std::string> calls = CallsOf({"AudioDevice.AddSource", "AudioDevice.RemoveSource",
                                                  "MultiAVMP.StartRecvMedia", "MultiAVMP.StopRecvMedia"});
        components.log.Clear();
        return calls;
    }

    // The tab button of that id on the area's bar.
    TQTabBarItemButton* TabButton(qint64 id)
    {
        for (TQWidgetButtonArrayItem* tab : area->viewCtrl_TabBar()->buttonArrayBar()->array_Items())
            if (tab->itemID() == id)
                return static_cast<TQTabBarItemButton*>(tab);
        return nullptr;
    }

    QStringList wbCalls;
    int accessUpdates = 0;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<TQViewMeetingDataAreaCtrl> area;
    FakeWBController* wb = nullptr;
    QStringList itemLog;
    std::map<quint32, std::shared_ptr<FakeWBItem>> items;
};

} // namespace datatest
