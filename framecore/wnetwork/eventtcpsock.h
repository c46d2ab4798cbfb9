// The TCP socket the managers instantiate: the real send and receive paths over the base.
#pragma once

#include "tcpsock.h"

#include <cstddef>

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

private:
    // Moves the queue past bytes the kernel took, finishing whole buffers on the way. True
    // when at least one buffer was finished.
    bool ConsumeSent(size_t written);
};

} // namespace WNET_NETWORK
