// The data area's and its tab bar's tests: the tiles' started data container (local user 501,
// remote 601, the fake audio device and media processor), a meeting window stand-in that notes
// what the area asks of it and adopts the states handed to it, and a clock the test steps.
#pragma once

#include "TileFixture.h"

#include "bridge/UserMgrAdaptor.h"
#include "bridge/objects/RoomUserInfoObj.h"
#include "bridge/objects/RoomWndStateObj.h"
#include "meeting/hosts/MeetingAdaptors.h"
#include "meeting/hosts/MeetingDataHost.h"

#include <QStringList>

#include <memory>

namespace datatest {

using tiletest::kLocal;
using tiletest::kRemote;

// What the window stand-in holds and heard; shared by the test and the host the panel owns.
struct HostState
{
    QStringList calls;
    std::shared_ptr<RoomWndStateObj> wndState = std::make_shared<RoomWndStateObj>();
};

class TestDataHost final : public MeetingDataHost
{
public:
    // The participants are the participant manager's, as the test's container has them.
    explicit TestDataHost(std::shared_ptr<HostState> state) : m_state(std::move(state)) {}
    std::shared_ptr<RoomWndStateObj> MainframeWndState() override { return m_state->wndState; }
    void onWndStateChanged(const std::shared_ptr<RoomWndStateObj>& state) override
    {
        m_state->calls << QStringLiteral("onWndStateChanged");
        if (state != m_state->wndState)
            m_state->wndState->copy(state);
    }
    void meetingRoomWndStateChanged(const std::shared_ptr<RoomWndStateObj>& state) override
    {
        m_state->calls << QStringLiteral("meetingRoomWndStateChanged(%1)").arg(FullIds(*state));
        m_state->wndState->copy(state);
    }
    void stopVncHost(quint64 userID, bool isVirtual) override
    {
        m_state->calls << QStringLiteral("stopVncHost(%1,%2)").arg(userID).arg(isVirtual);
    }
    void sheetMsg(const QString& msg) override { m_state->calls << QStringLiteral("sheetMsg(%1)").arg(msg); }
    QWidget* window() override { return nullptr; }

    static QString FullIds(const RoomWndStateObj& state)
    {
        QStringList ids;
        for (quint8 id : state.fullArea->idSet)
            ids << QString::number(id);
        return ids.join(QLatin1Char(' '));
    }

private:
    std::shared_ptr<HostState> m_state;
};

class DataHostTest : public tiletest::TileTest
{
protected:
    std::unique_ptr<MeetingDataHost> MakeHost() { return std::make_unique<TestDataHost>(host); }
    // The participant's terminal type and desktop-share fields.
    void SetRemote(qint32 terminalType, quint8 vncState, quint8 vncAudioID = 0)
    {
        RoomUserInfo info;
        ASSERT_TRUE(container.m_userManager.GetUser(kRemote, info));
        info.TerminalType = terminalType;
        info.bVNCState = vncState;
        info.bVNCAudioID = vncAudioID;
        ASSERT_TRUE(container.m_userManager.ModifyUser(kRemote, info));
    }
    QStringList HostCalls() { return std::exchange(host->calls, {}); }

    std::shared_ptr<HostState> host = std::make_shared<HostState>();
};

} // namespace datatest
