// The settings window of a running meeting: the interface language, start at login, the sound
// settings, and the camera with its capture resolution and a live preview. The meeting window
// makes one for its own life, prepares the default camera with it before it is first shown,
// shows it from its settings command, forwards language changes, hands it video parameters that
// another participant set for the local user, and closes it when it goes.
//
// The window keeps no copy of the settings: every value is read from the configuration when it
// is shown and written back when the user saves. The camera list's selection is only the camera
// being tried; the saved one (selectCameraID, kept under "LastCameraIndex") changes on save and
// on a remote setting. While the window is up, the preview and the meeting's own local video
// follow the camera being tried; closing or cancelling brings them back to the saved camera.
//
// Process-wide, the class keeps audio capture and playback on the desktop's default devices: the
// first window loaded starts a watcher of the default sink and source, which lives for the
// process and hands each change to the main thread. Main thread only.
#pragma once

#include "bridge/media/MediaSinkProtocols.h"
#include "bridge/objects/MediaParamObjects.h"
#include "shell/settings/AutostartEntry.h"
#include "shell/settings/SystemSetMeetingLink.h"
#include "uikit/windows/TQWindowController.h"

#include <QString>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class VideoDeviceAdaptor;

class TQWndSystemSetCtrl : public TQWindowController, public IVideoDataSinkAdaptor
{
public:
    // initWithWindowNibName: "TQWndSystemSet"; the window is loaded when first shown.
    TQWndSystemSetCtrl();
    ~TQWndSystemSetCtrl() override;

    // --- Shown by the meeting window ---------------------------------------------------------
    void windowDidLoad() override;
    void onBeforShowWindow() override;
    void onAfterShowWindow() override;
    void languageChanged() override;
    // Runs onCancel when the window is up.
    void destroy();
    // Whether the window is loaded and on screen (a window not yet loaded is not loaded here).
    bool isWindowVisible();

    // --- Camera ------------------------------------------------------------------------------
    // The saved camera becomes the container's default device.
    void initDefaultCarema();
    // Every camera's stored parameters go to the container, in list order.
    void initVideoDeviceParam();
    // Builds the camera and resolution lists once, and only once the window is loaded.
    void initVideo();
    // Video parameters another participant set for the local user (already limited to the
    // offered rows).
    void remoteSystemSet(const std::shared_ptr<VideoParamObj>& param);
    // Number of resolution rows offered; 0 until the list is built.
    qint32 videoResolution() const { return m_videoResolution; }
    qint64 selectCameraID() const { return m_selectCameraID; }
    qint64 getDefaultCameraID();
    void setDefaultCameraID(qint64 cameraID);
    // When the window is up, the saved camera's resolution is shown again.
    void OnSetVideoParam(const std::shared_ptr<VideoParamObj>& param);

    // --- Loading and saving ------------------------------------------------------------------
    void loadConfig();
    void loadVideoConfig();
    void loadCameraConfig(qint64 cameraIndex);
    // False when the system parameters could not be written.
    bool saveSystemSet();
    void initAudio();

    // --- Actions -----------------------------------------------------------------------------
    void onCameraChange(qint64 cameraIndex);
    void onResolutionChange() {}
    void onSoundSet();
    // Save and stay; save and close (the window stays when saving failed).
    void onSure();
    void onOk();
    void onCancel();
    // Always true: the close runs what Cancel runs first.
    bool windowShouldClose();
    // Closes the window without asking windowShouldClose.
    void close();

    // --- Start at login ----------------------------------------------------------------------
    // Writes (enable) or removes the desktop's autostart entry; each failure shows its message
    // on a sheet and answers false.
    bool setBootLauncher(bool enable);
    // Where the entry goes; by default the running binary, $XDG_CONFIG_HOME and the desktop
    // file name of the application (tests put their own in place).
    void setAutostartPlace(std::optional<shell::AutostartPlace> place) { m_autostartPlace = std::move(place); }
    // A warning sheet on this window with the text; the parent is not used.
    void showMsg(const QString& text, QWidget* parentWnd);

    // --- Default devices (process-wide) ------------------------------------------------------
    // Reads the audio parameters, sets both device indexes to 255 (the default device) and
    // applies them.
    static void saveAudioParam();
    // Starts the default-device watcher unless one runs.
    static void addAudioListener();
    // Tests: stops the watcher, so that the next addAudioListener starts one anew.
    static void resetAudioListenerForTesting();
    // What the watcher's change does on the main thread: capture (input) or playback (output)
    // restarts on the default device, then saveAudioParam.
    static void defaultDeviceChanged(bool input);

    // --- The window's video data sink: data is ignored, no sink is offered --------------------
    qint64 onVideoData(quint32, const void*, quint32, bool) { return 0; }
    IVideoDataSink* getVideoDataSink() override { return nullptr; }

    // --- Outlets -----------------------------------------------------------------------------
    QLabel* lab_Normal() const { return m_labNormal; }
    QLabel* lab_Lan() const { return m_labLan; }
    QLabel* lab_Audio() const { return m_labAudio; }
    QLabel* lab_Micro() const { return m_labMicro; }
    QLabel* lab_Volume() const { return m_labVolume; }
    QLabel* lab_Video() const { return m_labVideo; }
    QLabel* lab_Camera() const { return m_labCamera; }
    QLabel* lab_Resolution() const { return m_labResolution; }
    QCheckBox* btn_RunWithSystem() const { return m_btnRunWithSystem; }
    QComboBox* popBtn_Lan() const { return m_popBtnLan; }
    QPushButton* btn_Sound() const { return m_btnSound; }
    QComboBox* popBtn_Micro() const { return m_popBtnMicro; }
    QComboBox* popBtn_Volume() const { return m_popBtnVolume; }
    // The preview tile's view; null without a meeting to make one.
    QWidget* view_Video() const;
    QComboBox* popBtn_Camera() const { return m_popBtnCamera; }
    QComboBox* popBtn_Resolution() const { return m_popBtnResolution; }
    QPushButton* btn_DefaultCamere() const { return m_btnDefaultCamere; }
    QPushButton* btn_Cancel() const { return m_btnCancel; }
    QPushButton* btn_Sure() const { return m_btnSure; }
    QPushButton* btn_Save() const { return m_btnSave; }
    const std::shared_ptr<VideoDeviceAdaptor>& video_dev() const { return m_videoDev; }

protected:
    QWidget* loadWindow() override;

private:
    void initLan();
    // The window's controls with their actions.
    void BuildControls(QWidget* window);
    // The camera of that index becomes the container's device: its id into the device map,
    // then its stored parameters.
    void UseCamera(qint64 cameraIndex);
    // Steps 3 to 5 of closing: the meeting's local video back to the saved camera.
    void RestoreSavedCamera();
    // The video part of a save.
    void SaveVideo();
    bool IsWindowLoaded() const;
    bool CameraControlsShown();

    qint32 m_videoResolution = 0;
    qint64 m_selectCameraID = 0;
    std::shared_ptr<VideoDeviceAdaptor> m_videoDev;
    std::unique_ptr<SystemSetPreviewTile> m_preview;
    std::optional<shell::AutostartPlace> m_autostartPlace;

    QLabel* m_labNormal = nullptr;
    QLabel* m_labLan = nullptr;
    QLabel* m_labAudio = nullptr;
    QLabel* m_labMicro = nullptr;
    QLabel* m_labVolume = nullptr;
    QLabel* m_labVideo = nullptr;
    QLabel* m_labCamera = nullptr;
    QLabel* m_labResolution = nullptr;
    QCheckBox* m_btnRunWithSystem = nullptr;
    QComboBox* m_popBtnLan = nullptr;
    QPushButton* m_btnSound = nullptr;
    QComboBox* m_popBtnMicro = nullptr;
    QComboBox* m_popBtnVolume = nullptr;
    QWidget* m_viewVideoHolder = nullptr;
    QComboBox* m_popBtnCamera = nullptr;
    QComboBox* m_popBtnResolution = nullptr;
    QPushButton* m_btnDefaultCamere = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QPushButton* m_btnSure = nullptr;
    QPushButton* m_btnSave = nullptr;
    bool m_loaded = false;
};
