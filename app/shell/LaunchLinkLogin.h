// The login a launch link asks for: the link read into its parameters and kept until the launch
// has ended, then the current application step left and the login window handed the link's
// login record. The application delegate owns one. Main thread only.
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
    // Reads the link. An unreadable link, or one with nothing after its scheme, is ignored and
    // changes nothing (false). Otherwise its parameters replace the last ones, the feature
    // switches are to be fetched again ("localFeatureVersion" 0) and a login is waiting.
    bool receive(const QString& url, const QStringList& schemes);
    // The waiting login: leaves the current step, marks the login as one from a link
    // ("openByLink"), shows the login window (enterIntoLoginView) and hands it the record.
    void start(const std::function<void()>& enterIntoLoginView);

    bool isHaveUrlLaunchAction() const { return m_pending; }
    const QMap<QString, QString>& dic_UrlParam() const { return m_params; }

private:
    QMap<QString, QString> m_params;
    bool m_pending = false;
};

} // namespace shell
