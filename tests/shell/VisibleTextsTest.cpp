// Every text the menus, the About window and the login window show in English is a text of the
// table, never one of its keys: a walk over their items and widgets.
#include "shell/TQCommonString.h"
#include "shell/login/TQWndLoginCtrl.h"
#include "shell/start/TQMainMenuController.h"

#include "platform/defaults/MemoryUserDefaults.h"
#include "shell/ShellDefaults.h"

#include <QAbstractButton>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

// Gives an empty list when the resource cannot be opened or is not a JSON object; SetUp turns that
// into a failure.
QStringList ShippedKeys()
{
    QFile file(QStringLiteral(":/lang/en.lproj/TQCommonString.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().keys();
}

class VisibleTextsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The program gets a pointer to a member of this fixture, so TearDown has to withdraw it
        // before the member is destroyed.
        shell::SetAppUserDefaults(&defaults);
        TQCommonString::instance().onLanguage(QStringLiteral("en"));
        keys = ShippedKeys();
        // With no keys to compare against, the key check in ExpectText would pass for any text.
        ASSERT_FALSE(keys.isEmpty());
    }
    void TearDown() override { shell::SetAppUserDefaults(nullptr); }

    void ExpectText(const QString& text, const QString& where)
    {
        EXPECT_FALSE(text.isEmpty()) << where.toStdString();
        EXPECT_FALSE(keys.contains(text)) << where.toStdString() << ": " << text.toStdString();
        // A key the table lacks reads as itself but is not in the list of keys, so the check above
        // misses it. These name pieces catch such keys.
        EXPECT_FALSE(text.contains(QLatin1String("mainmenu_")) || text.contains(QLatin1String("Wnd_")))
            << where.toStdString() << ": " << text.toStdString();
    }
    // The window has to be on screen already: a button of a window not yet shown counts as
    // invisible, and its text would go unchecked. Labels are checked either way, apart from empty
    // ones.
    void WalkWidgets(QWidget* window)
    {
        ExpectText(window->windowTitle(), window->objectName() + " title");
        for (QLabel* label : window->findChildren<QLabel*>())
        {
            if (!label->text().isEmpty()) // the version label is the configuration's
                ExpectText(label->text(), QStringLiteral("label"));
        }
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        {
            if (button->isVisible()) // a menu bar keeps a hidden overflow button of its own
                ExpectText(button->text(), QStringLiteral("button"));
        }
    }

    platform::MemoryUserDefaults defaults;
    QStringList keys;
};

TEST_F(VisibleTextsTest, MenusAndWindowsShowTextsNotKeys)
{
    TQMainMenuController menu;
    menu.initInstance();
    menu.SetRoomConfigSource([](const std::shared_ptr<RoomConfigObj>& config) {
        config->dwVideoBrdCount = 64;
        return true;
    });
    menu.languageChanged();
    menu.initSplitScreenMenu();
    for (int position = 0; position < 6; ++position)
    {
        ExpectText(menu.menu(position)->title(), QStringLiteral("menu %1").arg(position));
        for (QAction* item : menu.menu(position)->actions())
        {
            if (item->isVisible())
                ExpectText(item->text(), QStringLiteral("item of menu %1").arg(position));
        }
    }
    // The items are reused from state to state, so their texts are read after each round of
    // updates, before the next state replaces them.
    for (qint64 state : {0, 1, 2})
    {
        menu.updateMainMenuItem(true, state);
        menu.updateSpeakerMenuItem(true, state);
        menu.updateChairMenuItem(true, state);
        menu.updateDesktopShareMenuItem(true, state);
        for (QAction* item : {menu.menuItem_ApplyMain, menu.menuItem_ApplySpeak, menu.menuItem_ApplyChair, menu.menuItem_Share})
            ExpectText(item->text(), QStringLiteral("state item"));
    }
    // Opens the window first, so that the walk finds its buttons visible.
    menu.onAbout();
    WalkWidgets(menu.wndCtrl_About()->window());
    menu.wndCtrl_About()->window()->close();

    // The login window is one shared instance, so it is closed again at the end and does not stay
    // open for later tests.
    TQWndLoginCtrl& login = TQWndLoginCtrl::instance();
    login.initAction();
    login.showTQWindow();
    WalkWidgets(login.window());
    login.window()->close();
}

} // namespace
