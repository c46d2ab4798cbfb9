// The TCP manager the library creates: socket id n is served by worker thread (n - 256) / 63,
// and a worker starts when the first socket of its range arrives.
#pragma once

#include "wnetwork/tcp/eventtcpsock.h"
#include "wnetwork/tcp/sockworkthread.h"
#include "wnetwork/tcp/tcpmanager.h"

#include <memory>

namespace WNET_NETWORK {

class CEventTcpManager : public CTcpManagerImp<CEventTcpSock>
{
public:
    CEventTcpManager() = default;
    ~CEventTcpManager() override;

    uint32_t GetWorkThreadCount() const { return m_nThreads; }
    // The worker serving a socket id, or null (for tests and diagnostics).
    CSockWorkThread* GetWorkThread(uint32_t index) const;

protected:
    void RemoveFromWorkThread(CEventTcpSock* sock) override;
    void AddToWorkThread(CEventTcpSock* sock) override;
    void AddConnectedToWorkThread(CEventTcpSock* sock) override;
    uint32_t CreateWorkThreads() override;
    void DestroyWorkThreads() override;

private:
    void AssignToThread(CEventTcpSock* sock, uint32_t mask);

    std::unique_ptr<CSockWorkThread[]> m_threads;
    uint32_t m_nThreads = 0;
};

} // namespace WNET_NETWORK
