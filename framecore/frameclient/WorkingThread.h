// The pump between the network and its users: a thread woken by message 201 (TCP) or 202 (UDP)
// carrying a socket id, which then hands every waiting event of that socket to a callback. It
// sleeps until a message comes, and while paused until it is resumed.
#pragma once

#include "frameclient/INetworkMsgCallback.h"
#include "frameclient/SocketPumpGate.h"
#include "wbase/WThread.h"
#include "wnetwork/IWNetwork.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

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
    // A paused worker finishes the socket at hand, then waits until it is resumed; events stay
    // queued in the network meanwhile.
    void SetPaused(bool paused);
    void GetTimerNotify(WBASE_NOTIFY* notify) { WThread::GetTimerNotify(notify, WM_WORKING_TCP_EVENT); }
    void GetUdpNotify(WBASE_NOTIFY* notify) { WThread::GetTimerNotify(notify, WM_WORKING_UDP_EVENT); }
    // The TCP target for sockets whose data the handler takes on the network's reading thread,
    // sparing each read a hand-over between threads. Told of data there, it asks to be told
    // again at the end of the network's pass and then pumps the socket on that thread, with no
    // lock of the network held. Every other event, and data told anywhere else or while the
    // worker is paused, is posted to this worker as GetTimerNotify's target does. The events
    // of one socket reach the handler in order and from one thread at a time.
    void GetDirectTcpNotify(WBASE_NOTIFY* notify) { GetDirectNotify(notify, WM_WORKING_TCP_EVENT); }
    // The same for UDP sockets: datagrams are handed over on the reading thread, everything
    // else (a closed socket, datagrams told elsewhere) goes through this worker as
    // GetUdpNotify's target does.
    void GetDirectUdpNotify(WBASE_NOTIFY* notify) { GetDirectNotify(notify, WM_WORKING_UDP_EVENT); }

protected:
    uint32_t ThreadProc() override;

private:
    // The thread's plain start would run it without a network or a handler: only the Start
    // above starts it.
    using WBASELIB::WThread::Start;

    void Dispatch(const WBASE_MSG& msg);
    void GetDirectNotify(WBASE_NOTIFY* notify, uint32_t msgId);
    // reading: on the network's thread at the end of its pass, else on this worker.
    void Pump(uint32_t socketId, bool udp, bool reading);
    void PumpEvents(uint32_t socketId, bool udp);
    static bool DirectProc(uint32_t msgId, void* p1, uint64_t p2, uint32_t reserved, void* user);

    CSocketPumpGate m_gate;

    std::atomic<bool> m_bPaused{false};
    std::mutex m_pauseMutex; // with m_resumed: the paused worker's wait
    std::condition_variable m_resumed;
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
    // The first worker's target for sockets that belong to a session: their data is taken on
    // the network's reading thread (CWorkingThread::GetDirectTcpNotify).
    void GetDirectTcpNotify(WBASE_NOTIFY* notify) { m_tcp.GetDirectTcpNotify(notify); }
    void GetSecondTimerNotify(WBASE_NOTIFY* notify) { m_udp.GetUdpNotify(notify); }
    // The second worker's target for UDP sockets whose datagrams are taken on the reading
    // thread (CWorkingThread::GetDirectUdpNotify).
    void GetDirectUdpNotify(WBASE_NOTIFY* notify) { m_udp.GetDirectUdpNotify(notify); }

private:
    CWorkingThread m_tcp;
    CWorkingThread m_udp;
};

} // namespace FRAMEWORKSDK
