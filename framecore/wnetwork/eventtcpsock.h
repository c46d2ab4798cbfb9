// The TCP socket the managers instantiate: the real send and receive paths over the base.
#pragma once

#include "tcpsock.h"

namespace WNET_NETWORK {

class CEventTcpSock : public CTcpSock
{
public:
    CEventTcpSock() = default;
    ~CEventTcpSock() override = default;

protected:
    int SendDirect(const void* data, uint32_t length) override;
    int OnRecvReady() override { return RecvData(); }
    int OnSendReady() override { return FlushSendQueue(); }
    int FlushSendQueue() override;
    int RecvData() override;
};

} // namespace WNET_NETWORK
