// The network settings of the login window: the server port, the proxy and the transport
// switches. The proxy password reaches the core only through the configuration, which keeps it
// in the desktop's secret store.
#pragma once

#include "bridge/objects/ValueObject.h"

#include <QString>

#include <memory>

// The proxy block. nProxyType: 0x4000 none, 0x4001 HTTP, 0x4002 SOCKS4, 0x4003 SOCKS5. Made on
// its own its texts are null; the network parameters make theirs with empty texts.
struct WNetProxyObj : ValueObject
{
    qint32 nProxyType = 0;
    QString strProxyIP;
    quint16 wProxyPort = 0;
    QString strUserName;
    QString strPassword;
};

struct NetworkParamObj : ValueObject
{
    NetworkParamObj();

    qint8 bSetServerPort = 0;
    quint64 dwServerPort = 0;
    qint8 bUserProxy = 0;
    std::shared_ptr<WNetProxyObj> Proxy;
    QString strProxyAddr = NewText();
    qint8 bEnableQos = 0;
    qint8 bPreferLoginIP = 0;
    qint8 bReuseUdpPort = 0;
    quint64 dwMTU = 0;
};

inline NetworkParamObj::NetworkParamObj() : Proxy(std::make_shared<WNetProxyObj>())
{
    Proxy->strProxyIP = NewText();
    Proxy->strUserName = NewText();
    Proxy->strPassword = NewText();
}
