/*
 * Ties the windows' adaptors to the entrance-config and client-update requests of the data
 * container. Binding looks up the request and makes the notify, each only while still missing,
 * then points the notify at the UI object. The start calls hand that same notify to the request
 * along with any converted arguments. Without a request, nothing is sent and the getters give an
 * empty text or leave the list alone.
 */
#include "bridge/states/RequestAdaptors.h"

#include "bridge/container/BridgeDataContainer.h"
#include "bridge/converters/ConfigConverters.h"
#include "bridge/converters/TextConverters.h"
#include "bridge/objects/ValueObject.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"

namespace {

// The pointer argument is never read: its type alone picks the overload, so the shared template
// can fetch either request.
EntranceConfig* ContainerRequest(EntranceConfig*)
{
    CConfDataContainer* container = BridgeDataContainer();
    return container ? container->GetEntranceConfig() : nullptr;
}

ClientUpdate* ContainerRequest(ClientUpdate*)
{
    CConfDataContainer* container = BridgeDataContainer();
    return container ? container->GetClientUpdate() : nullptr;
}

QString VersionText(const std::string& version)
{
    QString text = NewText();
    CPPTOOC_String(version, &text);
    return text;
}

} // namespace

template <class Request, class Notify, class Delegate>
RequestAdaptor<Request, Notify, Delegate>::RequestAdaptor(Delegate* ui)
{
    setUICallback(ui);
}

template <class Request, class Notify, class Delegate>
void RequestAdaptor<Request, Notify, Delegate>::setUICallback(Delegate* ui)
{
    // A lookup that found nothing is tried again at the next binding; a request once found is
    // kept.
    if (!m_pAction)
        m_pAction = ContainerRequest(static_cast<Request*>(nullptr));
    if (!m_pNotify)
        m_pNotify = std::make_unique<Notify>();
    notify()->setUICallback(ui);
}

template class RequestAdaptor<EntranceConfig, EntranceConfigNotify, EntranceConfigDelegate>;
template class RequestAdaptor<ClientUpdate, ClientUpdateNotify, ClientUpdateDelegate>;

bool EntranceConfigAdaptor::startRequestEntranceConfig()
{
    if (!m_pAction)
        return false;
    m_pAction->StartRequestEntranceConfig(notify());
    return true;
}

void EntranceConfigAdaptor::cancelRequestEntranceConfig()
{
    if (m_pAction)
        m_pAction->CancelRequestEntranceConfig();
}

void EntranceConfigAdaptor::requestEntranceConfigDone()
{
    if (m_pAction)
        m_pAction->RequestEntranceConfigDone();
}

bool ClientUpdateAdaptor::startUpdate(const std::shared_ptr<LoginParamObj>& login,
                                      const std::shared_ptr<NetworkParamObj>& network)
{
    LoginParam loginRecord;
    NetworkParam networkRecord;
    // The checks stop at the first failure, so a record that did not convert never reaches the
    // request. False therefore means no request, a failed conversion or the request's own answer.
    if (!m_pAction || !OCTOCPP_LoginParam(login, &loginRecord) || !OCTOCPP_NetworkParam(network, &networkRecord))
        return false;
    return m_pAction->StartUpdate(loginRecord, networkRecord, notify());
}

void ClientUpdateAdaptor::stop()
{
    if (m_pAction)
        m_pAction->Stop();
}

void ClientUpdateAdaptor::getDownloadUrl(QStringList* urls) const
{
    if (!urls || !m_pAction)
        return;
    // The caller's list is replaced only after the conversion, so it keeps its old contents when
    // there is no request.
    QStringList addresses;
    CPPTOOC_StringList(m_pAction->GetDownloadUrls(), &addresses);
    *urls = addresses;
}

QString ClientUpdateAdaptor::getLastVersion() const
{
    return m_pAction ? VersionText(m_pAction->GetLastVersion()) : QString();
}

QString ClientUpdateAdaptor::getMinVersion() const
{
    return m_pAction ? VersionText(m_pAction->GetMinVersion()) : QString();
}
