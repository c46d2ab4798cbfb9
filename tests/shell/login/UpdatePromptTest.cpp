// The update prompt: where the store and web links are found among the core's addresses, which
// buttons it offers and what each return code opens; the update-information model; the HTTP
// check against the service back end with its sheet pressed; and the login window's prompt,
// whose download ends the application through its seam while "Later" goes on with the login.
#include "LoginTestEnv.h"

#include "shell/GlobalMethods.h"
#include "shell/TQCommonString.h"
#include "shell/update/ClientUpdatePrompt.h"
#include "shell/update/UpdateVersionCheck.h"
#include "shell/update/UpdateVersionModel.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QMessageBox>
#include <QWidget>

namespace logintest {
namespace {

// Feeds ClientUpdatePrompt through each way an offer can arrive: the core's address list, a parsed
// service answer, the HTTP check and the login window's notify interfaces. The table tests build a
// fresh prompt per row, hand it one offer, then compare the alert and what onUpdateReturnCode
// gives for 1000, 1001 and so on, one code per button from the first. The last two tests press
// buttons on open sheets and read the outcome from recorded callbacks, so they clear those records
// between offers.
const QString kStore = QStringLiteral("https://apps.example/app/kestrune");
const QString kWeb = QStringLiteral("https://download.example/kestrune.tar.gz");

// Keeps the order of the keys, so comparing the result with an alert's buttons also checks their
// order and number. No keys give an empty list, which is how the rows without buttons are written.
QStringList Titles(const QStringList& keys)
{
    QStringList titles;
    for (const QString& key : keys)
        titles.push_back(Text(key.toUtf8().constData()));
    return titles;
}

TEST(ClientUpdatePromptTest, TheCoreAnswersAddressesFindTheirLinksButtonsAndCodes)
{
    TQCommonString::instance().onLanguage(QStringLiteral("en"));
    const QString store = "updateMsg_DownloadFromAppStore";
    const QString web = "updateMsg_DownloadClientFromWeb";
    const QString later = "updateMsg_UpdateLater";
    struct Case
    {
        const char* name;
        bool force;
        QStringList urls;
        // Position of the link in urls, or -1 when the list holds none.
        qint64 storeIndex;
        qint64 webIndex;
        // Message keys, not texts. Their order is the button order and so also decides which code
        // belongs to which link.
        QStringList buttons;
        QStringList opens; // per return code from 1000; null: go on
    };
    // The button order does not follow the address order: in "web, store" the store is urls[1] and
    // the web link urls[0], yet the store button comes first, so 1000 opens urls[1] and 1001 opens
    // urls[0]. A forced update loses the "later" button. Rows may list more codes than buttons, as
    // "store alone" does with 1002: a code past the last button opens nothing.
    const Case cases[] = {
        {"store, web", false, {kStore, kWeb}, 0, 1, {store, web, later}, {kStore, kWeb, QString()}},
        {"web, store", false, {kWeb, kStore}, 1, 0, {store, web, later}, {kStore, kWeb, QString()}},
        {"store alone", false, {kStore}, 0, -1, {store, later}, {kStore, QString(), QString()}},
        {"forced store alone", true, {kStore}, 0, -1, {store}, {kStore, QString()}},
        {"forced web, store", true, {kWeb, kStore}, 1, 0, {store, web}, {kStore, kWeb, QString()}},
        {"web alone", false, {kWeb}, -1, 0, {web, later}, {kWeb, QString()}},
        // Only http and https: any other address counts as absent.
        {"forced file address", true, {"file:///tmp/update.sh"}, -1, -1, {}, {QString()}},
        {"store, then a file", false, {kStore, "file:///tmp/update.sh"}, 0, -1, {store, later}, {kStore, QString()}},
        {"forced, none", true, {}, -1, -1, {}, {QString()}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClientUpdatePrompt prompt(TestStore());
        prompt.OnNeedUpdate(c.force, "9.1", c.urls);
        EXPECT_EQ(prompt.lsDownloadUrl(), c.urls);
        EXPECT_EQ(prompt.isMustUpdate(), c.force);
        EXPECT_EQ(prompt.appStoreLinkIndex(), c.storeIndex);
        EXPECT_EQ(prompt.webLinkIndex(), c.webIndex);
        const platform::ui::Alert alert = prompt.alert();
        EXPECT_EQ(alert.buttons, Titles(c.buttons));
        EXPECT_EQ(alert.messageText, Text("versionUpdate"));
        // The text takes the version and a description. The core sends no description, so the
        // second argument is empty here, while the service's answer fills it with the model's
        // desc.
        EXPECT_EQ(alert.informativeText,
                  Text(c.force ? "updateMsg_MustUpdateClient" : "updateMsg_CanUpdateClient").arg("9.1", ""));
        EXPECT_EQ(alert.style, platform::ui::AlertStyle::Warning);
        for (int i = 0; i < c.opens.size(); ++i)
            EXPECT_EQ(prompt.onUpdateReturnCode(1000 + i), c.opens[i]) << "code " << 1000 + i;
    }

    // Without a store prefix (Linux) no address is the store's.
    ClientUpdatePrompt plain(ClientUpdatePrompt::Store{});
    // The same list that gave store 0 and web 1 above now gives -1 and 0: the store page counts as
    // an ordinary web address, and being the first one it is what 1000 opens.
    plain.OnNeedUpdate(false, "9.1", {kStore, kWeb});
    EXPECT_EQ(plain.appStoreLinkIndex(), -1);
    EXPECT_EQ(plain.webLinkIndex(), 0);
    EXPECT_EQ(plain.onUpdateReturnCode(1000), kStore);
}

TEST(UpdateVersionModelTest, MembersAreReadByKeyAndMissingOnesStayEmpty)
{
    // The members are read loosely: the text "0" becomes the number 0, and the number 1 becomes
    // true. The version arrives under the key "newVersion".
    const UpdateVersionModel full(QJsonDocument::fromJson(R"({"flag": "0", "hasNewVersion": true,
        "optionalUpdate": 1, "msg": "ok", "newVersion": "9.1", "title": "New", "desc": "Faster",
        "updateUrl": "https://download.example/k"})").object());
    EXPECT_EQ(full.flag, 0);
    EXPECT_TRUE(full.hasNewVersion);
    EXPECT_TRUE(full.optionalUpdate);
    EXPECT_EQ(full.msg, "ok");
    EXPECT_EQ(full.version, "9.1");
    EXPECT_EQ(full.title, "New");
    EXPECT_EQ(full.desc, "Faster");
    EXPECT_EQ(full.updateUrl, "https://download.example/k");

    // flag also comes as a plain number. A title that is a number is not turned into text but left
    // empty, like a key that is absent.
    const UpdateVersionModel empty(QJsonDocument::fromJson(R"({"flag": 3, "title": 7})").object());
    EXPECT_EQ(empty.flag, 3);
    EXPECT_FALSE(empty.hasNewVersion);
    EXPECT_FALSE(empty.optionalUpdate);
    EXPECT_TRUE(empty.title.isEmpty());
    EXPECT_TRUE(empty.updateUrl.isEmpty());
}

TEST(ClientUpdatePromptTest, TheServiceAnswerOffersTheButtonsOfItsEdition)
{
    TQCommonString::instance().onLanguage(QStringLiteral("en"));
    const QString page = QStringLiteral("https://apps.example/app/kestrune"); // the store page less its ";"
    const QString url10 = QStringLiteral("http://a.b");
    const QString url11 = QStringLiteral("http://a.bc");
    struct Case
    {
        const char* name;
        qint32 flag;
        bool hasNew;
        bool optional;
        QString updateUrl;
        // Handed to OnUpdateVersion as its second argument; it decides whether the store page is
        // offered at all.
        bool standard;
        // The expected result of OnUpdateVersion: false means there is nothing to show and the
        // remaining fields of the row are not used.
        bool prompts;
        QStringList buttons;
        QStringList opens;
    };
    const QString store = "updateMsg_DownloadFromAppStore";
    const QString web = "updateMsg_DownloadClientFromWeb";
    const QString later = "updateMsg_UpdateLater";
    // A set flag or a missing new version ends the offer before any address is looked at. In the
    // third row the trailing ";" is cut, so 1000 opens url11 without it. The last row still
    // prompts, but its file address yields no button and 1000 opens nothing.
    const Case cases[] = {
        {"flag set", 1, true, true, url11, false, false, {}, {}},
        {"no new version", 0, false, true, url11, false, false, {}, {}},
        {"other edition", 0, true, true, url11 + ";", false, true, {web, later}, {url11, QString()}},
        {"standard, 10 characters", 0, true, true, url10, true, true, {store, later}, {page, QString()}},
        {"standard, 11 characters", 0, true, false, url11, true, true, {store, web}, {page, url11}},
        {"other edition, file address", 0, true, false, "file:///tmp/u.sh", false, true, {}, {QString()}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UpdateVersionModel model;
        model.flag = c.flag;
        model.hasNewVersion = c.hasNew;
        model.optionalUpdate = c.optional;
        model.updateUrl = c.updateUrl;
        model.title = "Kestrune 9.1";
        model.version = "9.1";
        model.desc = "Faster";
        ClientUpdatePrompt prompt(TestStore());
        // A wrong answer stops the whole test here, because the checks below need the alert of a
        // prompt that was really offered.
        ASSERT_EQ(prompt.OnUpdateVersion(model, c.standard), c.prompts);
        if (!c.prompts)
            continue;
        const platform::ui::Alert alert = prompt.alert();
        EXPECT_EQ(alert.buttons, Titles(c.buttons));
        // The headline is the model's title, where an offer from the core uses the fixed
        // "versionUpdate" text.
        EXPECT_EQ(alert.messageText, "Kestrune 9.1");
        EXPECT_EQ(alert.informativeText,
                  Text(c.optional ? "updateMsg_CanUpdateClient" : "updateMsg_MustUpdateClient").arg("9.1", "Faster"));
        for (int i = 0; i < c.opens.size(); ++i)
            EXPECT_EQ(prompt.onUpdateReturnCode(1000 + i), c.opens[i]) << "code " << 1000 + i;
    }
}

// The front manager's answers the HTTP check reads.
class FakeFrontManager final : public ILoginFrontManager
{
public:
    bool isPublicLoginType() override { return isPublic; }
    // An address that was not set reads as an empty string instead of failing. The first check of
    // the test below depends on this to find no service.
    QString serverAddressByUrlKey(const QString& key) override { return addresses.value(key); }
    QString configUrl() override { return config; }

    bool isPublic = true;
    QMap<QString, QString> addresses;
    QString config;
};

TEST_F(LoginFlowTest, TheHttpCheckAsksTheServiceOfItsLoginTypeAndPromptsForANewVersion)
{
    // Serves as the host's window and is where OpenSheets looks for the prompt.
    QWidget window;
    window.resize(400, 300);
    window.show();
    // Collects the host's callbacks in the order they come, so one comparison shows both which
    // were called and in what sequence.
    QStringList heard;
    UpdateVersionCheck::Host host;
    host.window = &window;
    host.enterMeetingRoom = [&] { heard.push_back("enterMeetingRoom"); };
    host.exitStartMeeting = [&] { heard.push_back("exitStartMeeting"); };
    host.openUrl = [&](const QString& url) {
        heard.push_back("open " + url);
        return true;
    };
    FakeFrontManager front;

    // No service address: straight into the meeting, nothing asked.
    UpdateVersionCheck(front, host, {}, TestStore()).updateVersionWithCompanyID(42, "kestrune-desktop");
    // Read directly after the call with no event processing in between, so the check must have
    // reached its outcome by the time it returns.
    EXPECT_EQ(heard, QStringList{"enterMeetingRoom"});
    EXPECT_EQ(backEnd.Requests().size(), 0);

    // A private cloud: the address under the configuration server, pure JSON.
    heard.clear();
    front.isPublic = false;
    front.config = backEnd.Base();
    // Only a path: for the private type it is appended to the configuration server's address. The
    // public type's entry further down holds a complete address instead.
    front.addresses["PRIVATE_CONFIG_CHECKUPDATE"] = "/update";
    backEnd.Script("/update", R"({"flag": 0, "hasNewVersion": false})");
    UpdateVersionCheck(front, host, {}, TestStore()).updateVersionWithCompanyID(42, "kestrune-desktop");
    EXPECT_EQ(heard, QStringList{"enterMeetingRoom"});
    ASSERT_EQ(backEnd.Requests().size(), 1);
    const QJsonObject request = backEnd.Requests()[0].toObject();
    EXPECT_EQ(request["path"].toString(), "/update");
    // The recorded request keeps its body as text, so it has to be parsed a second time.
    const QJsonObject body = QJsonDocument::fromJson(request["body"].toString().toUtf8()).object();
    EXPECT_EQ(body["productid"].toString(), "kestrune-desktop");

    // A public cloud with a forced update: the sheet, and a download leaves the start-up.
    heard.clear();
    front.isPublic = true;
    front.addresses["ANALYSIS_CHECK_UPDATE"] = backEnd.Base() + "/update";
    backEnd.Script("/update", R"({"flag": 0, "hasNewVersion": true, "optionalUpdate": false, "newVersion": "9.1",
        "title": "Kestrune 9.1", "desc": "Faster", "updateUrl": "https://download.example/k"})");
    // The check is a temporary that is gone at the end of this statement, while its sheet stays
    // open and is pressed afterwards. The button handling must therefore not depend on the check
    // object still being alive.
    UpdateVersionCheck(front, host, {}, TestStore()).updateVersionWithCompanyID(42, "kestrune-desktop");
    std::vector<QMessageBox*> sheets = OpenSheets(&window);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0]->text(), "Kestrune 9.1");
    // Until a button is pressed the start-up neither goes on nor ends.
    EXPECT_TRUE(heard.isEmpty());
    for (QAbstractButton* button : sheets[0]->buttons())
    {
        // The button is picked by the code stored on it, not by its title or place in the list. A
        // button without the property reads as 0 and is passed over.
        if (button->property("kesAlertCode").toInt() == 1000)
            button->click();
    }
    // Delivers events the click has posted before the record is compared.
    QCoreApplication::processEvents();
    // The configuration's edition 1 is the standard one: its first button is the store's page.
    ASSERT_TRUE(GlobalMethods::isKestruneStand());
    // The page is opened before the start-up is left, and "enterMeetingRoom" must not appear.
    EXPECT_EQ(heard, (QStringList{"open https://apps.example/app/kestrune", "exitStartMeeting"}));
}

TEST_F(LoginWindowTest, TheLoginWindowsPromptEndsTheApplicationOnADownloadAndGoesOnLater)
{
    ShowWithTestServer();
    login.showLoadingView(true);
    // The 0 makes the update optional, so the buttons are store, web and later, with the codes
    // 1000, 1001 and 1002.
    login.clientUpdateAction()->notify()->OnNeedUpdate(0, "9.1.0.0", {kStore.toStdString(), kWeb.toStdString()});
    ASSERT_FALSE(SheetText().isEmpty());
    ASSERT_TRUE(PressSheetButton(1001));
    EXPECT_EQ(opened, std::vector<QString>{kWeb}); // opened as it stands
    EXPECT_EQ(terminated, 1);
    EXPECT_FALSE(login.window()->isVisible());

    // A forced update whose only address is no web address goes on with the login.
    opened.clear();
    // The download above hid the window and raised the counter, so both are put back before the
    // next offer.
    terminated = 0;
    ShowWithTestServer();
    login.clientUpdateAction()->notify()->OnNeedUpdate(1, "9.1.0.0", {"file:///tmp/update.sh"});
    // The prompt names no button for a file address, yet the sheet has one that answers 1000. Its
    // code leads to no link, so nothing is opened and the application keeps running.
    ASSERT_TRUE(PressSheetButton(1000));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(terminated, 0);
    EXPECT_TRUE(login.window()->isVisible());

    // The login state's own offer, which the core never sends, gets the same prompt.
    EXPECT_TRUE(login.loginServerAction()->notify()->OnNeedUpdate(true, "9.1.0.0", {kStore.toStdString()}));
    ASSERT_TRUE(PressSheetButton(1000));
    // The forced case left both records untouched, so exactly one address and one termination
    // belong to this offer.
    EXPECT_EQ(opened, std::vector<QString>{kStore});
    EXPECT_EQ(terminated, 1);
}

} // namespace
} // namespace logintest
