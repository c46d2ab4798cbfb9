// The login a launch link asks for: the link read into its parameters and kept until the launch
// has ended, then the current application step left and the login window handed the link's
// login record. A link never ends a meeting in progress unasked: the user is asked once, naming
// the link's server and room, and a refusal drops the link and leaves the meeting as it is. The
// application delegate owns one. Main thread only.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace shell {

// Leaves the current application step (getAppStep): the login window, the room selection, the
// start-up room, or the meeting, whose window is then destroyed; any other step nothing.
void LeaveCurrentAppStep();

class LaunchLinkLogin
{
public:
    // Asked before the link ends the meeting: the server (address and port as the link names
    // them, empty when it names none) and the room; true leaves the meeting for the link's.
    using LeaveConsent = std::function<bool(const QString& server, const QString& room)>;
    // The question as an alert over the application, "Stay" its first (default) button.
    static bool AskToLeaveMeeting(const QString& server, const QString& room);
    void SetLeaveConsent(LeaveConsent consent) { m_leaveConsent = std::move(consent); }

    // Reads the link. An unreadable link, or one with nothing after its scheme, is ignored and
    // changes nothing (false). Otherwise its parameters replace the last ones, the feature
    // switches are to be fetched again ("localFeatureVersion" 0) and a login is waiting.
    bool receive(const QString& url, const QStringList& schemes);
    // The waiting login: leaves the current step, marks the login as one from a link
    // ("openByLink"), shows the login window (enterIntoLoginView) and hands it the record. In
    // a meeting, only once the user agreed; otherwise the link is dropped and nothing changes.
    void start(const std::function<void()>& enterIntoLoginView);

    bool isHaveUrlLaunchAction() const { return m_pending; }
    const QMap<QString, QString>& dic_UrlParam() const { return m_params; }

private:
    QMap<QString, QString> m_params;
    bool m_pending = false;
    bool m_asking = false;
    LeaveConsent m_leaveConsent = &LaunchLinkLogin::AskToLeaveMeeting;
};

} // namespace shell
