// The TCP socket the managers instantiate: the real send and receive paths over the base.
#pragma once

#include "wnetwork/tcp/tcpsock.h"

#include <cstddef>

namespace WNET_NETWORK {

class CEventTcpSock : public CTcpSock
{
public:
    CEventTcpSock() = default;
    ~CEventTcpSock() override = default;

protected:
    int SendDirect(const iovec* pieces, uint32_t count, uint32_t length) override;
    int OnRecvReady() override { return RecvData(); }
    // Writes what is queued; a send-complete announcement it owes is made with the send lock
    // released, the socket kept alive by the worker serving it.
    int OnSendReady() override;
    int FlushSendQueue(bool closing) override;
    int RecvData() override;

private:
    // At most CReadPass::kReadsBeforeDelivery reads under the receive lock; *more when the
    // batch ended with data possibly left. 0, or -1 when the connection failed.
    int ReadBatch(bool* more);
    // Moves the queue past bytes the kernel took, finishing whole buffers on the way. True
    // when at least one buffer was finished.
    bool ConsumeSent(size_t written);
};

} // namespace WNET_NETWORK
