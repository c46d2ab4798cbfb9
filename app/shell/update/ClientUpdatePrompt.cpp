/*
 * Turns an update answer into a message and a list of buttons, and turns a pressed button back
 * into an address. OnNeedUpdate or OnUpdateVersion must fill the prompt first; alert and Show then
 * present it. The order of m_buttons is the link between the two directions: alert adds the titles
 * in that order and onUpdateReturnCode uses it as the index.
 */
#include "shell/update/ClientUpdatePrompt.h"

#include "platform/ui/Opener.h"
#include "shell/DeploymentSettings.h"
#include "shell/TQCommonString.h"

#include <QDialog>

namespace {

// Applies to the second, web button of the standard edition: an updateUrl of 10 characters gives
// none.
constexpr int kWebLinkMinLength = 11;

// Both values go in with a single arg call, so a percent mark followed by a digit inside the
// version is not taken for a placeholder.
QString Informative(bool force, const QString& version, const QString& desc)
{
    return CommonText(force ? "updateMsg_MustUpdateClient" : "updateMsg_CanUpdateClient").arg(version, desc);
}

} // namespace

ClientUpdatePrompt::Store ClientUpdatePrompt::Store::FromDeployment()
{
    const shell::DeploymentSettings settings = shell::DeploymentSettings::Read();
    return {settings.updateStorePrefix, settings.updateStorePage};
}

ClientUpdatePrompt::ClientUpdatePrompt(Store store) : m_store(std::move(store)) {}

// The web link is the first address, or the second when the first is the store's. A list of store,
// web gives indexes 0 and 1; web, store gives 1 and 0.
void ClientUpdatePrompt::OnNeedUpdate(bool force, const QString& updateVersion, const QStringList& downloadUrl)
{
    m_downloadUrl = downloadUrl;
    m_isMustUpdate = force;
    m_appStoreLinkIndex = -1;
    m_webLinkIndex = 0;
    // An empty prefix would make every address the store's.
    if (!m_store.prefix.isEmpty())
    {
        for (qint64 i = 0; i < m_downloadUrl.size(); ++i)
        {
            if (m_downloadUrl[i].startsWith(m_store.prefix))
            {
                m_appStoreLinkIndex = i;
                if (i == m_webLinkIndex)
                    m_webLinkIndex = 1;
                break;
            }
        }
    }
    // Covers an empty list and a list holding just the store's address, where the web index has
    // moved to 1.
    if (m_webLinkIndex >= m_downloadUrl.size())
        m_webLinkIndex = -1;
    // A link that the opener would refuse is no link.
    if (m_appStoreLinkIndex >= 0 && !platform::ui::IsOpenableUrl(m_downloadUrl[m_appStoreLinkIndex]))
        m_appStoreLinkIndex = -1;
    // A refused address is dropped without trying the next one in the list.
    if (m_webLinkIndex >= 0 && !platform::ui::IsOpenableUrl(m_downloadUrl[m_webLinkIndex]))
        m_webLinkIndex = -1;

    m_buttons.clear();
    if (m_appStoreLinkIndex >= 0)
        m_buttons.push_back({QStringLiteral("updateMsg_DownloadFromAppStore"), m_downloadUrl[m_appStoreLinkIndex]});
    if (m_webLinkIndex >= 0)
        m_buttons.push_back({QStringLiteral("updateMsg_DownloadClientFromWeb"), m_downloadUrl[m_webLinkIndex]});
    if (!force)
        m_buttons.push_back({QStringLiteral("updateMsg_UpdateLater"), QString()});
    m_messageText = CommonText("versionUpdate");
    m_informativeText = Informative(force, updateVersion, QStringLiteral(""));
}

// The buttons are cleared before the answer is judged, so a rejected answer leaves none from an
// earlier call. The link indexes and the address list belong to OnNeedUpdate and are not touched.
bool ClientUpdatePrompt::OnUpdateVersion(const UpdateVersionModel& model, bool isStandardEdition)
{
    m_buttons.clear();
    if (model.flag != 0 || !model.hasNewVersion)
        return false;
    m_isMustUpdate = !model.optionalUpdate;
    const bool hasWebLink = model.updateUrl.size() >= kWebLinkMinLength;
    // The first button's address loses one trailing ";".
    QString first = isStandardEdition ? m_store.page : model.updateUrl;
    if (first.endsWith(QLatin1Char(';')))
        first.chop(1);
    if (platform::ui::IsOpenableUrl(first))
    {
        m_buttons.push_back({isStandardEdition ? QStringLiteral("updateMsg_DownloadFromAppStore")
                                               : QStringLiteral("updateMsg_DownloadClientFromWeb"),
                             first});
    }
    if (isStandardEdition && hasWebLink && platform::ui::IsOpenableUrl(model.updateUrl))
        m_buttons.push_back({QStringLiteral("updateMsg_DownloadClientFromWeb"), model.updateUrl});
    // A forced update gets no button for going on.
    if (model.optionalUpdate)
        m_buttons.push_back({QStringLiteral("updateMsg_UpdateLater"), QString()});
    m_messageText = model.title;
    m_informativeText = Informative(m_isMustUpdate, model.version, model.desc);
    return true;
}

platform::ui::Alert ClientUpdatePrompt::alert() const
{
    platform::ui::Alert alert;
    alert.messageText = m_messageText;
    alert.informativeText = m_informativeText;
    alert.style = platform::ui::AlertStyle::Warning;
    for (const Button& button : m_buttons)
        alert.buttons.push_back(TQCommonString::getCommonStringByKey(button.titleKey));
    return alert;
}

// The first button's code gives index 0. With store, web and later buttons, the next code gives 1,
// the web address. Widening before the subtraction keeps extreme codes from overflowing.
QString ClientUpdatePrompt::onUpdateReturnCode(int returnCode) const
{
    const qint64 index = qint64{returnCode} - platform::ui::Alert::kFirstButtonReturn;
    if (index < 0 || index >= m_buttons.size())
        return QString();
    return m_buttons[index].address;
}

QDialog* ClientUpdatePrompt::Show(QWidget& window, std::function<void(const QString& address)> chosen) const
{
    // The callback works on a copy, so the code is matched against the buttons that were shown
    // even if this object is refilled or destroyed meanwhile.
    const ClientUpdatePrompt prompt = *this;
    return platform::ui::BeginSheet(alert(), window, [prompt, chosen = std::move(chosen)](int returnCode) {
        if (chosen)
            chosen(prompt.onUpdateReturnCode(returnCode));
    });
}
