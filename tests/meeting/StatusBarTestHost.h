// The meeting window and the data container as the status bar sees them, for its tests: the
// room, the local user, the network state and the audio settings the test sets, and a note of
// what the bar asks of them.
#pragma once

#include "PlaceholderPanels.h"
#include "bridge/objects/ChannelObjects.h"
#include "bridge/objects/MediaParamObjects.h"
#include "bridge/objects/RoomInfoObj.h"
#include "bridge/objects/RoomUserInfoObj.h"
#include "bridge/objects/RoomWndStateObj.h"
#include "bridge/objects/VideoChannelMgrAdaptor.h"
#include "bridge/objects/tagOEMInfoObj.h"
#include "meeting/hosts/StatusBarHost.h"
#include "meetingcore/records/VideoChannelManager.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace statusbartest {

// Stands in for the meeting around the status bar. The values live in a struct apart from the
// host, because the bar owns the host while the test still has to change the values and read the
// results. The host looks them up at each call, so a change takes effect the next time the bar
// asks. Commands from the bar are noted as text in one list, in the order they came, and audio
// levels are copied to and from a stored object.
struct StatusBarHostState
{
    qint64 netState = 3;
    // This count and the participants below differ on purpose of telling them apart: 5 on the bar
    // comes from the room plus one, 7 from the participants.
    quint64 roomUsers = 4;
    qint32 participants = 7;
    quint8 userRight = 2;
    int videoChannels = 1;
    // The flag on the local user's audio channel; hasAudioDevice below is the separate answer
    // about the device.
    bool hasAudio = true;
    bool hasCamera = true;
    bool hasAudioDevice = true;
    QString roomName = QStringLiteral("Design review");
    QString hotLine = QStringLiteral("+1 555 0100");
    QString serviceLink;
    std::shared_ptr<RoomWndStateObj> wndState = std::make_shared<RoomWndStateObj>();
    QStringList calls;
    std::shared_ptr<AudioParamObj> stored = std::make_shared<AudioParamObj>();
    std::shared_ptr<QStringList> journal = std::make_shared<QStringList>();
    // Built from the journal, so it must stay declared after it.
    MeetingPanelSet placeholders = MakePlaceholderPanels(journal);
    QWidget* window = nullptr; // the meeting window, when a test has one
};

class StatusBarTestHost final : public StatusBarHost
{
public:
    // Only a reference is kept, so the state must outlive the host and the bar that owns it.
    explicit StatusBarTestHost(StatusBarHostState& state) : m_s(state) {}

    qint64 checkNetState() override { return m_s.netState; }
    bool getCurrentRoomInfo(const std::shared_ptr<RoomInfoObj>& room) override
    {
        room->strRoomName = m_s.roomName;
        room->dwRoomID = 4711;
        room->dwCurUserCount = m_s.roomUsers;
        return true;
    }
    bool getLocalUser(const std::shared_ptr<RoomUserInfoObj>& user) override
    {
        user->dwUserID = 501;
        user->bUserRight = m_s.userRight;
        user->audioChannel->bHasAudio = m_s.hasAudio ? 1 : 0;
        // An empty manager goes in first, then channels with ids counted from 0. With
        // videoChannels at 0 the user has a manager but no channel.
        user->vclMgr->setVideoChannelManager(std::make_unique<CVideoChannelManager>());
        for (int i = 0; i < m_s.videoChannels; ++i)
        {
            auto channel = std::make_shared<VideoChannelObj>();
            channel->bID = static_cast<quint8>(i);
            user->vclMgr->addChannel(channel);
        }
        return true;
    }
    qint32 participantsCount() override { return m_s.participants; }
    MeetingChatPanel* viewCtrl_Chat() override { return m_s.placeholders.chat.get(); }
    QWidget* window() override { return m_s.window; }
    // Hands out the shared object itself, so a change the bar made to it would show in the test's
    // state too.
    std::shared_ptr<RoomWndStateObj> MainframeWndState() override { return m_s.wndState; }
    void meetingRoomWndStateChanged(const std::shared_ptr<RoomWndStateObj>& state) override
    {
        // Written as text at once, so later changes to the shared state cannot alter the note.
        m_s.calls << QStringLiteral("wndState(fullStyle=%1,ids=%2)")
                         .arg(state->fullArea->style)
                         .arg(state->fullArea->idSet.size());
        // Kept as the current state, so the bar gets its own change back the next time it asks.
        m_s.wndState = state;
    }
    void readOemInfo(const std::shared_ptr<tagOEMInfoObj>& info) override
    {
        info->sHotLine = m_s.hotLine;
        info->sServiceLink = m_s.serviceLink;
    }
    void enableVideoDevices(bool enable) override { m_s.calls << QStringLiteral("enableVideo(%1)").arg(enable ? "true" : "false"); }
    bool hasVideoCaptureDevice() override { return m_s.hasCamera; }
    bool hasAudioDevice() override { return m_s.hasAudioDevice; }
    // The volume and mute setters only note the call. Through this host the stored levels change
    // in WriteAudioParam alone, which lets a test tell a command to the device from a saved
    // setting.
    void setCapVolume(int volume) override { m_s.calls << QStringLiteral("capVolume(%1)").arg(volume); }
    void setPlayVolume(int volume) override { m_s.calls << QStringLiteral("playVolume(%1)").arg(volume); }
    void setCapMute(bool mute) override { m_s.calls << QStringLiteral("capMute(%1)").arg(mute ? "true" : "false"); }
    void setPlayMute(bool mute) override { m_s.calls << QStringLiteral("playMute(%1)").arg(mute ? "true" : "false"); }
    bool ReadAudioParam(const std::shared_ptr<AudioParamObj>& param) override
    {
        // Only the two levels are copied; other fields of the caller's object stay as they were.
        param->nCapVolume = m_s.stored->nCapVolume;
        param->nPlayVolume = m_s.stored->nPlayVolume;
        return true;
    }
    bool WriteAudioParam(const std::shared_ptr<AudioParamObj>& param) override
    {
        m_s.stored->nCapVolume = param->nCapVolume;
        m_s.stored->nPlayVolume = param->nPlayVolume;
        return true;
    }

private:
    StatusBarHostState& m_s;
};

} // namespace statusbartest
