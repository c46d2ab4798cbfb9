/*
 * Runs the settings window: language, start at login, sound devices, camera and capture size.
 * Loading builds the controls and fills the language and sound lists; the camera lists are filled
 * before the window shows, and the stored settings and the preview follow once it is shown.
 * Choosing a camera acts at once on the preview and the meeting's tiles, while m_selectCameraID
 * keeps the saved one, so that cancelling or closing can go back to it. Saving writes the system
 * parameters and applies the video parameters through the container. One watcher of the default
 * sound devices serves the whole process.
 */
#include "shell/settings/TQWndSystemSetCtrl.h"

#include "bridge/ConfConfigAdaptor.h"
#include "bridge/UserMgrAdaptor.h"
#include "bridge/container/ConfDataContainerAdaptor.h"
#include "bridge/media/AudioDeviceAdaptor.h"
#include "bridge/media/VideoDeviceAdaptor.h"
#include "bridge/objects/ClientConfigObj.h"
#include "bridge/objects/RoomUserInfoObj.h"
#include "bridge/objects/SettingsParamObjects.h"
#include "bridge/objects/VideoChannelMgrAdaptor.h"
#include "platform/audio/DefaultDeviceWatcher.h"
#include "platform/camera/Camera.h"
#include "platform/ui/NotificationCenter.h"
#include "platform/ui/QueuedCall.h"
#include "shell/EntryWindowKit.h"
#include "shell/ShellDefaults.h"
#include "shell/TQCommonString.h"
#include "shell/TQLogAdaptor.h"
#include "shell/settings/CameraResolutionTable.h"
#include "shell/settings/SoundSettingsCommand.h"
#include "uikit/buttons/DefaultButton.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <cstdio>

namespace {

using shell::Place;

constexpr int kWidth = 560;
constexpr int kHeight = 600;
constexpr int kNameCapacity = 256;

// An installed link decides alone: when it gives null, the container's facade is not tried, so
// callers must check the result.
std::shared_ptr<ConfConfigAdaptor> Config()
{
    if (SystemSetMeetingLink* link = systemSetMeetingLink())
        return link->config();
    return ConfDataContainerAdaptor::getInstance()->config();
}

std::shared_ptr<UserMgrAdaptor> Users()
{
    if (SystemSetMeetingLink* link = systemSetMeetingLink())
        return link->userMgr();
    return ConfDataContainerAdaptor::getInstance()->userMgr();
}

ConfDataContainerAdaptor& Container()
{
    return *ConfDataContainerAdaptor::getInstance();
}

// 0 while there is no participant manager.
qint64 LocalUserID()
{
    const std::shared_ptr<UserMgrAdaptor> users = Users();
    return users ? static_cast<qint64>(users->getLocalUserID()) : 0;
}

qint32 ProductType()
{
    SystemSetMeetingLink* link = systemSetMeetingLink();
    return link ? link->productType() : 0;
}

// The tag of the list's selected item; the fallback when nothing is selected.
qint64 SelectedTag(const QComboBox& list, qint64 fallback)
{
    // The index is -1 for an empty list and for a cleared selection, and both give the fallback.
    const int index = list.currentIndex();
    return index >= 0 ? list.itemData(index).toLongLong() : fallback;
}

// A language outside the dictionary gives a null text, by which saveSystemSet knows to leave the
// application's language alone.
QString LanguageCode(qint64 language)
{
    const auto& languages = TQCommonString::instance().languageDictionary();
    const auto entry = languages.find(language);
    return entry == languages.end() ? QString() : entry->value(QStringLiteral("lanCodeString"));
}

// The window: Return saves, Escape cancels, and a close from the desktop runs what the
// controller's windowShouldClose runs.
class SystemSetDialog final : public QDialog
{
public:
    explicit SystemSetDialog(TQWndSystemSetCtrl& owner) : m_owner(owner) {}
    // The controller closes the window itself after its own steps.
    bool quietClose = false;

    // QDialog calls this on Escape. The base's reject is left out because onCancel closes the
    // window itself, through close().
    void reject() override { m_owner.onCancel(); }

protected:
    // QDialog's own close rejects, which here would cancel a second time.
    void closeEvent(QCloseEvent* event) override
    {
        // With quietClose set, windowShouldClose is skipped: a close after onCancel does not
        // restore the camera a second time, and one after a save does not restore it at all.
        if (quietClose || m_owner.windowShouldClose())
            event->accept();
        else
            event->ignore();
    }

private:
    TQWndSystemSetCtrl& m_owner;
};

// The watcher of the default devices, for the process; the context object lives on the main
// thread and receives the watcher's changes there.
struct AudioListener
{
    // Declared before the watcher, so that destruction, which runs in reverse order, ends the
    // watcher while its context still exists.
    std::unique_ptr<QObject> context;
    std::unique_ptr<platform::IDefaultDeviceWatcher> watcher;
};

// Made on first use and kept until the process ends, so the watcher does not depend on one
// controller's life.
AudioListener& Listener()
{
    static AudioListener listener;
    return listener;
}

} // namespace

TQWndSystemSetCtrl::TQWndSystemSetCtrl() = default;

TQWndSystemSetCtrl::~TQWndSystemSetCtrl()
{
    // The preview's view belongs to the window, which the base deletes; the tile goes first.
    m_preview.reset();
}

// ---------------------------------------------------------------------------------------------
// The window

QWidget* TQWndSystemSetCtrl::loadWindow()
{
    auto* window = new SystemSetDialog(*this);
    window->setObjectName(QStringLiteral("TQWndSystemSet"));
    window->setFixedSize(kWidth, kHeight);
    BuildControls(window);
    // Set after BuildControls, so that a true IsWindowLoaded also means that the control pointers
    // are filled in.
    m_loaded = true;
    return window;
}

void TQWndSystemSetCtrl::BuildControls(QWidget* window)
{
    const int left = 30;
    const int field = 170;
    const int fieldWidth = 250;
    m_labNormal = Place<QLabel>(window, "lab_Normal", {left, 20, 300, 22});
    m_btnRunWithSystem = Place<QCheckBox>(window, "btn_RunWithSystem", {field, 50, 340, 22});
    m_labLan = Place<QLabel>(window, "lab_Lan", {left, 84, 130, 24});
    m_popBtnLan = Place<QComboBox>(window, "popBtn_Lan", {field, 82, fieldWidth, 28});

    m_labAudio = Place<QLabel>(window, "lab_Audio", {left, 128, 300, 22});
    m_btnSound = Place<QPushButton>(window, "btn_Sound", {field, 156, fieldWidth, 28});
    m_labMicro = Place<QLabel>(window, "lab_Micro", {left, 194, 130, 24});
    m_popBtnMicro = Place<QComboBox>(window, "popBtn_Micro", {field, 192, fieldWidth, 28});
    m_labVolume = Place<QLabel>(window, "lab_Volume", {left, 230, 130, 24});
    m_popBtnVolume = Place<QComboBox>(window, "popBtn_Volume", {field, 228, fieldWidth, 28});

    m_labVideo = Place<QLabel>(window, "lab_Video", {left, 274, 300, 22});
    m_viewVideoHolder = Place<QWidget>(window, "view_VideoHolder", {field, 302, 240, 180});
    if (SystemSetMeetingLink* link = systemSetMeetingLink())
    {
        // The tile's view lives in the holder, so hiding the holder hides the preview too. Without
        // a link m_preview stays null, which the methods below check before each use.
        m_preview = link->makePreview(m_viewVideoHolder);
        if (m_preview && m_preview->view())
            m_preview->view()->setGeometry(0, 0, 240, 180);
    }
    m_labCamera = Place<QLabel>(window, "lab_Camera", {left, 494, 130, 24});
    // The list gives up 80 of the field width to the button beside it: it ends at 340, and the
    // button runs from 346 to 420, where the full-width fields end.
    m_popBtnCamera = Place<QComboBox>(window, "popBtn_Camera", {field, 492, fieldWidth - 80, 28});
    m_btnDefaultCamere = Place<QPushButton>(window, "btn_DefaultCamere", {field + fieldWidth - 74, 492, 74, 28});
    // Kept by the layout; nothing uses it.
    m_btnDefaultCamere->hide();
    m_labResolution = Place<QLabel>(window, "lab_Resolution", {left, 526, 130, 24});
    m_popBtnResolution = Place<QComboBox>(window, "popBtn_Resolution", {field, 524, fieldWidth - 80, 28});

    m_btnCancel = Place<QPushButton>(window, "btn_Cancel", {kWidth - 330, kHeight - 40, 100, 30});
    m_btnSure = Place<QPushButton>(window, "btn_Sure", {kWidth - 220, kHeight - 40, 100, 30});
    m_btnSave = Place<QPushButton>(window, "btn_Save", {kWidth - 110, kHeight - 40, 100, 30});
    // Push buttons in a dialog are auto-default, and one that has the focus would take Return away
    // from Save.
    for (QPushButton* button : {m_btnCancel, m_btnSure, m_btnSound, m_btnDefaultCamere})
        button->setAutoDefault(false);

    QObject::connect(m_btnCancel, &QPushButton::clicked, this, [this] { onCancel(); });
    QObject::connect(m_btnSure, &QPushButton::clicked, this, [this] { onSure(); });
    QObject::connect(m_btnSave, &QPushButton::clicked, this, [this] { onOk(); });
    QObject::connect(m_btnSound, &QPushButton::clicked, this, [this] { onSoundSet(); });
    // The activated signal comes from the user's choice alone. The setCurrentIndex calls made
    // while loading do not raise it, so filling in the window does not switch cameras by itself.
    QObject::connect(m_popBtnCamera, &QComboBox::activated, this,
                     [this](int index) { onCameraChange(m_popBtnCamera->itemData(index).toLongLong()); });
    QObject::connect(m_popBtnResolution, &QComboBox::activated, this, [this] { onResolutionChange(); });
}

QWidget* TQWndSystemSetCtrl::view_Video() const
{
    return m_preview ? m_preview->view() : nullptr;
}

bool TQWndSystemSetCtrl::IsWindowLoaded() const
{
    return m_loaded;
}

// Needs the controls BuildControls has made. The camera index set here is provisional until
// onAfterShowWindow reads the stored one.
void TQWndSystemSetCtrl::windowDidLoad()
{
    m_selectCameraID = 0;
    m_videoResolution = 0;
    uikit::SetDefaultButton(*window(), *m_btnSave);
    initLan();
    if (m_preview)
    {
        m_preview->setIsModifyRecvFlag(false);
        m_preview->setIsShowFunctionArea(false);
        m_preview->setIsHideUserName(true);
        m_preview->setIsHideVideoInfo(true);
    }
    addAudioListener();
    // The lists show the devices; audio itself follows the desktop's defaults.
    initAudio();
}

void TQWndSystemSetCtrl::initLan()
{
    const QString appCode = Container().str_appLanCodeString();
    const auto& languages = TQCommonString::instance().languageDictionary();
    for (auto entry = languages.begin(); entry != languages.end(); ++entry)
    {
        // A language without a display text cannot be listed and is passed over; loadConfig and
        // saveSystemSet find the others by the dictionary key kept as the item's tag.
        const auto info = entry->find(QStringLiteral("lanInfoString"));
        if (info == entry->end())
            continue;
        m_popBtnLan->addItem(TQCommonString::getCommonStringByKey(*info), entry.key());
        // The item just added is the last one, so its index is the count less one.
        if (entry->value(QStringLiteral("lanCodeString")) == appCode)
            m_popBtnLan->setCurrentIndex(m_popBtnLan->count() - 1);
    }
}

void TQWndSystemSetCtrl::languageChanged()
{
    TQWindowController::languageChanged();
    // Until the window is loaded there are no controls to give texts to.
    if (!IsWindowLoaded())
        return;
    window()->setWindowTitle(CommonText("systemSetWnd_Title"));
    const std::pair<QLabel*, const char*> labels[] = {
        {m_labNormal, "systemSetWnd_lab_Normal"},   {m_labLan, "systemSetWnd_lab_Language"},
        {m_labAudio, "systemSetWnd_lab_Audio"},    {m_labMicro, "systemSetWnd_lab_Micro"},
        {m_labVolume, "systemSetWnd_lab_Volume"},   {m_labVideo, "systemSetWnd_lab_Video"},
        {m_labCamera, "systemSetWnd_lab_Camera"},   {m_labResolution, "systemSetWnd_lab_Resolution"},
    };
    for (const auto& [label, key] : labels)
        label->setText(CommonText(key));
    m_btnRunWithSystem->setText(CommonText("systemSetWnd_btn_RunWithSystem"));
    m_btnSound->setText(CommonText("systemSetWnd_btn_SoundSet"));
    m_btnCancel->setText(CommonText("systemSetWnd_btn_Cancel"));
    m_btnSure->setText(CommonText("systemSetWnd_btn_Sure"));
    m_btnSave->setText(CommonText("systemSetWnd_btn_Save"));
}

bool TQWndSystemSetCtrl::CameraControlsShown()
{
    // Type 2 is a meeting with video disabled. onBeforShowWindow then hides the camera controls,
    // and saveSystemSet leaves out SaveVideo, since the user could choose nothing in them.
    return ProductType() != 2;
}

void TQWndSystemSetCtrl::onBeforShowWindow()
{
    if (!CameraControlsShown())
    {
        for (QWidget* control : std::initializer_list<QWidget*>{m_labVideo, m_viewVideoHolder, m_labCamera,
                                                                m_popBtnCamera, m_labResolution, m_popBtnResolution})
            control->hide();
    }
    initVideo();
}

// Runs after initVideo, whose filled camera list the steps here search.
void TQWndSystemSetCtrl::onAfterShowWindow()
{
    m_selectCameraID = getDefaultCameraID();
    // The stored -1 means no camera; the window starts from the first one instead.
    if (m_selectCameraID == -1)
        m_selectCameraID = 0;
    loadConfig();
    // Called directly, because the selection loadConfig makes raises no activated signal. A saved
    // camera that is no longer listed gives way to index 0 for the preview, while m_selectCameraID
    // keeps the saved index.
    if (m_popBtnCamera->count() > 0)
        onCameraChange(m_popBtnCamera->findData(m_selectCameraID) >= 0 ? m_selectCameraID : 0);
}

// A window that is not on the screen has no unsaved camera choice to undo.
void TQWndSystemSetCtrl::destroy()
{
    if (isWindowVisible())
        onCancel();
}

bool TQWndSystemSetCtrl::isWindowVisible()
{
    // The loaded test comes first, so that window() is not asked about a window that has not been
    // made.
    return IsWindowLoaded() && window()->isVisible();
}

// ---------------------------------------------------------------------------------------------
// Cameras

void TQWndSystemSetCtrl::initVideo()
{
    // The lists belong to the window: before it is loaded there is nothing to build.
    if (!IsWindowLoaded() || m_popBtnCamera->count() > 0 || m_popBtnResolution->count() > 0)
        return;
    // Kept after this call: switching, saving and restoring all need it to turn a list index into
    // a device id.
    m_videoDev = VideoDeviceAdaptor::initWithIndex(0);
    const int count = m_videoDev ? m_videoDev->getCapDevicesCount() : 0;
    // With no camera both lists stay empty, so the test above lets a later call look again.
    if (count <= 0)
        return;
    for (int i = 0; i < count; ++i)
    {
        QString name;
        m_videoDev->getCapDeviceInfo(i, &name, kNameCapacity);
        // The tag is the device's index, the same number that onCameraChange hands to the tiles as
        // the media id.
        m_popBtnCamera->addItem(name, qint64{i});
    }
    auto local = std::make_shared<RoomUserInfoObj>();
    const std::shared_ptr<UserMgrAdaptor> users = Users();
    // Sizes are offered when the platform lists a camera and the local user is known and has
    // video; otherwise the size list is disabled and the preview hidden.
    if (!platform::ListCameras().empty() && users && users->getLocalUser(local) && local->vclMgr->hasVideo())
    {
        auto config = std::make_shared<ClientConfigObj>();
        if (const std::shared_ptr<ConfConfigAdaptor> adaptor = Config())
            adaptor->ReadClientConfig(config);
        // The room's width limits the choice: 640 gives 2 rows, 352*288 and 640*480. The tag of
        // each item is its row in the table, which SaveVideo reads back.
        const int rows = CameraResolutionRowsFor(config->config->dwVideoWidth);
        for (int row = 0; row < rows; ++row)
        {
            m_popBtnResolution->addItem(QLatin1String(kCameraResolutions[row].text), qint64{row});
            ++m_videoResolution;
        }
        return;
    }
    m_popBtnResolution->setEnabled(false);
    m_viewVideoHolder->hide();
}

// Makes the camera kept in the user's defaults the container's default device. It touches no
// control, so it works before the window is loaded.
void TQWndSystemSetCtrl::initDefaultCarema()
{
    m_videoDev = VideoDeviceAdaptor::initWithIndex(0);
    m_selectCameraID = getDefaultCameraID();
    // A stale index gives -1, which the container refuses as no camera of its own.
    Container().modifyDefaultDevice(m_videoDev ? m_videoDev->GetCapDeviceIDByIndex(m_selectCameraID) : -1);
}

void TQWndSystemSetCtrl::initVideoDeviceParam()
{
    if (!m_videoDev)
        return;
    const int count = m_videoDev->getCapDevicesCount();
    for (int i = 0; i < count; ++i)
        Container().setVideoDeviceParam(static_cast<quint8>(m_videoDev->GetCapDeviceIDByIndex(i)));
}

qint64 TQWndSystemSetCtrl::getDefaultCameraID()
{
    return shell::AppUserDefaults().Integer(shell::kLastCameraIndex);
}

// The member and the user default change together, so a later cancel goes back to the camera saved
// last and not to an older one.
void TQWndSystemSetCtrl::setDefaultCameraID(qint64 cameraID)
{
    m_selectCameraID = cameraID;
    shell::AppUserDefaults().SetObject(shell::kLastCameraIndex, int64_t{cameraID});
}

void TQWndSystemSetCtrl::UseCamera(qint64 cameraIndex)
{
    // The container's map takes device ids, so the list index is translated first; without a
    // device object it is given -1.
    Container().modifyDeviceMap(m_videoDev ? m_videoDev->GetCapDeviceIDByIndex(cameraIndex) : -1);
    Container().setVideoDeviceParam(static_cast<quint8>(cameraIndex));
}

// Shows a camera without saving it: m_selectCameraID is left alone, and RestoreSavedCamera relies
// on that to undo the choice. The preview is stopped before the device map changes and started
// last, once it has its new user and media ids.
void TQWndSystemSetCtrl::onCameraChange(qint64 cameraIndex)
{
    loadCameraConfig(cameraIndex);
    if (m_preview)
        m_preview->stopVideo();
    UseCamera(cameraIndex);
    const qint64 localUserID = LocalUserID();
    if (m_preview)
        m_preview->setUserVideo(localUserID, cameraIndex);
    if (SystemSetMeetingLink* link = systemSetMeetingLink())
    {
        // The local user's tiles in the meeting follow at once, so the others of this user's views
        // do not stay on the camera that was just left.
        for (const std::shared_ptr<SystemSetVideoTile>& tile : link->getLocalVideos())
            tile->setUserVideo(localUserID, cameraIndex);
        // A single video over the whole area is switched by a call of its own, besides the tiles.
        if (link->isSingleVideoFullScreen())
            link->updateVideoItem(localUserID, cameraIndex);
    }
    if (m_preview)
        m_preview->startVideo();
}

void TQWndSystemSetCtrl::remoteSystemSet(const std::shared_ptr<VideoParamObj>& param)
{
    if (!param)
        return;
    // Unlike a choice in the list, this one is stored straight away, so a later cancel in the
    // window keeps it.
    setDefaultCameraID(param->nCapDevIndex);
    SystemSetMeetingLink* link = systemSetMeetingLink();
    // Without a link, or without a current local video, there is no tile to switch; the parameters
    // are still applied below.
    if (std::unique_ptr<SystemSetVideoTile> local = link ? link->getLocalVideoItem() : nullptr)
        local->setUserVideo(LocalUserID(), param->nCapDevIndex);
    Container().modifyDeviceMap(m_videoDev ? m_videoDev->GetCapDeviceIDByIndex(param->nCapDevIndex) : -1);
    Container().applyVideoParam(param);
}

// The parameter is not used: a visible window reads the stored configuration again, and a hidden
// one reads it when it is next shown.
void TQWndSystemSetCtrl::OnSetVideoParam(const std::shared_ptr<VideoParamObj>&)
{
    if (isWindowVisible())
        loadVideoConfig();
}

// ---------------------------------------------------------------------------------------------
// Loading and saving

void TQWndSystemSetCtrl::loadConfig()
{
    auto system = std::make_shared<SysParamObj>();
    // Without a configuration the controls show the values of a newly made object.
    if (const std::shared_ptr<ConfConfigAdaptor> config = Config())
        config->ReadSysParam(system);
    int item = m_popBtnLan->findData(qint64{system->wLanguage});
    if (item < 0)
    {
        // The stored language number is not in the list, so the first item whose code is that of
        // the application's present language is taken. If that fails too, the selection stays as
        // it was.
        const QString appCode = Container().str_appLanCodeString();
        for (int i = 0; i < m_popBtnLan->count() && item < 0; ++i)
            if (LanguageCode(m_popBtnLan->itemData(i).toLongLong()) == appCode)
                item = i;
    }
    if (item >= 0)
        m_popBtnLan->setCurrentIndex(item);
    m_btnRunWithSystem->setChecked(system->bAutoRun != 0);
    loadVideoConfig();
}

void TQWndSystemSetCtrl::loadVideoConfig()
{
    if (m_selectCameraID != -1)
    {
        const int item = m_popBtnCamera->findData(m_selectCameraID);
        // A camera that is not listed leaves the list's selection unchanged.
        if (item >= 0)
            m_popBtnCamera->setCurrentIndex(item);
    }
    loadCameraConfig(m_selectCameraID);
}

void TQWndSystemSetCtrl::loadCameraConfig(qint64 cameraIndex)
{
    auto video = std::make_shared<VideoParamObj>();
    if (const std::shared_ptr<ConfConfigAdaptor> config = Config())
        config->ReadVideoParam(video, static_cast<quint8>(cameraIndex));
    // The stored size becomes the largest row that fits inside it: 800 by 600 selects 640*480. A
    // size below 352 by 288 leaves the selection alone, and a row that the room does not offer
    // clears it, because findData then gives -1.
    if (const std::optional<int> row = CameraResolutionRowFor(video->nWidth, video->nHeigth))
        m_popBtnResolution->setCurrentIndex(m_popBtnResolution->findData(qint64{*row}));
}

// Saves in the order language, start at login, video. True means that each write of the system
// parameters succeeded; without a configuration the result is false and the message is shown,
// though the other steps still run.
bool TQWndSystemSetCtrl::saveSystemSet()
{
    const std::shared_ptr<ConfConfigAdaptor> config = Config();
    auto system = std::make_shared<SysParamObj>();
    // Read before anything is changed, so that the write keeps the fields this window does not
    // show.
    if (config)
        config->ReadSysParam(system);
    bool written = config != nullptr;
    const qint64 language = SelectedTag(*m_popBtnLan, 0);
    const QString code = LanguageCode(language);
    // An unchanged language is neither written here nor announced.
    if (!code.isNull() && code != Container().str_appLanCodeString())
    {
        system->wLanguage = static_cast<quint16>(language);
        written = config && config->WriteSysParam(system) && written;
        Container().setStr_appLanCodeString(code);
        // Posted once the container holds the new code, so that a receiver that asks for the
        // language gets the new one.
        platform::ui::NotificationCenter::Default().Post(QStringLiteral("AppLanguageChanged"));
    }
    const bool runAtLogin = m_btnRunWithSystem->isChecked();
    // The desktop entry is touched only when the box differs from the stored flag, and the flag
    // follows only when the entry was really changed.
    if (runAtLogin != (system->bAutoRun != 0) && setBootLauncher(runAtLogin))
        system->bAutoRun = runAtLogin ? 1 : 0;
    // The write stands before the test of written, so it is tried even after the language write
    // has failed, and the result still stays false.
    written = config && config->WriteSysParam(system) && written;
    if (CameraControlsShown())
        SaveVideo();
    if (!written)
        showMsg(CommonText("systempSetWnd_msg_SaveFailed"), window());
    return written;
}

void TQWndSystemSetCtrl::SaveVideo()
{
    auto video = std::make_shared<VideoParamObj>();
    video->nCapDevIndex = static_cast<qint32>(SelectedTag(*m_popBtnCamera, 0));
    video->bDefCamera = 1;
    setDefaultCameraID(video->nCapDevIndex);
    video->bAutoAdjust = 1;
    const int row = static_cast<int>(SelectedTag(*m_popBtnResolution, 0));
    // With nothing selected the tag falls back to 0, so the smallest size is used; a row outside
    // the table does the same.
    const CameraResolutionRow& size = kCameraResolutions[row >= 0 && row < 3 ? row : 0];
    video->nWidth = size.nWidth;
    video->nHeigth = size.nHeigth;
    const std::shared_ptr<ConfConfigAdaptor> config = Config();
    auto client = std::make_shared<ClientConfigObj>();
    if (config)
        config->ReadClientConfig(client);
    video->nFrameRate = static_cast<qint32>(client->config->dwVideoFrameRate);
    // The frame rate comes from the client configuration, not from the window: row 1 at 15 frames
    // gives 15 times 76800, which is 1152000.
    video->nBitrate = CameraResolutionBitrate(row, video->nFrameRate);
    auto stored = std::make_shared<VideoParamObj>();
    // Compared before the new parameters are applied, while the configuration still holds the
    // former size. A missing configuration or a failed read counts as a change.
    const bool same = config && config->ReadVideoParam(stored, static_cast<quint8>(video->nCapDevIndex)) &&
                      stored->nWidth == video->nWidth && stored->nHeigth == video->nHeigth;
    Container().modifyDeviceMap(m_videoDev ? m_videoDev->GetCapDeviceIDByIndex(video->nCapDevIndex) : -1);
    Container().applyVideoParam(video);
    // The preview is restarted to take up a new size; when the size is the same, it runs on
    // without a break.
    if (!same && m_preview)
    {
        m_preview->stopVideo();
        m_preview->startVideo();
    }
}

void TQWndSystemSetCtrl::initAudio()
{
    // Filled once: a list that already has items is not built again, which would double them.
    if (m_popBtnMicro->count() > 0 || m_popBtnVolume->count() > 0)
        return;
    const std::shared_ptr<AudioDeviceAdaptor> audio = AudioDeviceAdaptor::init();
    if (!audio)
        return;
    for (int i = 0, n = audio->getCapDevicesCount(); i < n; ++i)
    {
        QString name;
        audio->getCapDeviceInfo(i, &name, kNameCapacity);
        m_popBtnMicro->addItem(name, qint64{i});
    }
    for (int i = 0, n = audio->getPlayDevicesCount(); i < n; ++i)
    {
        QString name;
        audio->getPlayDeviceInfo(i, &name, kNameCapacity);
        m_popBtnVolume->addItem(name, qint64{i});
    }
}

// ---------------------------------------------------------------------------------------------
// Actions

void TQWndSystemSetCtrl::onSoundSet()
{
    // Without a word the button would seem to do nothing: the person is told which program is
    // missing, and, when both lists are empty, that there is nothing to choose here either.
    if (shell::StartSoundSettings())
        return;
    // Chooses between two messages that both name the program which did not start.
    const bool noDevices = m_popBtnMicro->count() == 0 && m_popBtnVolume->count() == 0;
    showMsg(CommonText(noDevices ? "systempSetWnd_msg_SoundSettingsNotStartedNoDevices"
                                 : "systempSetWnd_msg_SoundSettingsNotStarted")
                .arg(shell::SoundSettingsProgram()),
            window());
}

// Saves and leaves the window open, whatever the outcome.
void TQWndSystemSetCtrl::onSure()
{
    saveSystemSet();
}

void TQWndSystemSetCtrl::onOk()
{
    // After a failed save the window stays, so the user's choices are still there for another try.
    if (saveSystemSet())
        close();
}

// Goes back from a camera tried out in the list to the saved one. The preview lets go of its video
// first; the meeting's tile is then stopped, given the saved camera and started again, in that
// order, with the device map changed in between.
void TQWndSystemSetCtrl::RestoreSavedCamera()
{
    if (m_preview)
        m_preview->removeVideo();
    SystemSetMeetingLink* link = systemSetMeetingLink();
    std::unique_ptr<SystemSetVideoTile> local = link ? link->getLocalVideoItem() : nullptr;
    // The meeting already shows the saved camera, so its video is not interrupted. Without a tile
    // there is nothing to compare, and the device map is set back in any case.
    if (local && local->mediaID() == m_selectCameraID)
        return;
    if (local)
        local->stopVideo();
    UseCamera(m_selectCameraID);
    initVideoDeviceParam();
    if (local)
    {
        local->setUserVideo(LocalUserID(), m_selectCameraID);
        local->startVideo();
    }
}

// Reached through the dialog's closeEvent when the desktop closes the window. It undoes an unsaved
// camera choice like onCancel, but leaves the closing to the event, and it never refuses.
bool TQWndSystemSetCtrl::windowShouldClose()
{
    RestoreSavedCamera();
    return true;
}

void TQWndSystemSetCtrl::onCancel()
{
    // Done before the close, since close() sets quietClose and so the event does not restore the
    // camera.
    RestoreSavedCamera();
    close();
}

void TQWndSystemSetCtrl::close()
{
    // The cast holds because loadWindow makes no other kind of window.
    auto* dialog = static_cast<SystemSetDialog*>(IsWindowLoaded() ? window() : nullptr);
    if (!dialog)
        return;
    dialog->quietClose = true;
    dialog->close();
    // Cleared again, so that if the window is shown once more, a close from the desktop restores
    // the camera as before.
    dialog->quietClose = false;
}

// ---------------------------------------------------------------------------------------------
// Start at login and messages

bool TQWndSystemSetCtrl::setBootLauncher(bool enable)
{
    // A place set on the controller goes before the running application's own.
    const shell::AutostartPlace place = m_autostartPlace ? *m_autostartPlace : shell::CurrentAutostartPlace();
    const shell::AutostartResult result = shell::SetAutostart(enable, place);
    switch (result.error)
    {
    case shell::AutostartError::None:
        TQLogAdaptor::Log(QStringLiteral("setBootLauncher %1: %2").arg(enable).arg(shell::AutostartEntryPath(place)));
        return true;
    case shell::AutostartError::BinaryNotFound:
        showMsg(CommonText("systempSetWnd_msg_LaunchHelperNotFound"), window());
        break;
    case shell::AutostartError::FolderNotCreatable:
        // The one error that carries a number: errno 13, for example, ends the message with
        // "[error code:13]".
        showMsg(QStringLiteral("%1[error code:%2]")
                    .arg(CommonText("systempSetWnd_msg_RegLaunchHelperFail"))
                    .arg(result.code),
                window());
        break;
    case shell::AutostartError::EntryNotChanged:
        showMsg(CommonText("systempSetWnd_msg_SetLaunchHelperFail"), window());
        break;
    case shell::AutostartError::NoAppId:
        showMsg(CommonText("systempSetWnd_msg_LaunchHelperInfoNotFound"), window());
        break;
    }
    // The user has been told the reason by now; saveSystemSet then leaves the stored flag as it
    // was.
    return false;
}

void TQWndSystemSetCtrl::showMsg(const QString& text, QWidget*)
{
    // The second argument is ignored: the sheet goes to this controller's window whatever the
    // caller passes.
    shell::ShowOkSheet(text, window());
}

// ---------------------------------------------------------------------------------------------
// Default devices

void TQWndSystemSetCtrl::saveAudioParam()
{
    const std::shared_ptr<ConfConfigAdaptor> config = Config();
    if (!config)
        return;
    auto audio = std::make_shared<AudioParamObj>();
    // Read first, so that the two device indexes change and the remaining sound parameters are
    // applied as they were stored.
    config->ReadAudioParam(audio);
    audio->nCapDevIndex = 255;
    audio->nPlayDevIndex = 255;
    Container().applyAudioParam(audio);
}

// Uses no member of a controller, because the process-wide watcher can report a change when no
// settings window exists.
void TQWndSystemSetCtrl::defaultDeviceChanged(bool input)
{
    std::fputs(input ? "AOPropertyListenerProc: default input device changed\n"
                     : "AOPropertyListenerProc: default Output device changed\n",
               stderr);
    if (const std::shared_ptr<AudioDeviceAdaptor> audio = AudioDeviceAdaptor::init())
    {
        // The adaptor is told of the change first, and then only the side that changed is started
        // again: capture for an input, playback for an output.
        audio->audioDeviceChanged();
        if (input)
            audio->startCapture(255);
        else
            audio->startPlay(255);
    }
    // Done for either side, and also when there is no audio adaptor.
    saveAudioParam();
}

void TQWndSystemSetCtrl::addAudioListener()
{
    AudioListener& listener = Listener();
    // Each window that loads comes through here, but one watcher is enough for the process.
    if (listener.watcher)
        return;
    listener.context = std::make_unique<QObject>();
    // The context outlives the watcher (which is stopped first), so the watcher's thread never
    // sees it gone.
    QObject* context = listener.context.get();
    listener.watcher = platform::StartDefaultDeviceWatcher([context](platform::SoundSide side) {
        // The adaptor and the container belong to the main thread.
        platform::ui::QueueCall(context, [input = side == platform::SoundSide::Input] { defaultDeviceChanged(input); });
    });
    if (!listener.watcher)
    {
        // With both pointers empty again, the next window that loads makes a new attempt.
        listener.context.reset();
        TQLogAdaptor::Log(QStringLiteral("addAudioListener: no sound server to follow"));
    }
}

void TQWndSystemSetCtrl::resetAudioListenerForTesting()
{
    AudioListener& listener = Listener();
    // The watcher goes first, because its callback still uses the context.
    listener.watcher.reset();
    listener.context.reset();
}
