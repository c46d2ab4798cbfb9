// The main menu: the split items a room allows, the marks and titles that follow the meeting's
// states, the marked layout, the help item and the About window, with the shipped English table.
#include "shell/start/TQMainMenuController.h"

#include "platform/defaults/MemoryUserDefaults.h"
#include "shell/EntryWindowKit.h"
#include "shell/ShellDefaults.h"
#include "shell/TQCommonString.h"

#include <QLabel>
#include <QMenuBar>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives one TQMainMenuController through its public calls and reads the results back from its
// QAction objects, menus and About window. The store of defaults is installed as the program-wide
// one for the length of a test. It is declared before the controller, so it is destroyed after it.
class MainMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shell::SetAppUserDefaults(&defaults);
        TQCommonString::instance().onLanguage(QStringLiteral("en"));
        // The lambda reads brdCount when the controller asks, not here, so a test can change the
        // count up to the moment it builds the split menu.
        menu.SetRoomConfigSource([this](const std::shared_ptr<RoomConfigObj>& config) {
            config->dwVideoBrdCount = brdCount;
            return true;
        });
        menu.languageChanged();
    }
    // Runs before the fixture's members are destroyed, so the program-wide pointer is cleared
    // while the store it points to still exists.
    void TearDown() override { shell::SetAppUserDefaults(nullptr); }

    // Keeps menu order, unsorted, so a comparison checks the order too. An action without a number
    // in its data gives 0 from toInt() and is left out, as separators are.
    std::vector<int> VisibleTags()
    {
        std::vector<int> tags;
        for (QAction* item : menu.menu(3)->actions())
        {
            if (item->isVisible() && item->data().toInt() > 0)
                tags.push_back(item->data().toInt());
        }
        return tags;
    }
    QString Text(const char* key) { return TQCommonString::getCommonStringByKey(QLatin1String(key)); }

    platform::MemoryUserDefaults defaults;
    quint64 brdCount = 4;
    TQMainMenuController menu;
};

TEST_F(MainMenuTest, APublicRoomShowsTheSplitsItsBroadcastCountAllows)
{
    menu.initSplitScreenMenu();
    // A count of 4 lets 1, 2 and 4 through. Tag 3 stands last because that is its place in the
    // menu.
    EXPECT_EQ(VisibleTags(), (std::vector<int>{1, 2, 4, 3}));
    EXPECT_TRUE(menu.menuItem_StandardLayout->isVisible());
    EXPECT_TRUE(menu.menuItem_TrainLayout->isVisible());
    EXPECT_EQ(menu.layoutItemWithTag(4)->text(), Text("mainmenu_MenuItem_Layout_Split4"));
}

TEST_F(MainMenuTest, APrivateRoomShowsEverySplitAndARepeatedBuildKeepsOneItemPerTag)
{
    // Must be set before the build. brdCount is still 4 here, so the larger splits appear because
    // of this default and not because of the count.
    defaults.SetObject(shell::kPrivateNetworkLogin, true);
    menu.initSplitScreenMenu();
    menu.initSplitScreenMenu();
    EXPECT_EQ(VisibleTags(), (std::vector<int>{1, 2, 4, 6, 9, 12, 16, 25, 36, 49, 64, 3}));
    // actions() counts hidden entries as well: the twelve tagged items above plus two that
    // VisibleTags leaves out. A second build that appended its items would exceed 14.
    EXPECT_EQ(menu.menu(3)->actions().size(), 14);
}

TEST_F(MainMenuTest, OnlyVisibleSplitItemsReachTheAction)
{
    menu.initSplitScreenMenu();
    std::vector<int> chosen;
    // The action refers to a local vector while the menu outlives the test body, so nothing may
    // trigger a split item after this test returns.
    menu.setSplitScreenMenuAction([&](int tag) { chosen.push_back(tag); });
    menu.layoutItemWithTag(4)->trigger();
    menu.layoutItemWithTag(9)->trigger(); // hidden for a broadcast count of 4
    EXPECT_EQ(chosen, (std::vector<int>{4}));
}

TEST_F(MainMenuTest, TheTrainingLayoutIsMarkedForSplitDataThree)
{
    menu.initSplitScreenMenu();
    auto state = std::make_shared<RoomWndStateObj>();
    state->layoutMode = 2;
    state->splitArea->userData = 3;
    // With layoutMode 2 the split data picks the marked item. The value 3 goes to the training
    // item, although an item with tag 3 exists too.
    menu.setWndState(state);
    EXPECT_TRUE(menu.menuItem_TrainLayout->isChecked());
    EXPECT_FALSE(menu.layoutItemWithTag(3)->isChecked());

    // The same state object is changed and handed over again, so the controller must not skip an
    // update because the pointer is unchanged.
    state->splitArea->userData = 9;
    menu.setWndState(state);
    EXPECT_FALSE(menu.menuItem_TrainLayout->isChecked());
    EXPECT_TRUE(menu.layoutItemWithTag(9)->isChecked());

    // userData is still 9: the mode has to win over split data left from before, and the mark on
    // item 9 has to go.
    state->layoutMode = 1;
    menu.setWndState(state);
    EXPECT_TRUE(menu.menuItem_StandardLayout->isChecked());
    EXPECT_FALSE(menu.layoutItemWithTag(9)->isChecked());
}

TEST_F(MainMenuTest, AProductTypeOtherThanZeroEmptiesTheLayoutMenu)
{
    // Built first, with the product type not yet set, so that the empty menu at the end shows
    // items being removed and not merely never added.
    menu.initSplitScreenMenu();
    menu.SetProductTypeSource([] { return qint64{1}; });
    menu.setWndState(std::make_shared<RoomWndStateObj>());
    EXPECT_TRUE(menu.menu(3)->actions().isEmpty());
}

TEST_F(MainMenuTest, ARequestItemShowsApplyWithdrawAndGiveUp)
{
    // The cases run 1, 2, 0 on one item, so the last step also proves that a mark set by state 2
    // is cleared again.
    struct Case
    {
        qint64 state;
        const char* key;
        bool marked;
    };
    // A waiting request is taken back with the same item, which says so.
    for (const Case& c : {Case{1, "mainmenu_MenuItem_WithdrawMain", false},
                          Case{2, "mainmenu_MenuItem_GiveupMain", true}, Case{0, "mainmenu_MenuItem_ApplyMain", false}})
    {
        menu.updateMainMenuItem(true, c.state);
        EXPECT_EQ(menu.menuItem_ApplyMain->text(), Text(c.key)) << c.state;
        EXPECT_EQ(menu.menuItem_ApplyMain->isChecked(), c.marked) << c.state;
    }
    // The first argument only governs whether the item is enabled; the title still follows the
    // state, here 1 for a waiting request.
    menu.updateSpeakerMenuItem(false, 1);
    EXPECT_EQ(menu.menuItem_ApplySpeak->text(), Text("mainmenu_MenuItem_WithdrawSpeak"));
    EXPECT_FALSE(menu.menuItem_ApplySpeak->isEnabled());
    menu.updateChairMenuItem(true, 5);
    EXPECT_EQ(menu.menuItem_ApplyChair->text(), Text("mainmenu_MenuItem_GiveupChair"));
    menu.updateDesktopShareMenuItem(true, 1);
    EXPECT_EQ(menu.menuItem_Share->text(), Text("mainmenu_MenuItem_StopShare"));
}

TEST_F(MainMenuTest, ALanguageChangeTitlesARequestByItsMark)
{
    menu.updateSpeakerMenuItem(true, 1); // pending, unmarked
    menu.updateChairMenuItem(true, 1);   // marked
    // No state is passed here, so the title is chosen from the check mark: the unmarked speaker
    // item gets the apply title though state 1 had given it the withdraw one.
    menu.languageChanged();
    EXPECT_EQ(menu.menuItem_ApplySpeak->text(), Text("mainmenu_MenuItem_ApplySpeak"));
    EXPECT_EQ(menu.menuItem_ApplyChair->text(), Text("mainmenu_MenuItem_GiveupChair"));
}

TEST_F(MainMenuTest, HelpIsHiddenWithoutAManualAndTheMenusStartDisabled)
{
    menu.initAction();
    EXPECT_FALSE(menu.menuItem_TQHelp->isVisible());
    // A menu bar shows no Help menu that would open empty.
    EXPECT_FALSE(menu.menu(5)->menuAction()->isVisible());
    menu.setEnabledMeetingMenu(false);
    menu.setEnabledLayoutMenu(false);
    for (int position : {1, 3})
    {
        for (QAction* item : menu.menu(position)->actions())
            EXPECT_FALSE(item->isEnabled());
    }
    // No counterpart on this desktop.
    EXPECT_FALSE(menu.menuItem_Services->isVisible());
    EXPECT_FALSE(menu.menuItem_HideOther->isVisible());
    EXPECT_FALSE(menu.menuItem_ShowAll->isVisible());
}

TEST_F(MainMenuTest, TheAboutWindowShowsOnceWithTheProductTexts)
{
    menu.initAction();
    menu.menuItem_About->trigger();
    QWidget* about = menu.wndCtrl_About()->window();
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->windowTitle(), Text("ProductName"));
    EXPECT_EQ(menu.lab_ProgramRight()->text(), Text("CopyRight"));
    EXPECT_EQ(menu.privacyButton()->text(), Text("Privacy"));
    EXPECT_EQ(menu.privacyButton()->palette().color(QPalette::ButtonText), QColor(50, 126, 205));
    // Asks again while the window is open. The pointer taken earlier is checked once more, so the
    // same window has to stay up.
    menu.onAbout();
    EXPECT_TRUE(about->isVisible());
    about->close();
}

TEST_F(MainMenuTest, TheAboutWindowComesOverTheWindowItWasAskedFromWithItsLineOfWhatTheProductIs)
{
    menu.initAction();
    QWidget asking;
    asking.setGeometry(200, 150, 800, 600);
    asking.show();
    asking.activateWindow();
    // The About window is placed by the window that is active when it is asked for, so the
    // position check means nothing until this one is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&asking));
    menu.menuItem_About->trigger();
    QWidget* about = menu.wndCtrl_About()->window();
    ASSERT_TRUE(about->isVisible());
    // manhattanLength() adds the horizontal and vertical distances. Halving whole pixels can shift
    // each centre by one, so a limit of 2 allows one pixel each way.
    EXPECT_LE((about->frameGeometry().center() - asking.frameGeometry().center()).manhattanLength(), 2);
    EXPECT_GE(about->width(), 360);
    ASSERT_NE(about->findChild<QLabel*>(), nullptr);
    QStringList texts;
    for (const QLabel* label : about->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(Text("AboutInfo"))) << texts.join(" | ").toStdString();
    about->close();
}

TEST_F(MainMenuTest, TheAboutWindowIsBuiltWhenFirstShownAndFollowsTheLanguageFromThen)
{
    // The launch makes the menu and changes its language: the About window waits.
    EXPECT_EQ(menu.lab_ProgramName(), nullptr);
    // SetUp has already called languageChanged(), so null here shows that a language change alone
    // does not build the window.
    EXPECT_EQ(menu.privacyButton(), nullptr);

    menu.initAction();
    menu.menuItem_About->trigger();
    ASSERT_NE(menu.lab_ProgramName(), nullptr);
    EXPECT_EQ(menu.lab_ProgramName()->text(), Text("ProductName"));

    // Built: a language change reaches its texts.
    menu.lab_ProgramName()->clear();
    // The language stays English, so without emptying both texts first a languageChanged() that
    // did nothing would pass.
    menu.privacyButton()->setText(QString());
    menu.languageChanged();
    EXPECT_EQ(menu.lab_ProgramName()->text(), Text("ProductName"));
    EXPECT_EQ(menu.privacyButton()->text(), Text("Privacy"));
    menu.wndCtrl_About()->window()->close();
}

TEST_F(MainMenuTest, EveryWindowGetsTheSharedMenusThatApplyToIt)
{
    using Kind = TQMainMenuController::MenuBarKind;
    QWidget first;
    QWidget second;
    QMenuBar* one = menu.AttachMenuBar(&first, Kind::Meeting);
    QMenuBar* two = menu.AttachMenuBar(&second, Kind::Meeting);
    ASSERT_EQ(one->actions().size(), 6);
    // Both bars hold the same QMenu, not copies, so a mark or title changed once shows in every
    // window.
    EXPECT_EQ(one->actions()[3]->menu(), two->actions()[3]->menu());
    EXPECT_EQ(one->actions()[0]->text(), Text("ProductName"));

    // Before a meeting: the application, window and help menus, the same ones.
    QWidget login;
    QMenuBar* entry = menu.AttachMenuBar(&login, Kind::BeforeMeeting);
    QList<QMenu*> shown;
    for (QAction* action : entry->actions())
        shown.append(action->menu());
    // Compares pointers in order: positions 0, 4 and 5 of the six, with 1 to 3 left out before a
    // meeting.
    EXPECT_EQ(shown, (QList<QMenu*>{menu.menu(0), menu.menu(4), menu.menu(5)}));
}

TEST_F(MainMenuTest, AnEntryWindowsContentStartsBelowItsMenuBar)
{
    // The case without a menu has to run first, because initInstance() in the second pass is not
    // undone.
    struct Case
    {
        const char* name;
        bool withMenu;
    };
    for (const Case c : {Case{"without one", false}, Case{"with the main menu", true}})
    {
        SCOPED_TRACE(c.name);
        // ContentBelowMenuBar is not handed the controller, so this call is what lets it find a
        // menu to attach.
        if (c.withMenu)
            menu.initInstance();
        QWidget window;
        QWidget* content = shell::ContentBelowMenuBar(window, QSize(420, 560));
        // A banner drawn at the content's top, as the login window's is.
        auto* banner = new QLabel(content);
        banner->setGeometry(0, 0, 420, 150);
        window.show();
        EXPECT_EQ(content->size(), QSize(420, 560));
        auto* bar = window.findChild<QMenuBar*>();
        if (!c.withMenu)
        {
            EXPECT_EQ(bar, nullptr);
            EXPECT_EQ(window.size(), QSize(420, 560));
            continue;
        }
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->isVisible());
        // A bar of no height would let the position and size checks below pass without proving
        // anything.
        EXPECT_GT(bar->height(), 0);
        // Nothing of the content lies over the bar, and the window has room for both.
        EXPECT_GE(banner->mapTo(&window, QPoint(0, 0)).y(), bar->geometry().bottom() + 1);
        // The bar's height is added to the window, not taken from the content: a bar of 22 would
        // give 420 by 582.
        EXPECT_EQ(window.size(), QSize(420, 560 + bar->height()));
        EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "the entry window keeps its size";
    }
}

} // namespace
