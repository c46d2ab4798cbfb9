/*
 * Asks the update service once and either enters the meeting room or shows the prompt. An empty
 * service address, a failed request, an answer without a newer version and a missing window all
 * end in entering the room, so a failed check does not hold the user back.
 */
#include "shell/update/UpdateVersionCheck.h"

#include "shell/GlobalMethods.h"
#include "shell/services/ServiceAgent.h"

#include <QWidget>

// The front manager is kept by reference and must outlive this object. The host's functions are
// called without a test, so they must be set.
UpdateVersionCheck::UpdateVersionCheck(ILoginFrontManager& frontManager, Host host, Request request,
                                       std::optional<ClientUpdatePrompt::Store> store)
    : m_frontManager(frontManager),
      m_host(std::move(host)),
      m_request(request ? std::move(request) : Request(&ServiceAgent::updateInformationWithServerUrl)),
      m_prompt(store ? *store : ClientUpdatePrompt::Store::FromDeployment())
{
}

void UpdateVersionCheck::updateVersionWithCompanyID(quint64 companyID, const QString& productID)
{
    const bool isPublic = m_frontManager.isPublicLoginType();
    const QString service = m_frontManager.serverAddressByUrlKey(
        isPublic ? QStringLiteral("ANALYSIS_CHECK_UPDATE") : QStringLiteral("PRIVATE_CONFIG_CHECKUPDATE"));
    if (service.isEmpty())
    {
        m_host.enterMeetingRoom();
        return;
    }
    // For a public login the configured value is the full address; otherwise it is appended to the
    // configuration address.
    const QString url = isPublic ? service : m_frontManager.configUrl() + service;
    const std::optional<QJsonObject> answer =
        m_request(url, GlobalMethods::appKey(false), GlobalMethods::productVersion(), companyID,
                  GlobalMethods::currentLanguage(), productID, !isPublic);
    // No answer becomes an empty object, which reads as no new version.
    const UpdateVersionModel model(answer.value_or(QJsonObject()));
    if (!m_prompt.OnUpdateVersion(model, GlobalMethods::isKestruneStand()) || !m_host.window)
    {
        m_host.enterMeetingRoom();
        return;
    }
    // The host is copied so that the callback does not depend on this object.
    m_prompt.Show(*m_host.window, [host = m_host](const QString& address) {
        if (address.isNull())
        {
            host.enterMeetingRoom();
            return;
        }
        host.openUrl(address);
        host.exitStartMeeting();
    });
}
