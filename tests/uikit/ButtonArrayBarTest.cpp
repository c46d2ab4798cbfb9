// The button-array (tab) bar: numbering, adding, selection by click and by program with what the
// delegate hears in order, every removal rule, the overflow layout of the examples, a removed
// tab deleted by its owner, and a screenshot of a laid-out bar.
#include "bridge/objects/RoomWndStateObj.h"
#include "uikit/bars/TQWidgetButtonArrayBar.h"

#include "UikitTestSupport.h"

#include "UiTestImages.h"
#include "platform/ui/Geometry.h"

#include <QPainter>
#include <QStringList>

namespace tabbartest {

using platform::ui::Frame;

// Everything the bar's delegate and the tabs' hooks hear, in order.
class TabLog
{
public:
    QStringList lines;
    // Hands out the lines and empties the log in one step, so the next check sees just what was
    // heard since this one.
    QStringList Take() { return std::exchange(lines, {}); }
};

// Writes its hook calls into the same log the delegate uses, which lets a test check the order
// between the two. The id is read at the time of the call, so a line carries the number the bar
// has given the tab by then.
class RecordingTab final : public TQWidgetButtonArrayItem
{
public:
    RecordingTab(TabLog& log, int width, QWidget* parent)
        : TQWidgetButtonArrayItem(parent), m_log(log)
    {
        // The layout keeps this width, but the height of 20 gives way to the bar's height less its
        // paddings once the tab is added.
        resize(width, 20);
    }
    void onChangedState() override { m_log.lines << QStringLiteral("changed %1").arg(itemID()); }
    void onNormalState() override { m_log.lines << QStringLiteral("normal %1").arg(itemID()); }
    void customOperate(quint64 value) override
    {
        m_log.lines << QStringLiteral("op %1 %2").arg(itemID()).arg(value);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Ids step the hue by 50 degrees, so tabs 1 to 5 get 50, 100, 150, 200 and 250 and can be
        // told apart in a screenshot.
        painter.fillRect(rect(), QColor::fromHsv(static_cast<int>(itemID() * 50 % 360), 200, 220));
        painter.setPen(Qt::black);
        // A one-pixel outline drawn on rect() itself would put its right and bottom edges just
        // outside the widget, hence the adjustment.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    TabLog& m_log;
};

// The two "will" questions are logged before they are answered, so a refusal still leaves its line
// in the log. The answers come from allowChange and allowClose, which a test may flip between
// calls.
class BarRecorder final : public QObject, public TQWidghtButtonArrayBarDelegate
{
public:
    explicit BarRecorder(TabLog& log) : m_log(log) {}
    bool onTabItemWillChanged(TQWidgetButtonArrayItem* item) override
    {
        m_log.lines << QStringLiteral("will-change %1").arg(item->itemID());
        return allowChange;
    }
    void onTabItemDidChanged(qint64 itemID, qint64 changedItemID) override
    {
        m_log.lines << QStringLiteral("did-change %1 %2").arg(itemID).arg(changedItemID);
    }
    bool onTabItemWillClosed(TQWidgetButtonArrayItem* item) override
    {
        m_log.lines << QStringLiteral("will-close %1").arg(item->itemID());
        return allowClose;
    }
    void onTabItemDidClosed(qint64 itemID) override
    {
        m_log.lines << QStringLiteral("did-close %1").arg(itemID);
    }

    bool allowChange = true;
    bool allowClose = true;

private:
    TabLog& m_log;
};

// One bar, 300 wide, in a window that most tests leave unshown. Ids count from 1 in each test, so
// the tab from the nth Add has id n.
class TabBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(400, 100);
        bar = new TQWidgetButtonArrayBar(QRectF(0, 50, 300, 30), &window);
        bar->setDelegate_TabBar(&recorder);
    }
    RecordingTab* Add(int width = 100)
    {
        // The tab is a child of the bar before it is added; adding is what gives it an id and a
        // place.
        auto* tab = new RecordingTab(log, width, bar);
        EXPECT_TRUE(bar->addButtonItem(tab));
        return tab;
    }
    // Five 100-wide tabs on the 300-wide bar.
    QList<RecordingTab*> AddFive()
    {
        QList<RecordingTab*> tabs;
        for (int i = 0; i < 5; ++i)
            tabs << Add();
        return tabs;
    }
    // The ids of the visible tabs with their y-up x.
    static QList<QPair<qint64, qreal>> Visible(const QList<RecordingTab*>& tabs)
    {
        QList<QPair<qint64, qreal>> visible;
        // isHidden() tells whether the tab itself was hidden. isVisible() would be false for the
        // whole bar as long as the window is not shown. The result follows the order of the list
        // passed in.
        for (RecordingTab* tab : tabs)
            if (!tab->isHidden())
                visible.append({tab->itemID(), Frame(*tab).x()});
        return visible;
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // log and the recorder outlive the window and the widgets in it that refer to them.
    TabLog log;
    BarRecorder recorder{log};
    QWidget window;
    TQWidgetButtonArrayBar* bar = nullptr;
};

TEST_F(TabBarTest, IdsCountUpAndAreNeverGivenTwice)
{
    RecordingTab* a = Add();
    RecordingTab* b = Add();
    EXPECT_EQ(a->itemID(), 1);
    EXPECT_EQ(b->itemID(), 2);
    // Adding selects nothing.
    EXPECT_EQ(bar->selectIndex(), TQWidgetButtonArrayBar::kNotFound);
    // Taking off the newest tab does not free its number: the next tab gets 3, and int_ItemID()
    // answers the last number given, not the count of tabs.
    bar->removeButtonItemByID(2);
    RecordingTab* c = Add();
    EXPECT_EQ(c->itemID(), 3);
    EXPECT_EQ(bar->int_ItemID(), 3u);
    EXPECT_EQ(a->delegate_Item(), bar);
    EXPECT_EQ(bar->getItemsCount(), 2);
    // An id that no tab has is ignored.
    bar->removeButtonItemByID(99);
    EXPECT_EQ(bar->getItemsCount(), 2);
}

TEST_F(TabBarTest, ASecondAddAnswersNoAndChangesNothing)
{
    RecordingTab* a = Add();
    // A tab already on the bar and a null pointer are both refused. The first keeps its id 1, and
    // the empty log shows that neither adding nor refusing calls a hook or the delegate.
    EXPECT_FALSE(bar->addButtonItem(a));
    EXPECT_FALSE(bar->addButtonItem(nullptr));
    EXPECT_EQ(a->itemID(), 1);
    EXPECT_EQ(bar->getItemsCount(), 1);
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(TabBarTest, TabsArePlacedAfterTheLastVisibleOneAndHiddenPastTheEdge)
{
    bar->setInt_PaddingLeft(3);
    bar->setInt_PaddingTop(4);
    bar->setInt_PaddingBottom(2);
    bar->setInt_SpaceWidth(1);
    RecordingTab* a = Add();
    RecordingTab* b = Add();
    RecordingTab* c = Add(90);
    // 3, 104, then 205: ending at 295, inside the bar.
    EXPECT_EQ(Frame(*a), QRectF(3, 2, 100, 24));
    // The height is 30 less the paddings 4 and 2, so 24. The frames are y-up, which is why y is
    // the bottom padding 2 and not the top one.
    EXPECT_EQ(Frame(*b), QRectF(104, 2, 100, 24));
    EXPECT_EQ(Frame(*c), QRectF(205, 2, 90, 24));
    EXPECT_FALSE(c->isHidden());
    // 296 + 4 reaches the edge: added hidden; the next goes after the last visible one too.
    RecordingTab* d = Add(4);
    // Two wide, it ends at 298 and fits. The hidden tab does not count as the last one, so both
    // have x 296 without overlapping on screen.
    RecordingTab* e = Add(2);
    EXPECT_TRUE(d->isHidden());
    EXPECT_EQ(Frame(*d).x(), 296);
    EXPECT_FALSE(e->isHidden());
    EXPECT_EQ(Frame(*e).x(), 296);
    EXPECT_EQ(bar->getLastItem(), e);
}

TEST_F(TabBarTest, ClickingSelectsThroughTheDelegate)
{
    RecordingTab* a = Add();
    RecordingTab* b = Add();
    EXPECT_TRUE(bar->onItemClicked(a));
    // The delegate is asked first, then the tab hears of its new state, then the delegate is told
    // the new id and the old one. An old id of 0 means that nothing was selected before.
    EXPECT_EQ(log.Take(), (QStringList{"will-change 1", "changed 1", "did-change 1 0"}));
    EXPECT_EQ(bar->getSelectItem(), a);

    // The selected tab: NO and no call.
    EXPECT_FALSE(bar->onItemClicked(a));
    EXPECT_TRUE(log.Take().isEmpty());

    // Refused: YES all the same, nothing changes.
    recorder.allowChange = false;
    EXPECT_TRUE(bar->onItemClicked(b));
    EXPECT_EQ(log.Take(), (QStringList{"will-change 2"}));
    EXPECT_EQ(bar->getSelectItem(), a);

    recorder.allowChange = true;
    EXPECT_TRUE(bar->onItemClicked(b));
    // The old tab goes back to normal before the new one is marked changed, and the report comes
    // after both.
    EXPECT_EQ(log.Take(),
              (QStringList{"will-change 2", "normal 1", "changed 2", "did-change 2 1"}));
    EXPECT_EQ(bar->selectIndex(), 1);
}

TEST_F(TabBarTest, WithoutADelegateClicksAndClosesAreRefused)
{
    bar->setDelegate_TabBar(nullptr);
    RecordingTab* a = Add();
    // With nobody to ask, the click still answers true but selects nothing, just as when a
    // delegate refuses. A close answers false and keeps the tab.
    EXPECT_TRUE(bar->onItemClicked(a));
    EXPECT_EQ(bar->getSelectItem(), nullptr);
    EXPECT_FALSE(bar->onItemClosed(a));
    EXPECT_EQ(bar->getItemsCount(), 1);
    // A delegate that is gone counts as none.
    auto* shortLived = new BarRecorder(log);
    bar->setDelegate_TabBar(shortLived);
    // The bar is not told that its delegate goes. It must notice by itself, or the click below
    // would call a destroyed object.
    delete shortLived;
    EXPECT_TRUE(bar->onItemClicked(a));
    EXPECT_EQ(bar->getSelectItem(), nullptr);
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(TabBarTest, ChangingToTheSelectionReportsOneIdTwice)
{
    RecordingTab* a = Add();
    Add();
    // Selecting by program does not ask: there is no will-change line, unlike for a click.
    EXPECT_TRUE(bar->changeButtonItem(a));
    EXPECT_EQ(log.Take(), (QStringList{"changed 1", "did-change 1 0"}));
    // Selecting the selected tab again answers true and reports id 1 as both new and old, but the
    // tab's own hooks stay quiet. A click on it answers false and reports nothing.
    EXPECT_TRUE(bar->changeButtonItem(a));
    EXPECT_EQ(log.Take(), (QStringList{"did-change 1 1"}));
    EXPECT_FALSE(bar->changeButtonItem(nullptr));

    EXPECT_TRUE(bar->changeButtonItemByID(2));
    EXPECT_EQ(log.Take(), (QStringList{"normal 1", "changed 2", "did-change 2 1"}));
    EXPECT_FALSE(bar->changeButtonItemByID(7));
    a->setUserData(77);
    EXPECT_TRUE(bar->changeButtonItemByUserData(77));
    EXPECT_EQ(bar->getSelectItem(), a);
    EXPECT_FALSE(bar->changeButtonItemByUserData(78));
}

TEST_F(TabBarTest, NeighboursOfTheSelection)
{
    QList<RecordingTab*> tabs = AddFive();
    // Neighbours are counted from the selection, so without one there are none, even with five
    // tabs on the bar.
    EXPECT_EQ(bar->canChangeLeft(), nullptr);
    EXPECT_EQ(bar->canChangeRight(), nullptr);
    EXPECT_FALSE(bar->changeLeftItem());
    bar->changeButtonItem(tabs[0]);
    EXPECT_EQ(bar->canChangeLeft(), nullptr);
    EXPECT_EQ(bar->canChangeRight(), tabs[1]);
    // Moving right to the hidden fourth and fifth brings them into view.
    EXPECT_TRUE(bar->changeRightItem());
    EXPECT_TRUE(bar->changeRightItem());
    EXPECT_TRUE(bar->changeRightItem());
    EXPECT_TRUE(bar->changeRightItem());
    EXPECT_EQ(bar->getSelectItem(), tabs[4]);
    EXPECT_FALSE(tabs[4]->isHidden());
    EXPECT_EQ(bar->canChangeRight(), nullptr);
    EXPECT_FALSE(bar->changeRightItem());
    EXPECT_TRUE(bar->changeLeftItem());
    EXPECT_EQ(bar->getSelectItem(), tabs[3]);
}

TEST_F(TabBarTest, RemovalRules)
{
    // A row's bar holds four tabs with ids 1 to 4. The indices count from 0, so removing index 2
    // is heard as "normal 3" and selecting index 1 as "changed 2".
    struct Case
    {
        const char* name;
        int selected; // index, or -1 for none
        int removed;
        int selectedAfter; // index in the original list
        QStringList heard;
    };
    const Case cases[] = {
        {"the selected one: the one before", 2, 2, 1, {"normal 3", "changed 2", "did-change 2 3"}},
        {"the selected first: the new first", 0, 0, 1, {"normal 1", "changed 2", "did-change 2 1"}},
        {"another: the selection stays", 1, 3, 1, {}},
        {"with nothing selected: the one before", -1, 2, 1, {"changed 2", "did-change 2 0"}},
        {"with nothing selected, the first: the new first",
         -1,
         0,
         1,
         {"changed 2", "did-change 2 0"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new bar for each row, so its ids start from 1 again. It shares the fixture's recorder
        // and log.
        TQWidgetButtonArrayBar caseBar(QRectF(0, 0, 300, 30), &window);
        caseBar.setDelegate_TabBar(&recorder);
        QList<RecordingTab*> tabs;
        for (int i = 0; i < 4; ++i)
        {
            // Four tabs of 60 take 240 of the 300, so they fit. A tab found hidden below was
            // hidden by its removal and not by overflow.
            tabs << new RecordingTab(log, 60, &caseBar);
            caseBar.addButtonItem(tabs.last());
        }
        // With -1 nothing is selected, yet the removal still ends with a selection: its did-change
        // line has 0 as the old id.
        if (c.selected >= 0)
            caseBar.changeButtonItem(tabs[c.selected]);
        // Drops what the selection above has logged, leaving just the removal's own calls to
        // compare.
        log.lines.clear();
        caseBar.removeButtonItemByID(tabs[c.removed]->itemID());
        EXPECT_EQ(log.Take(), c.heard);
        EXPECT_EQ(caseBar.getSelectItem(), tabs[c.selectedAfter]);
        EXPECT_TRUE(tabs[c.removed]->isHidden());
        // Removing hides the tab but neither deletes it nor takes it from its parent, so the
        // pointer in the list stays valid for these checks.
        EXPECT_EQ(tabs[c.removed]->parentWidget(), &caseBar);
        EXPECT_EQ(caseBar.getItemsCount(), 3);
    }
}

TEST_F(TabBarTest, RemovingByKeyAndRemovingTheOnlyTab)
{
    RecordingTab* a = Add();
    RecordingTab* b = Add();
    a->setUserData(10);
    b->setUserData(20);
    bar->changeButtonItem(b);
    bar->removeButtonItemByUserData(20);
    EXPECT_EQ(bar->getSelectItem(), a);
    log.lines.clear();

    // The last tab: the bar is empty, the selection still names the removed, hidden tab.
    bar->removeButtonItemByUserData(10);
    EXPECT_EQ(bar->getItemsCount(), 0);
    EXPECT_EQ(bar->getSelectItem(), a);
    EXPECT_TRUE(a->isHidden());
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_EQ(bar->canChangeLeft(), nullptr);
    EXPECT_EQ(bar->canChangeRight(), nullptr);
    EXPECT_EQ(bar->selectIndex(), TQWidgetButtonArrayBar::kNotFound);

    // Its owner deletes it: no selection, never a dangling one.
    delete a;
    EXPECT_EQ(bar->getSelectItem(), nullptr);
    EXPECT_EQ(bar->selectedItemType(), 0);
    // With no selection left, adding a tab and taking the bar's only one off again must still
    // work.
    RecordingTab* c = Add();
    bar->removeButtonItemByID(c->itemID());
    EXPECT_EQ(bar->getItemsCount(), 0);
}

TEST_F(TabBarTest, ATabDeletedWhileOnTheBarLeavesTheList)
{
    RecordingTab* a = Add();
    RecordingTab* b = Add();
    bar->changeButtonItem(b);
    // Deleted directly, with no removal call first. The bar drops it from its list and its
    // selection, but selects no neighbour, as removing by id would have done.
    delete b;
    EXPECT_EQ(bar->getItemsCount(), 1);
    EXPECT_EQ(bar->getSelectItem(), nullptr);
    EXPECT_EQ(bar->getLastItem(), a);
}

TEST_F(TabBarTest, ClosingAsksTheDelegateThenRemovesAndReports)
{
    RecordingTab* a = Add();
    RecordingTab* b = Add();
    bar->changeButtonItem(b);
    log.lines.clear();
    recorder.allowClose = false;
    EXPECT_FALSE(bar->onItemClosed(b));
    EXPECT_EQ(log.Take(), (QStringList{"will-close 2"}));
    EXPECT_EQ(bar->getItemsCount(), 2);

    recorder.allowClose = true;
    EXPECT_TRUE(bar->onItemClosed(b));
    // After the question comes a normal removal with its change of selection; did-close is last,
    // when the tab is already off the bar, and so it carries just the id.
    EXPECT_EQ(log.Take(), (QStringList{"will-close 2", "normal 2", "changed 1", "did-change 1 2",
                                       "did-close 2"}));
    EXPECT_EQ(bar->getSelectItem(), a);
}

TEST_F(TabBarTest, ThreeHundredWideTheRightSideFillsFirst)
{
    QList<RecordingTab*> tabs = AddFive();
    // Added: the first two visible, the rest past the edge.
    EXPECT_EQ(Visible(tabs), (QList<QPair<qint64, qreal>>{{1, 0}, {2, 100}}));

    bar->changeButtonItem(tabs[2]);
    // Tab 3 takes 100, and the 200 left go to tabs 4 and 5, so nothing remains for 1 and 2. Here
    // tabs may fill the 300 exactly, while adding hides a tab whose end reaches the edge; that is
    // why two were visible before and three are now.
    EXPECT_EQ(Visible(tabs), (QList<QPair<qint64, qreal>>{{3, 0}, {4, 100}, {5, 200}}));

    bar->changeButtonItem(tabs[4]);
    // The fifth is already in view, and the same three tabs stay where they are.
    EXPECT_EQ(Visible(tabs), (QList<QPair<qint64, qreal>>{{3, 0}, {4, 100}, {5, 200}}));
    EXPECT_TRUE(tabs[0]->isHidden());
    EXPECT_TRUE(tabs[1]->isHidden());

    // The first selected: the room to its right goes to the second and third.
    bar->changeButtonItem(tabs[0]);
    EXPECT_EQ(Visible(tabs), (QList<QPair<qint64, qreal>>{{1, 0}, {2, 100}, {3, 200}}));
}

TEST_F(TabBarTest, AnOverWideSelectionIsHiddenAloneAndTheOthersKeepTheirVisibility)
{
    RecordingTab* a = Add();
    // It would run from 100 to 500 and is added hidden. The next tab is placed after the last
    // visible one, at 100, and fits.
    RecordingTab* wide = Add(400);
    RecordingTab* c = Add();
    ASSERT_FALSE(a->isHidden());
    ASSERT_TRUE(wide->isHidden());
    ASSERT_FALSE(c->isHidden());
    // Selecting it lays out for less room, which first hides one tab left of it; then the
    // selection itself does not fit and is hidden.
    bar->changeButtonItem(wide);
    EXPECT_TRUE(wide->isHidden());
    EXPECT_TRUE(a->isHidden());
    EXPECT_FALSE(c->isHidden());
    // Hidden tabs take no room: with the two before it hidden, this one moves to 0.
    EXPECT_EQ(Frame(*c).x(), 0);

    // Without a change of room the others keep whatever visibility they have.
    a->show();
    // Shown by hand, the first tab would share x 0 with the third. This layout changes no
    // visibility but places the visible tabs one after another again, at 0 and 100.
    bar->reloadUI(TQWidgetButtonArrayBar::kNoChange);
    EXPECT_TRUE(wide->isHidden());
    EXPECT_FALSE(a->isHidden());
    EXPECT_FALSE(c->isHidden());
    EXPECT_EQ(Frame(*a).x(), 0);
    EXPECT_EQ(Frame(*c).x(), 100);
}

TEST_F(TabBarTest, FrameChangesLayOutAgain)
{
    QList<RecordingTab*> tabs = AddFive();
    bar->changeButtonItem(tabs[2]);
    bar->setFrame(QRectF(0, 50, 420, 30));
    // Tabs 3, 4 and 5 take 300 of the 420. The 120 left over hold one more tab, so the second
    // comes back on the left.
    EXPECT_EQ(Visible(tabs), (QList<QPair<qint64, qreal>>{{2, 0}, {3, 100}, {4, 200}, {5, 300}}));
    bar->setFrame(QRectF(0, 50, 220, 30));
    // 220 hold two tabs: the selected one stays, the fourth fills the room to its right, and the
    // last 20 stay empty.
    EXPECT_EQ(Visible(tabs), (QList<QPair<qint64, qreal>>{{3, 0}, {4, 100}}));
    // The same width again: no layout, so a tab shown by hand stays.
    tabs[0]->show();
    bar->setFrame(QRectF(10, 40, 220, 30));
    EXPECT_FALSE(tabs[0]->isHidden());
}

TEST_F(TabBarTest, WidthsEnablingAndBroadcasts)
{
    bar->setInt_PaddingLeft(2);
    bar->setInt_PaddingRight(3);
    bar->setInt_SpaceWidth(1);
    QList<RecordingTab*> tabs = AddFive();
    // Padding 2, five tabs of 100 with a space of 1 after each, the last included, and padding 3:
    // 510. Hidden tabs count here; the next width below takes just the visible ones, 2 + 202 + 3 =
    // 207.
    EXPECT_EQ(bar->getAllItemWidht(), 2u + 5 * 101 + 3);
    // Visible: the first two, plus the hidden fifth once selected.
    tabs[4]->setDataType(6);
    EXPECT_EQ(bar->getAllShowingItemWidth(), 2 + 2 * 101 + 3);
    bar->changeButtonItem(tabs[4]);
    EXPECT_EQ(bar->selectedItemType(), 6);
    EXPECT_EQ(bar->selectIndex(), 4);

    bar->setEnable(false);
    for (RecordingTab* tab : tabs)
        EXPECT_FALSE(tab->enable());
    log.lines.clear();
    bar->loopOperateItems(9);
    // The value reaches the tabs in bar order whether they are in view or not; five tabs of 100
    // cannot all be visible at this width.
    EXPECT_EQ(log.Take(), (QStringList{"op 1 9", "op 2 9", "op 3 9", "op 4 9", "op 5 9"}));
}

TEST_F(TabBarTest, ReloadLayoutOnlyWhenAValueChanges)
{
    QList<RecordingTab*> tabs = AddFive();
    bar->changeButtonItem(tabs[2]);
    tabs[0]->show();
    // -1 leaves a value as it is, and 0 is what the paddings and the space already are, so neither
    // call lays out again.
    bar->reloadLayout(-1, -1, -1, -1, -1);
    bar->reloadLayout(0, 0, 0, 0, 0);
    // Nothing changed, so the tab shown by hand stays.
    EXPECT_FALSE(tabs[0]->isHidden());
    bar->reloadLayout(5, -1, -1, -1, -1);
    EXPECT_EQ(bar->int_PaddingLeft(), 5);
    EXPECT_TRUE(tabs[0]->isHidden());
    // From 5 the tabs end at 105 and 205. A third would end at 305, past the edge, so the fifth is
    // hidden now.
    EXPECT_EQ(Visible(tabs), (QList<QPair<qint64, qreal>>{{3, 5}, {4, 105}}));
}

// The tab bar fills the bridge's data block, the record the meeting window passes.
using TabBlock = DataBlockObj;

TEST_F(TabBarTest, DataBlocksOfTheTabsInOrderWithTheSelectedPosition)
{
    QList<std::shared_ptr<TabBlock>> blocks;
    EXPECT_EQ(bar->getTabAreaDataBlockListAndSelectItemPos(&blocks), 0u);
    EXPECT_TRUE(blocks.isEmpty());

    struct Tab
    {
        qint64 dataType;
        qint64 userData;
    };
    // The last row needs more than 32 bits in both values and the third has a negative key, to
    // show what becomes of them in the block's narrower or unsigned fields.
    const Tab tabs[] = {{1, 501}, {2, 7}, {4, -1}, {0x100000002LL, 0x1234567890LL}};
    QList<RecordingTab*> added;
    for (const Tab& tab : tabs)
    {
        added << Add();
        added.last()->setDataType(tab.dataType);
        added.last()->setUserData(tab.userData);
    }
    // The fourth tab must be out of view, or the check below would not show that hidden tabs get a
    // block too.
    ASSERT_TRUE(added[3]->isHidden());
    // Nothing selected yet: position 0.
    EXPECT_EQ(bar->getTabAreaDataBlockListAndSelectItemPos(&blocks), 0u);
    blocks.clear();

    const auto earlier = std::make_shared<TabBlock>();
    blocks << earlier;
    bar->changeButtonItem(added[2]);
    EXPECT_EQ(bar->getTabAreaDataBlockListAndSelectItemPos(&blocks), 2u);
    struct Expected
    {
        quint8 pos;
        qint32 dataType;
        quint64 dataID;
    };
    // The data type keeps its low 32 bits, so 0x100000002 becomes 2. The key keeps 64 bits and is
    // read as unsigned, so -1 becomes all ones.
    const Expected expected[] = {
        {0, 1, 501}, {1, 2, 7}, {2, 4, 0xFFFFFFFFFFFFFFFFULL}, {3, 2, 0x1234567890ULL}};
    // Appended after what the list held; hidden tabs included.
    ASSERT_EQ(blocks.size(), 5);
    EXPECT_EQ(blocks[0], earlier);
    for (int i = 0; i < 4; ++i)
    {
        const TabBlock& block = *blocks[i + 1];
        EXPECT_EQ(block.pos, expected[i].pos) << i;
        EXPECT_EQ(block.dataType, expected[i].dataType) << i;
        EXPECT_EQ(block.dataID, expected[i].dataID) << i;
        // The tab's user data travels in the block's dataID; the block's own field called userData
        // stays 0.
        EXPECT_EQ(block.userData, 0u) << i;
    }
    // Without a list the position is still answered.
    EXPECT_EQ(bar->getTabAreaDataBlockListAndSelectItemPos<TabBlock>(nullptr), 2u);
}

TEST_F(TabBarTest, ThreeHundredTabsNumberTheirBlocksModuloTwoFiftySix)
{
    QList<RecordingTab*> tabs;
    for (int i = 0; i < 300; ++i)
        tabs << Add(1);
    bar->changeButtonItem(tabs[270]);
    QList<std::shared_ptr<TabBlock>> blocks;
    // Positions are kept in eight bits, the answer included: index 270 comes back as 270 - 256 =
    // 14. The blocks run from 0 to 255 and then from 0 to 43 for the last 44 tabs, so a position
    // alone does not name one tab on so long a bar.
    EXPECT_EQ(bar->getTabAreaDataBlockListAndSelectItemPos(&blocks), 14u);
    ASSERT_EQ(blocks.size(), 300);
    QList<int> positions;
    for (const auto& block : blocks)
        positions << block->pos;
    QList<int> expected;
    for (int i = 0; i < 256; ++i)
        expected << i;
    for (int i = 0; i < 44; ++i)
        expected << i;
    EXPECT_EQ(positions, expected);
}

TEST_F(TabBarTest, MatchesTheStoredPictureOfALaidOutBar)
{
    QList<RecordingTab*> tabs = AddFive();
    // The fourth tab starts out past the edge, so the picture shows a bar laid out around its
    // selection and not just tabs as they were added.
    bar->changeButtonItem(tabs[3]);
    ASSERT_TRUE(uikittest::ShowExposed(window));
    EXPECT_TRUE(
        uitest::MatchesStoredImage(uitest::Grab(*bar), uikittest::StoredImages(), "tab-bar"));
}

} // namespace tabbartest
