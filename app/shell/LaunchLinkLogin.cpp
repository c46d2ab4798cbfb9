/*
 * Turns a launch link into a waiting login and later carries it out. receive stores the parameters
 * and sets the pending flag; start leaves the current step, shows the login window and hands it
 * the record built from them. start does not test the flag, so the caller asks
 * isHaveUrlLaunchAction first.
 */
#include "shell/LaunchLinkLogin.h"

#include "bridge/container/ConfDataContainerAdaptor.h"
#include "shell/MeetingWindowLink.h"
#include "shell/ShellDefaults.h"
#include "shell/TQWndLoginCtrl.h"
#include "shell/TQWndSelectRoomCtrl.h"
#include "shell/TQWndStartupRoomCtrl.h"
#include "shell/UrlLaunchParams.h"

namespace shell {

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
    LeaveCurrentAppStep();
    // Set before the login begins, because MeetingFrontManager::setLoginType reads this mark to
    // leave the user's own login type remembered.
    AppUserDefaults().SetObject(kOpenByLink, true);
    AppUserDefaults().Synchronize();
    enterIntoLoginView();
    TQWndLoginCtrl::instance().onLoginWithParam(UrlLoginRecord(m_params));
    // Only the flag is cleared; the parameters stay readable until another link replaces them.
    m_pending = false;
}

} // namespace shell
