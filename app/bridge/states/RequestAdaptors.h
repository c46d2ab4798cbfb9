// The adaptors of the data container's entrance-configuration request and update check. Unlike
// the state adaptors they bind nothing on setUICallback: the notify reaches the request only
// when a request starts. Main thread only.
#pragma once

#include "bridge/objects/LoginParamObj.h"
#include "bridge/objects/NetworkParamObj.h"
#include "bridge/states/BaseStateAdaptor.h"

#include <QString>
#include <QStringList>

#include <memory>

class EntranceConfig;
class ClientUpdate;

template <class Request, class Notify, class Delegate>
class RequestAdaptor : public BaseStateAdaptor
{
public:
    // initWithUICallback:
    explicit RequestAdaptor(Delegate* ui);
    void setUICallback(Delegate* ui);
    Notify* notify() const { return static_cast<Notify*>(m_pNotify.get()); }

protected:
    // The container's request; it outlives the adaptor.
    Request* m_pAction = nullptr;
};

class EntranceConfigAdaptor final : public RequestAdaptor<EntranceConfig, EntranceConfigNotify, EntranceConfigDelegate>
{
public:
    using RequestAdaptor::RequestAdaptor;
    // Sends the entrance request; its failure to connect arrives through the notify. False only
    // without a container.
    bool startRequestEntranceConfig();
    void cancelRequestEntranceConfig();
    void requestEntranceConfigDone();
};

class ClientUpdateAdaptor final : public RequestAdaptor<ClientUpdate, ClientUpdateNotify, ClientUpdateDelegate>
{
public:
    using RequestAdaptor::RequestAdaptor;
    // False without starting anything when either object is null.
    bool startUpdate(const std::shared_ptr<LoginParamObj>& login, const std::shared_ptr<NetworkParamObj>& network);
    void stop();
    // Replaces the list's content with the download addresses of the last check, in order.
    void getDownloadUrl(QStringList* urls) const;
    QString getLastVersion() const;
    QString getMinVersion() const;
};
