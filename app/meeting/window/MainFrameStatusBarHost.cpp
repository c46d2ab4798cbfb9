/*
 * Gathers for the status bar what is spread over several sources: the meeting window, the
 * conference data container, the user manager, the audio device, the camera list and the audio
 * settings. Questions that other panels ask too go through an inner MeetingPanelHost; the rest are
 * answered here, with sources fetched at each call. When a source is missing, questions return 0,
 * false or null and setters do nothing, so the bar can be used before the window or a device is
 * there.
 */
#include "meeting/window/MainFrameHosts.h"

#include "bridge/ConfConfigAdaptor.h"
#include "bridge/UserMgrAdaptor.h"
#include "bridge/container/ConfDataContainerAdaptor.h"
#include "bridge/media/AudioDeviceAdaptor.h"
#include "bridge/states/MeetingRoomStateAdaptor.h"
#include "meeting/hosts/MeetingAdaptors.h"
#include "meeting/hosts/MeetingPanelHost.h"
#include "meeting/hosts/StatusBarHost.h"
#include "meeting/participants/TQViewMeetingUserCtrl.h"
#include "meeting/window/TQWndMainFrameCtrl.h"
#include "platform/camera/Camera.h"
#include "shell/TQCommonString.h"

namespace {

// Owns its own panel host, made with it and const, so m_panelHost is used without a null check.
class MainFrameStatusBarHost final : public StatusBarHost
{
public:
    qint64 checkNetState() override
    {
        MeetingRoomStateAdaptor* room = m_panelHost->meetingRoomActionAdaptor();
        // 0 is also the answer when there is no room adaptor, so it does not prove that a network
        // state was read.
        return room ? room->checkNetState() : 0;
    }
    bool getCurrentRoomInfo(const std::shared_ptr<RoomInfoObj>& room) override
    {
        return m_panelHost->getCurrentRoomInfo(room);
    }
    bool getLocalUser(const std::shared_ptr<RoomUserInfoObj>& user) override
    {
        // The local shared_ptr keeps the user manager alive for the length of the call. False
        // covers both a missing manager and a failed lookup.
        const std::shared_ptr<UserMgrAdaptor> users = meeting::MeetingUserMgr();
        return users && users->getLocalUser(user);
    }
    qint32 participantsCount() override
    {
        TQWndMainFrameCtrl* frame = Frame();
        // The window hands out the panel by its interface, but the count is read from the concrete
        // list class. The cast gives null for no panel or one of another class, and the count is
        // then 0.
        auto* list = frame ? dynamic_cast<TQViewMeetingUserCtrl*>(frame->viewCtrl_MeetingUser()) : nullptr;
        return list ? list->participantsCount() : 0;
    }
    MeetingChatPanel* viewCtrl_Chat() override { return m_panelHost->viewCtrl_Chat(); }
    QWidget* window() override { return m_panelHost->window(); }
    std::shared_ptr<RoomWndStateObj> MainframeWndState() override
    {
        TQWndMainFrameCtrl* frame = Frame();
        return frame ? frame->MainframeWndState() : nullptr;
    }
    void meetingRoomWndStateChanged(const std::shared_ptr<RoomWndStateObj>& state) override
    {
        if (TQWndMainFrameCtrl* frame = Frame())
            frame->meetingRoomWndStateChanged(state);
    }
    // Needs no window: the information is read by a static call into the object the caller
    // supplies.
    void readOemInfo(const std::shared_ptr<tagOEMInfoObj>& info) override { TQCommonString::readOemInfo(info); }
    void enableVideoDevices(bool enable) override
    {
        // Goes to the data container rather than the window; without a container the request is
        // dropped.
        if (ConfDataContainerAdaptor* container = ConfDataContainerAdaptor::getInstance())
            container->enableVideoDevices(enable);
    }
    // The cameras are listed anew at each call, so the answer follows devices being plugged in or
    // removed, at the cost of a listing each time.
    bool hasVideoCaptureDevice() override { return !platform::ListCameras().empty(); }

    // A non-null result from init() is what counts as having a device. The four setters below make
    // the same call and test, so a volume or mute change made without a device is lost, not kept
    // for later.
    bool hasAudioDevice() override { return AudioDeviceAdaptor::init() != nullptr; }
    void setCapVolume(int volume) override
    {
        if (auto device = AudioDeviceAdaptor::init())
            device->setCapVolume(volume);
    }
    void setPlayVolume(int volume) override
    {
        if (auto device = AudioDeviceAdaptor::init())
            device->setPlayVolume(volume);
    }
    // Muting is a separate call from the volume, so this host does not touch the volume level when
    // it mutes.
    void setCapMute(bool mute) override
    {
        if (auto device = AudioDeviceAdaptor::init())
            device->setCapMute(mute);
    }
    void setPlayMute(bool mute) override
    {
        if (auto device = AudioDeviceAdaptor::init())
            device->setPlayMute(mute);
    }
    // False means either that there is no configuration or that the read itself failed; the caller
    // should then not rely on `param` having been filled.
    bool ReadAudioParam(const std::shared_ptr<AudioParamObj>& param) override
    {
        const std::shared_ptr<ConfConfigAdaptor> config = meeting::MeetingConfig();
        return config && config->ReadAudioParam(param);
    }
    bool WriteAudioParam(const std::shared_ptr<AudioParamObj>& param) override
    {
        const std::shared_ptr<ConfConfigAdaptor> config = meeting::MeetingConfig();
        // The write's own result is passed on, so true is returned only when the configuration
        // reports success.
        return config && config->WriteAudioParam(param);
    }

private:
    // What the other panels ask of the window too.
    const std::unique_ptr<MeetingPanelHost> m_panelHost = MakeMainFrameHost();

    // The window is made while its panels are: it is looked up at each call, never kept.
    static TQWndMainFrameCtrl* Frame()
    {
        // Only the methods the panel host does not cover come through here; the check keeps
        // instance() from being called without a window.
        return TQWndMainFrameCtrl::bExistInstance() ? TQWndMainFrameCtrl::instance() : nullptr;
    }
};

} // namespace

std::unique_ptr<StatusBarHost> MakeMainFrameStatusBarHost()
{
    return std::make_unique<MainFrameStatusBarHost>();
}
