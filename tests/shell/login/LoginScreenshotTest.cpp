// The login window as it paints itself on the test display, compared with stored pictures: the
// account form, the guest form and the waiting panel; the areas of their texts hold ink, and no
// text or placeholder the window shows is one of the table's keys.
#include "LoginTestEnv.h"

#include "UiTestImages.h"
#include "uikit/buttons/TQ4StateButton.h"
#include "uikit/buttons/TQSwitchButtonItem.h"
#include "uikit/lists/TQComboBox.h"
#include "uikit/text/TQPsdTextEdit.h"
#include "uikit/text/TQTextEdit.h"
#include "uikit/windows/TQLoading.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>

#include <cstdlib>

namespace logintest {
namespace {

QString ImageDir()
{
    return QString::fromLocal8Bit(std::getenv("KES_LOGIN_IMAGES"));
}

QStringList ShippedKeys()
{
    QFile file(QStringLiteral(":/lang/en.lproj/TQCommonString.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().keys();
}

class LoginScreenshotTest : public LoginWindowTest
{
protected:
    void SetUp() override
    {
        LoginWindowTest::SetUp();
        keys = ShippedKeys();
        ASSERT_FALSE(keys.isEmpty());
        ShowWithTestServer();
        // The caret blinks: no field has the focus while grabbing.
        if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus();
    }

    // The widget's own area of the window's picture has ink against its background.
    void ExpectInk(const QImage& shot, QWidget* widget, const char* what)
    {
        if (!widget->isVisible())
            return;
        const QRect area(widget->mapTo(login.window(), QPoint(0, 0)), widget->size());
        const QImage part = shot.copy(area);
        const QColor background = part.pixelColor(1, 1);
        EXPECT_FALSE(uitest::InkBounds(part, background).isEmpty()) << what;
    }
    void ExpectNoKeys(QWidget* window)
    {
        for (QLabel* label : window->findChildren<QLabel*>())
            EXPECT_FALSE(keys.contains(label->text())) << label->text().toStdString();
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
            EXPECT_FALSE(keys.contains(button->text())) << button->text().toStdString();
        for (QLineEdit* field : window->findChildren<QLineEdit*>())
            EXPECT_FALSE(keys.contains(field->placeholderText())) << field->placeholderText().toStdString();
        for (QPushButton* plain : window->findChildren<QPushButton*>())
        {
            // The picture button has no meta-object of its own: findChildren cannot tell it.
            auto* button = dynamic_cast<TQ4StateButton*>(plain);
            if (!button)
                continue;
            EXPECT_FALSE(button->realTitle().isEmpty());
            EXPECT_FALSE(keys.contains(button->realTitle())) << button->realTitle().toStdString();
        }
        EXPECT_FALSE(keys.contains(window->windowTitle()));
    }

    QStringList keys;
};

TEST_F(LoginScreenshotTest, TheAccountAndGuestFormsAndTheWaitingPanelLookAsStored)
{
    login.switch_Btn()->setActive(0);
    QImage shot = uitest::Grab(*login.window());
    EXPECT_TRUE(uitest::MatchesStoredImage(shot, ImageDir(), "LoginAccountForm"));
    for (TQSwitchButtonItem* item : login.switch_Btn()->items())
        ExpectInk(shot, item, "switch item");
    ExpectInk(shot, login.cmb_User(), "user name placeholder");
    ExpectInk(shot, login.edit_Psd(), "password placeholder");
    ExpectInk(shot, login.btn_RememberPsd(), "remember box");
    ExpectInk(shot, login.btn_Login(), "login button");
    ExpectInk(shot, login.btn_NetSet(), "server settings button");
    ExpectNoKeys(login.window());

    login.switch_Btn()->setActive(1);
    shot = uitest::Grab(*login.window());
    EXPECT_TRUE(uitest::MatchesStoredImage(shot, ImageDir(), "LoginGuestForm"));
    ExpectInk(shot, login.edit_RoomID(), "room number placeholder");
    ExpectInk(shot, login.cmb_NickName(), "nickname placeholder");

    login.showLoadingView(true);
    login.load_Load()->stopLoading(); // the indicator turns: its first picture only
    login.load_Load()->setAngle(360);
    shot = uitest::Grab(*login.window());
    EXPECT_TRUE(uitest::MatchesStoredImage(shot, ImageDir(), "LoginWaitingPanel"));
    QLabel* state = login.view_Load()->findChild<QLabel*>(QStringLiteral("lab_LoadState"));
    ASSERT_TRUE(state);
    ExpectInk(shot, state, "waiting text");
    login.showLoadingView(false);
}

// The banner over the form carries the product's name in white, right of its mark, not a bare
// band of colour.
TEST_F(LoginScreenshotTest, TheBannerCarriesTheProductsName)
{
    auto* banner = login.window()->findChild<QLabel*>(QStringLiteral("imgView_Image"));
    ASSERT_TRUE(banner);
    const QImage shot = uitest::Grab(*login.window());
    const QImage part = shot.copy(QRect(banner->mapTo(login.window(), QPoint(0, 0)), banner->size()));
    const QRect white = uitest::ColourBounds(part, Qt::white, 24);
    ASSERT_FALSE(white.isEmpty()) << "nothing white on the banner";
    // The name: wider than the mark, in the banner's right part, about its middle.
    const QRect name = uitest::ColourBounds(part.copy(QRect(part.width() / 4, 0, part.width() - part.width() / 4, part.height())),
                                            Qt::white, 24);
    EXPECT_GT(name.width(), part.width() / 4) << "the name spans the banner";
    EXPECT_LT(std::abs(name.center().y() - part.height() / 2), part.height() / 4);
}

} // namespace
} // namespace logintest
