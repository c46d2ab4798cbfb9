#include "shell/links/LaunchLinkLogin.h"

#include "bridge/container/ConfDataContainerAdaptor.h"
#include "platform/ui/Alert.h"
#include "shell/ShellDefaults.h"
#include "shell/TQCommonString.h"
#include "shell/links/UrlLaunchParams.h"
#include "shell/login/TQWndLoginCtrl.h"
#include "shell/rooms/MeetingWindowLink.h"
#include "shell/rooms/TQWndSelectRoomCtrl.h"
#include "shell/rooms/TQWndStartupRoomCtrl.h"

#include <QScopeGuard>

namespace shell {

namespace {

constexpr int kMeetingStep = 4;

QString CommonText(const char* key)
{
    return TQCommonString::getCommonStringByKey(QLatin1String(key));
}

// The server as the link names it: its address, with the port when the link gives one.
QString LinkServer(const UrlLoginParam& record)
{
    if (record.serverAddress.isEmpty())
        return QString();
    return record.port != 0 ? QStringLiteral("%1:%2").arg(record.serverAddress).arg(record.port) : record.serverAddress;
}

} // namespace

bool LaunchLinkLogin::AskToLeaveMeeting(const QString& server, const QString& room)
{
    const QString unnamed = CommonText("LaunchLink_Leave_Unnamed");
    platform::ui::Alert alert;
    alert.messageText = CommonText("LaunchLink_Leave_Title");
    alert.informativeText = CommonText("LaunchLink_Leave_Info")
                                .arg(room.isEmpty() ? unnamed : room, server.isEmpty() ? unnamed : server);
    // Leaving comes first, as the box's default; "Stay" is the box's escape, so that a person
    // who dismisses the question a link raised keeps the meeting.
    alert.buttons = {CommonText("LaunchLink_Leave_Go"), CommonText("LaunchLink_Leave_Stay")};
    return platform::ui::RunModal(alert) == platform::ui::Alert::kFirstButtonReturn;
}

void LeaveCurrentAppStep()
{
    switch (ConfDataContainerAdaptor::getInstance()->getAppStep())
    {
    case 1:
        TQWndLoginCtrl::instance().quitLogin();
        break;
    case 2:
        TQWndSelectRoomCtrl::instance().quitSelectRoom();
        break;
    case 3:
        TQWndStartupRoomCtrl::instance().quitStartup();
        break;
    case 4:
        if (MeetingWindowLink* link = meetingWindowLink())
        {
            link->quitMeetingRoom();
            link->destroyMainFrame();
        }
        break;
    default:
        break;
    }
}

bool LaunchLinkLogin::receive(const QString& url, const QStringList& schemes)
{
    std::optional<QMap<QString, QString>> params = ReadLaunchUrl(url, schemes);
    if (!params)
        return false;
    m_params = std::move(*params);
    AppUserDefaults().SetObject(kLocalFeatureVersion, 0);
    AppUserDefaults().Synchronize();
    m_pending = true;
    return true;
}

void LaunchLinkLogin::start(const std::function<void()>& enterIntoLoginView)
{
    // A link that arrives while the user is being asked is dropped when the question ends: the
    // answer is for the link the question named.
    if (m_asking)
        return;
    const UrlLoginParam record = UrlLoginRecord(m_params);
    if (ConfDataContainerAdaptor::getInstance()->getAppStep() == kMeetingStep)
    {
        bool leave = false;
        {
            m_asking = true;
            const auto asked = qScopeGuard([this] { m_asking = false; });
            leave = m_leaveConsent && m_leaveConsent(LinkServer(record), record.roomID);
        }
        m_pending = false;
        if (!leave)
            return;
    }
    LeaveCurrentAppStep();
    AppUserDefaults().SetObject(kOpenByLink, true);
    AppUserDefaults().Synchronize();
    enterIntoLoginView();
    m_pending = false;
    TQWndLoginCtrl::instance().onLoginWithParam(record);
}

} // namespace shell
