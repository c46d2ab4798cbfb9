// A scripted IWNetwork: records what the session layer sends and hands out the events a test
// queues. Every operation a test does not script answers "no manager" (17) or null.
#pragma once

#include "wnetwork/IWNetwork.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

// Both send calls go through Record into one list, so a test sees TCP and UDP packets in the order
// they were sent. The mutex guards the recorded lists, because the session layer may call from its
// own threads.
class FakeNetwork : public IWNetwork
{
public:
    struct Sent
    {
        uint32_t sock;
        bool tcp;
        // A copy of the bytes, since the sender may reuse or free its memory as soon as the send
        // returns.
        std::vector<uint8_t> bytes;
        // Address and port are 0 for a TCP send, which names only the socket; UdpSendTo's values
        // are stored as passed, with no change of byte order.
        uint32_t ip;
        uint16_t port;
    };

    HRESULT QueryInterface(REFIID, void** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++m_nRef; }
    // Only counts and never deletes: the object belongs to the test, often as a member of
    // FakeFramework.
    uint32_t Release() override { return --m_nRef; }
    // The count is 1 when only the test's own reference is left, which is what
    // FakeFramework::AllReleased compares with.
    uint32_t RefCount() const { return m_nRef; }

    uint32_t SetProxyConfig(const WNET_PROXY_CONFIG*) override { return 0; }
    uint32_t TestProxy(const WNET_PROXY_CONFIG*, const char*, uint16_t) override { return 1; }
    uint32_t AddListen(uint32_t, uint16_t, const WBASE_NOTIFY*) override { return 0; }
    uint32_t RemoveListen(uint32_t) override { return kNoManager; }
    uint32_t CreateTcpSock(uint32_t, uint16_t, uint32_t, const WBASE_NOTIFY*, void*) override { return 0; }
    uint32_t SetSockNotify(uint32_t, const WBASE_NOTIFY*) override { return kNoManager; }
    uint32_t PauseRecv(uint32_t id, bool pause) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Any id is accepted, so a test can check pausing without a socket; the order of the calls
        // is kept.
        pauses.emplace_back(id, pause);
        return 0;
    }
    uint32_t SetSockUserData(uint32_t, void*) override { return kNoManager; }
    uint32_t TcpSend(uint32_t id, const void* data, uint32_t length) override
    {
        return Record(id, true, data, length, 0, 0);
    }
    WNET_EVENT* PopupMsg(uint32_t, uint32_t) override { return nullptr; }
    uint32_t FreeEvent(uint32_t, WNET_EVENT* event) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // The event is only noted, not freed, so a test may pass the address of a local one.
        // Separate TCP and UDP lists show through which call it came back.
        freedTcp.push_back(event);
        return 0;
    }
    uint32_t SetSockOpt(uint32_t, uint32_t, void*, int*) override { return kNoManager; }
    uint32_t GetSockOpt(uint32_t, uint32_t, void*, int*) override { return kNoManager; }
    uint32_t CloseTcpSock(uint32_t) override { return kNoManager; }
    uint32_t CreateUdpSock(uint32_t, uint16_t, bool, const WBASE_NOTIFY*, void*) override { return 0; }
    uint32_t SetUdpSockNotify(uint32_t, const WBASE_NOTIFY*) override { return kNoManager; }
    uint32_t SetUdpSockUserData(uint32_t, void*) override { return kNoManager; }
    uint32_t JoinMulticast(uint32_t, uint32_t) override { return kNoManager; }
    uint32_t LeaveMulticast(uint32_t, uint32_t) override { return kNoManager; }
    uint32_t UdpSendTo(uint32_t id, const void* data, uint32_t length, uint32_t ip, uint16_t port) override
    {
        return Record(id, false, data, length, ip, port);
    }
    WNET_EVENT* PopupUdpMsg(uint32_t, uint32_t) override { return nullptr; }
    uint32_t FreeUdpEvent(uint32_t, WNET_EVENT* event) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        freedUdp.push_back(event);
        return 0;
    }
    uint32_t SetUdpSockOpt(uint32_t, uint32_t, void*, int*) override { return kNoManager; }
    uint32_t GetUdpSockOpt(uint32_t, uint32_t, void*, int*) override { return kNoManager; }
    uint32_t CloseUdpSock(uint32_t) override { return kNoManager; }
    uint32_t InitPacedCtr(bool paced, uint32_t bitrate) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Recorded whatever pacedResult says, so a test can make the call fail and still see its
        // arguments.
        pacedCalls.emplace_back(paced, bitrate);
        return pacedResult;
    }
    uint32_t AddPing(uint32_t, const WBASE_NOTIFY*) override { return kNoManager; }
    uint32_t GetPingResult(uint32_t, int*, int*, int*) override { return kNoManager; }
    uint32_t RemovePing(uint32_t, const WBASE_NOTIFY*) override { return kNoManager; }
    WNET_EVENT* AllocEvent() override { return nullptr; }
    WNET_EVENT* AllocUdpEvent() override { return nullptr; }
    uint32_t GetProxyConfig(WNET_PROXY_CONFIG* out) override
    {
        if (!out)
            return 5;
        *out = WNET_PROXY_CONFIG{};
        out->nProxyType = 0x4000;
        return 0;
    }

    // Swaps the list out under the lock, so each packet is handed out once: after three sends the
    // first call returns three, and a second call returns only what was sent since.
    std::vector<Sent> TakeSent()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        std::vector<Sent> out;
        out.swap(sent);
        return out;
    }

    static constexpr uint32_t kNoManager = 17;
    // Record stores the packet before it answers with this, so a send that is told to fail still
    // appears in sent. It is a plain field: set it before other threads send.
    uint32_t sendResult = 0; // what TcpSend and UdpSendTo answer
    uint32_t pacedResult = 0;
    std::vector<Sent> sent;
    std::vector<std::pair<uint32_t, bool>> pauses;
    std::vector<std::pair<bool, uint32_t>> pacedCalls;
    // These pointers are for comparison only; the fake does not own the events, and they may
    // dangle once the test's events are gone.
    std::vector<WNET_EVENT*> freedTcp;
    std::vector<WNET_EVENT*> freedUdp;

private:
    uint32_t Record(uint32_t id, bool tcp, const void* data, uint32_t length, uint32_t ip, uint16_t port)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        const auto* bytes = static_cast<const uint8_t*>(data);
        // The range constructor copies length bytes; a length of 0 gives an empty packet, even
        // with null data.
        sent.push_back(Sent{id, tcp, std::vector<uint8_t>(bytes, bytes + length), ip, port});
        return sendResult;
    }

    // Private, so a test that reads the public lists directly does so without the lock and must
    // first be sure that no other thread is still calling; TakeSent takes the lock itself.
    std::mutex m_mutex;
    std::atomic<uint32_t> m_nRef{1};
};
