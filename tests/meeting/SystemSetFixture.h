// The settings window's tests: the meeting window assembled with the real video area and the
// real settings window over the tiles' started data container (local user 501 with camera 0),
// the platform's camera list and the video device with one fake camera (id 0), default devices that change when a test says,
// a string table with a second language, and the sheets and file saves a test looks at.
#pragma once

#include "FrameFixture.h"

#include "TempDir.h"
#include "TempDir.h"
#include "fakes/FakeCamera.h"
#include "meeting/settings/SystemSetWindow.h"
#include "meeting/video/TQViewVideoAreaCtrl.h"
#include "meeting/window/MainFramePanels.h"
#include "platform/audio/ManualDefaultDevices.h"
#include "shell/settings/TQWndSystemSetCtrl.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QTest>

#include <sys/inotify.h>
#include <unistd.h>

namespace systemsettest {

using frametest::kLocal;

// Counts the saves of one file of a folder (each save renames a new file over the old one).
class FileSaves
{
public:
    FileSaves(const std::string& folder, std::string name)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), m_name(std::move(name))
    {
        inotify_add_watch(m_fd, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~FileSaves() { ::close(m_fd); }
    FileSaves(const FileSaves&) = delete;
    FileSaves& operator=(const FileSaves&) = delete;

    // Saves since the last call.
    int Count()
    {
        int saves = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof(buffer))) > 0;)
            for (char* at = buffer; at < buffer + n;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0 && m_name == event->name)
                    ++saves;
                at += sizeof(inotify_event) + event->len;
            }
        return saves;
    }

private:
    int m_fd;
    std::string m_name;
};

class SystemSetTest : public frametest::FrameTest
{
protected:
    static constexpr qint64 kSecondLanguage = 7;

    void SetUp() override
    {
        FrameTest::SetUp();
        TQWndMainFrameCtrl::setPanelFactory([](TQVideoAreaWindow* window) { return MakeMeetingPanels(window); });
        m_cameras.emplace(platform::CameraList{std::make_shared<kes_fakes::FakeCamera>("Cam A")});
        // The device's cameras are known by their list index, as the machine's are.
        UseCameras({{0, L"Cam A"}});
        WriteTables();
        TQCommonString::SetTableFolderForTesting(QString::fromStdString(m_tables.Path().string()));
        TQCommonString::instance().onLanguage(QStringLiteral("en"));
        TQCommonString::instance().resetLanguageDictionary();
        ConfDataContainerAdaptor::getInstance()->setStr_appLanCodeString(QStringLiteral("en"));
        m_languageChanges = platform::ui::NotificationCenter::Default().Observe(
            QStringLiteral("AppLanguageChanged"), nullptr, [this](const platform::ui::Notification&) { ++posts; });
    }
    void TearDown() override
    {
        m_languageChanges.Reset();
        if (TQWndMainFrameCtrl::bExistInstance())
            for (QMessageBox* box : Settings().window()->findChildren<QMessageBox*>())
                box->done(0);
        TQWndSystemSetCtrl::resetAudioListenerForTesting();
        FrameTest::TearDown();
        TQCommonString::SetTableFolderForTesting(QString());
        TQCommonString::instance().onLanguage(QStringLiteral("en"));
        m_cameras.reset();
    }

    // The fake device's cameras, made anew.
    void UseCameras(std::vector<fakes::FakeCamera> cameras)
    {
        container.DestroyComponent();
        components.settings.video.cameras = std::move(cameras);
        Create();
    }
    // The room's widest video and frame rate (the height and bit rate then limit nothing).
    void SetVideoLimits(uint32_t width, uint32_t frameRate = kMaxFrameRate)
    {
        ClientConfig product;
        container.m_pConfConfig->ReadClientConfig(product);
        product.config.dwVideoWidth = width;
        product.config.dwVideoHeight = 1080;
        product.config.dwVideoBitrate = 8000;
        product.config.dwVideoFrameRate = frameRate;
        container.m_pConfConfig->WriteClientConfig(product);
    }
    VideoParam StoredVideo(uint8_t camera = 0)
    {
        VideoParam param;
        container.m_pConfConfig->ReadVideoParam(param, camera);
        return param;
    }
    void StoreVideoSize(int32_t width, int32_t height, uint8_t camera = 0)
    {
        VideoParam param = StoredVideo(camera);
        param.nWidth = width;
        param.nHeigth = height;
        container.m_pConfConfig->WriteVideoParam(param, camera);
    }
    SysParam StoredSystem()
    {
        SysParam param;
        container.m_pConfConfig->ReadSysParam(param);
        return param;
    }

    TQWndSystemSetCtrl& Settings()
    {
        return static_cast<SystemSetWindow*>(TQWndMainFrameCtrl::instance()->wndCtrl_SystemSet())->controller();
    }
    // The meeting entered and its settings command run.
    TQWndSystemSetCtrl& Open()
    {
        TQWndMainFrameCtrl& frame = TQWndMainFrameCtrl::bExistInstance() ? *TQWndMainFrameCtrl::instance() : Enter();
        frame.onSystemSet();
        return Settings();
    }
    // The fakes' calls since the log was last emptied that hold one of the texts, emptying it.
    size_t CallsNaming(std::initializer_list<const char*> parts)
    {
        size_t count = 0;
        for (const std::string& call : components.log.Calls())
            for (const char* part : parts)
                if (call.find(part) != std::string::npos)
                {
                    ++count;
                    break;
                }
        components.log.Clear();
        return count;
    }
    static void Click(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton); }
    // A check box takes clicks on its box and text only, which start at its left edge.
    static void ClickBox(QWidget* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }
    // Chooses the list's item of that tag with the keyboard, as a user does.
    static void Choose(QComboBox* list, qint64 tag)
    {
        const int target = list->findData(tag);
        ASSERT_GE(target, 0);
        list->setFocus();
        while (list->currentIndex() != target)
            QTest::keyClick(list, list->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    }
    static QStringList Items(const QComboBox* list)
    {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << QStringLiteral("%1:%2").arg(list->itemData(i).toLongLong()).arg(list->itemText(i));
        return items;
    }
    // The informative texts of the sheets open on the settings window, oldest first.
    QStringList SheetTexts()
    {
        QStringList texts;
        for (QMessageBox* box : Settings().window()->findChildren<QMessageBox*>())
            if (box->isVisible())
                texts << box->informativeText();
        return texts;
    }
    void CloseSheets()
    {
        for (QMessageBox* box : Settings().window()->findChildren<QMessageBox*>())
            if (box->isVisible())
                box->done(0);
    }
    // The meeting's video area, with the local user's camera 0 on a tile.
    TQViewVideoAreaCtrl& AreaWithLocalVideo()
    {
        TQViewVideoAreaCtrl& area = *TQWndMainFrameCtrl::instance()->viewCtrl_VideoArea()->videoAreaCtrl();
        area.addUserVideo(kLocal, 0);
        return area;
    }

    // The watcher's stand-in; a test of the real watcher drops it before it opens a window.
    std::optional<platform::ManualDefaultDevices> devices{std::in_place};
    int posts = 0;

private:
    // The shipped English table with a second language beside English.
    void WriteTables()
    {
        QFile shipped(QStringLiteral(":/lang/en.lproj/TQCommonString.json"));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        QJsonObject table = QJsonDocument::fromJson(shipped.readAll()).object();
        table.insert(QStringLiteral("LanguageData"),
                     QStringLiteral("Language_English|en|2;Language_Test|xx|%1;").arg(kSecondLanguage));
        table.insert(QStringLiteral("Language_Test"), QStringLiteral("Testish"));
        for (const char* code : {"en", "xx"})
        {
            const QString folder = QString::fromStdString(m_tables.Path().string()) + QLatin1Char('/') +
                                   QLatin1String(code) + QLatin1String(".lproj");
            ASSERT_TRUE(QDir().mkpath(folder));
            QFile file(folder + QLatin1String("/TQCommonString.json"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QJsonDocument(table).toJson());
        }
    }

    kes_test::TempDir m_tables{"systemset-tables"};
    std::optional<kes_fakes::ScopedCameraList> m_cameras;
    platform::ui::Observation m_languageChanges;
};

} // namespace systemsettest
