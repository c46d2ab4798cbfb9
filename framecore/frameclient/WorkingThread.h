// The pump between the network and its users: a thread woken by message 201 (TCP) or 202 (UDP)
// carrying a socket id, which then hands every waiting event of that socket to a callback.
#pragma once

#include "frameclient/INetworkMsgCallback.h"
#include "wbase/WThread.h"
#include "wnetwork/IWNetwork.h"

#include <atomic>

namespace FRAMEWORKSDK {

inline constexpr uint32_t WM_WORKING_TCP_EVENT = 201;
inline constexpr uint32_t WM_WORKING_UDP_EVENT = 202;

class CWorkingThread : public WBASELIB::WThread
{
public:
    // False, starting nothing, when an argument is null. The pool is shared with the posting
    // side so that notifications cost no allocation.
    bool Start(IWNetwork* network, INetworkMsgCallback* handler,
               WBASELIB::WElementAllocator<WBASE_MSG>* pool);
    void Stop() override;
    // A paused worker finishes the socket at hand, then waits in 10 ms steps; events stay
    // queued in the network meanwhile.
    void SetPaused(bool paused) { m_bPaused.store(paused, std::memory_order_release); }
    void GetTimerNotify(WBASE_NOTIFY* notify) { WThread::GetTimerNotify(notify, WM_WORKING_TCP_EVENT); }
    void GetUdpNotify(WBASE_NOTIFY* notify) { WThread::GetTimerNotify(notify, WM_WORKING_UDP_EVENT); }

protected:
    uint32_t ThreadProc() override;

private:
    void Dispatch(const WBASE_MSG& msg);
    void PumpTcp(uint32_t socketId);
    void PumpUdp(uint32_t socketId);

    std::atomic<bool> m_bPaused{false};
    INetworkMsgCallback* m_pHandler = nullptr;
    IWNetwork* m_pNetwork = nullptr;
};

// One worker for TCP events and one for UDP events. The owner gives the first worker's notify
// to the network with its TCP sockets and the second's with its UDP sockets.
class CWorkingThreadManager
{
public:
    virtual ~CWorkingThreadManager() = default;

    bool Start(IWNetwork* network, INetworkMsgCallback* handler,
               WBASELIB::WElementAllocator<WBASE_MSG>* pool);
    void Stop();
    void GetTimerNotify(WBASE_NOTIFY* tcp, WBASE_NOTIFY* udp);
    void GetFirstTimerNotify(WBASE_NOTIFY* notify) { m_tcp.GetTimerNotify(notify); }
    void GetSecondTimerNotify(WBASE_NOTIFY* notify) { m_udp.GetUdpNotify(notify); }

private:
    CWorkingThread m_tcp;
    CWorkingThread m_udp;
};

} // namespace FRAMEWORKSDK
