// The meeting window's tests: the tiles' started data container (local user 501, remote 601),
// the window assembled from the placeholder panels and a video area that notes its calls in the
// same journal, the English string table, user defaults in memory, a main menu, and the exit
// seam observed.
#pragma once

#include "TileFixture.h"

#include "PlaceholderPanels.h"
#include "bridge/container/ConfDataContainerAdaptor.h"
#include "bridge/objects/RoomInfoObj.h"
#include "meeting/window/TQWndMainFrameCtrl.h"
#include "platform/defaults/MemoryUserDefaults.h"
#include "platform/ui/NotificationCenter.h"
#include "platform/ui/ProcessExit.h"
#include "shell/ShellDefaults.h"
#include "shell/TQCommonString.h"
#include "shell/start/ProcessWindows.h"
#include "shell/start/TQMainMenuController.h"

#include <QCoreApplication>
#include <QTimer>

#include <optional>

namespace frametest {

using tiletest::kLocal;
using tiletest::kRemote;

// The video area, noting its calls.
class RecordingVideo final : public MeetingVideoPanel
{
public:
    explicit RecordingVideo(PanelJournal journal) : m_journal(std::move(journal)) {}
    ~RecordingVideo() override { delete m_view; }
    QWidget* view() override
    {
        if (!m_view)
            m_view = placeholder::NamedView(QStringLiteral("Video"));
        return m_view;
    }
    void languageChanged() override { Call("languageChanged"); }
    void destroy() override { Call("destroy"); }
    void OnUserLeave(quint64 id) override { Call("OnUserLeave", id); }
    bool onUserVideoState(quint64 id, quint8 state, quint8 media) override
    {
        Call("onUserVideoState", id, quint64{state}, quint64{media});
        return videoStateAnswer;
    }
    void OnUserUpdateInfo(const MeetingUser& user) override { Call("OnUserUpdateInfo", user); }
    void removeRecvVideoWhenHaveMain() override { Call("removeRecvVideoWhenHaveMain"); }
    void makeUserVideoToFirst(quint64 id, quint8 media) override { Call("makeUserVideoToFirst", id, quint64{media}); }
    DataBlockObjList resetVideoListByList() override
    {
        Call("resetVideoListByList");
        return positions;
    }
    void resetVideoListByList(const DataBlockObjList& list) override
    {
        Call("resetVideoListByList", quint64(list.size()));
    }
    qint64 maxVideoSplitCount() override { return maxSplit; }
    void addUserVideo(quint64 id, quint8 media) override { Call("addUserVideo", id, quint64{media}); }
    void viewDidResize() override { Call("viewDidResize"); }
    qint32 splitType() override { return split; }
    void setWndState(const std::shared_ptr<RoomWndStateObj>& state) override { Call("setWndState", state); }
    bool isSingleVideoFullScreen() override { return false; }
    void resetLocalVideoItem() override { Call("resetLocalVideoItem"); }

    bool videoStateAnswer = true;
    DataBlockObjList positions;
    qint32 split = 4;
    qint64 maxSplit = 64;

private:
    template <class... Args>
    void Call(const char* method, const Args&... args)
    {
        placeholder::Note(m_journal, "Video", method, args...);
    }
    PanelJournal m_journal;
    QPointer<QWidget> m_view;
};

class FrameTest : public tiletest::TileTest
{
protected:
    void SetUp() override
    {
        tiletest::TileTest::SetUp();
        m_entryWindows.emplace();
        shell::SetAppUserDefaults(&defaults);
        TQCommonString::instance().onLanguage(QStringLiteral("en"));
        Menu().initInstance();
        Menu().languageChanged();
        TQWndMainFrameCtrl::setPanelFactory([this](TQVideoAreaWindow*) {
            MeetingPanelSet set = MakePlaceholderPanels(journal, tabs);
            auto recording = std::make_unique<RecordingVideo>(journal);
            video = recording.get();
            set.videoArea = std::move(recording);
            if (adjustPanels)
                adjustPanels(set);
            return set;
        });
        m_exit.emplace([this] { ++exits; });
        m_rightChange = platform::ui::NotificationCenter::Default().Observe(
            QStringLiteral("userRightChangeNotification"), nullptr, [this](const platform::ui::Notification& n) {
                journal->append(QStringLiteral("Notify(%1)").arg(n.userInfo.value(QStringLiteral("object")).toBool()));
            });
    }
    void TearDown() override
    {
        m_rightChange.Reset();
        if (TQWndMainFrameCtrl::bExistInstance())
            TQWndMainFrameCtrl::destroyMainFrame();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_entryWindows.reset();
        TQWndMainFrameCtrl::setPanelFactory({});
        m_exit.reset();
        shell::SetAppUserDefaults(nullptr);
        tiletest::TileTest::TearDown();
    }

    // The product's room configuration before the window starts.
    void Configure(bool video, int32_t mode, int32_t dataActive)
    {
        ClientConfig product;
        container.m_pConfConfig->ReadClientConfig(product);
        product.config.bEnableVideo = video;
        product.nInitWndMode = mode;
        product.nInitWndDataActive = dataActive;
        container.m_pConfConfig->WriteClientConfig(product);
    }
    // The window entered and shown as the start-up room window does it; the journal emptied.
    TQWndMainFrameCtrl& Enter()
    {
        TQWndMainFrameCtrl* frame = TQWndMainFrameCtrl::instance();
        frame->initAction();
        frame->showTQWindow();
        journal->clear();
        return *frame;
    }
    // The journal since the last call, without the window-state applications to the panels.
    QStringList Calls()
    {
        QStringList calls;
        for (const QString& call : *journal)
            if (!call.contains(QLatin1String(".setWndState(")))
                calls.append(call);
        journal->clear();
        return calls;
    }
    QString Text(const char* key) { return TQCommonString::getCommonStringByKey(QLatin1String(key)); }
    std::string Default(const char* key) { return defaults.String(key); }
    // Presses the alert's button once it is up (within the alert's own loop).
    void AnswerAlertWhenShown(TQWndMainFrameCtrl& frame)
    {
        QTimer::singleShot(0, &frame, [&frame] {
            if (frame.wnd_AlertMsg()->isVisible())
                frame.btn_AlertOK()->click();
        });
    }
    static TQMainMenuController& Menu()
    {
        // Registered for the process, as the application's is.
        static TQMainMenuController* menu = new TQMainMenuController;
        return *menu;
    }

    platform::MemoryUserDefaults defaults;
    PanelJournal journal = std::make_shared<QStringList>();
    // The tabs the data area shows, which every adopted state takes over.
    std::shared_ptr<PlaceholderTabs> tabs = std::make_shared<PlaceholderTabs>();
    RecordingVideo* video = nullptr;
    // Changes the panel set of the windows entered later (a panel of the test's own).
    std::function<void(MeetingPanelSet&)> adjustPanels;
    int exits = 0;

private:
    // The entry windows a test makes (the start-up window that a lost room brings back) go with
    // its data container: the next test's are made over its own.
    std::optional<shell::ProcessWindows> m_entryWindows;
    std::optional<platform::ui::ScopedTerminateHandler> m_exit;
    platform::ui::Observation m_rightChange;
};

} // namespace frametest
