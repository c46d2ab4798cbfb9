// The UDP manager the library creates: socket id n is served by worker (n - 1) / 63 and, while
// paced, by send thread (n - 1) mod 2.
#pragma once

#include "wnetwork/udp/eventudpsock.h"
#include "wnetwork/udp/pacedsenderthread.h"
#include "wnetwork/tcp/sockworkthread.h"
#include "wnetwork/udp/udpmanager.h"

#include <memory>

namespace WNET_NETWORK {

class CEventUdpManager : public CUdpManagerImp<CEventUdpSock>
{
public:
    static constexpr uint32_t kSendThreads = 2;

    CEventUdpManager() = default;
    ~CEventUdpManager() override;

    uint32_t GetWorkThreadCount() const { return m_nWorkers; }
    CSockWorkThread* GetWorkThread(uint32_t index) const;
    CEpolSendThread* GetSendThread(uint32_t index) const;

protected:
    void RemoveFromWorkThread(CEventUdpSock* sock) override;
    uint32_t AddToWorkThread(CEventUdpSock* sock) override;
    void DestroyWorkThreads() override;
    uint32_t CreateWorkThreads() override;

private:
    std::unique_ptr<CSockWorkThread[]> m_workers;
    uint32_t m_nWorkers = 0;
    std::unique_ptr<CEpolSendThread[]> m_sendThreads;
};

} // namespace WNET_NETWORK
