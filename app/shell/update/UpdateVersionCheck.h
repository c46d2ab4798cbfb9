// The start-up window's update check against the update-information service, made once the
// entrance server has answered: the service address by login type, one synchronous request
// (at most the back end's time-out on the main thread), and the prompt when the answer names a
// newer version. The window lends what the check ends in: entering the meeting, or leaving the
// start-up once an address was opened. Main thread only.
#pragma once

#include "bridge/features/FeatureServices.h"
#include "shell/update/ClientUpdatePrompt.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

class UpdateVersionCheck
{
public:
    struct Host
    {
        QWidget* window = nullptr; // the sheet's window
        std::function<void()> enterMeetingRoom;
        std::function<void()> exitStartMeeting;
        std::function<bool(const QString&)> openUrl; // the desktop's opener
    };
    // The request: address, application key, version, company, language, product, pure JSON.
    using Request = std::function<std::optional<QJsonObject>(const QString&, const QString&, const QString&, quint64,
                                                             const QString&, const QString&, bool)>;

    // Service agent's request and the deployment's store unless given.
    UpdateVersionCheck(ILoginFrontManager& frontManager, Host host, Request request = {},
                       std::optional<ClientUpdatePrompt::Store> store = std::nullopt);

    // updateVersionWithCompanyID:productID:
    void updateVersionWithCompanyID(quint64 companyID, const QString& productID);

private:
    ILoginFrontManager& m_frontManager;
    Host m_host;
    Request m_request;
    ClientUpdatePrompt m_prompt;
};
