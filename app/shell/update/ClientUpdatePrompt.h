// The prompt that offers a newer client before a meeting, for the login and the start-up
// window alike: built either from the core's update check (forced flag, version, download
// addresses) or from the update-information service's answer, shown as a warning sheet, and
// turned back from the button pressed into the address to open or into "go on".
//
// Only http and https addresses are offered: an address of any other scheme counts as absent,
// so its button is not shown, and a forced update left without any button goes on when its
// single default button is pressed. Nothing downloaded is run; an address goes to the desktop's
// opener and the application ends. The store's address prefix and page come from the
// deployment (empty on Linux: no address is then the store's). Main thread only.
#pragma once

#include "platform/ui/Alert.h"
#include "shell/update/UpdateVersionModel.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QWidget;

class ClientUpdatePrompt
{
public:
    // The store's address prefix and the product's page in the store.
    struct Store
    {
        QString prefix;
        QString page;
        // From the deployment settings.
        static Store FromDeployment();
    };

    explicit ClientUpdatePrompt(Store store = Store::FromDeployment());

    // The core's answer (OnNeedUpdate:updateVersion:downloadUrl:): keeps the addresses and the
    // forced flag, finds the store and web links and makes the buttons.
    void OnNeedUpdate(bool force, const QString& updateVersion, const QStringList& downloadUrl);
    // The service's answer. False, and no prompt, unless flag is 0 and hasNewVersion is set.
    bool OnUpdateVersion(const UpdateVersionModel& model, bool isStandardEdition);

    platform::ui::Alert alert() const;
    // The address the button of that return code opens; null when the window goes on instead
    // (the update-later button, or a code no button has).
    QString onUpdateReturnCode(int returnCode) const;

    // Shows the prompt as a sheet of window; chosen gets the button's address (null: go on).
    QDialog* Show(QWidget& window, std::function<void(const QString& address)> chosen) const;

    const QStringList& lsDownloadUrl() const { return m_downloadUrl; }
    bool isMustUpdate() const { return m_isMustUpdate; }
    qint64 appStoreLinkIndex() const { return m_appStoreLinkIndex; }
    qint64 webLinkIndex() const { return m_webLinkIndex; }

private:
    struct Button
    {
        QString titleKey;
        QString address; // null: go on
    };

    QString m_messageText;
    QString m_informativeText;
    QList<Button> m_buttons;

    Store m_store;
    QStringList m_downloadUrl;
    bool m_isMustUpdate = false;
    qint64 m_appStoreLinkIndex = -1;
    qint64 m_webLinkIndex = -1;
};
