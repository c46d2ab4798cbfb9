// A scripted network for the server selector: ICMP probes whose results the test delivers, an
// optional ping socket, and UDP events the test queues.
#pragma once

#include "FakeNetwork.h"

#include "wbase/WNotify.h"

#include <deque>
#include <map>
#include <mutex>

// Stands in for the network with results the test scripts by hand. AddPing and CreateUdpSock keep
// a copy of the caller's notification; AnswerIcmp and QueueUdpEvent first store a result or an
// event, then deliver that copy, and the receiver fetches the data through GetPingResult or
// PopupUdpMsg. One mutex guards the maps, the queue and the stored notifications, and it is
// released before a notification is delivered.
class PingNetwork : public FakeNetwork
{
public:
    uint32_t AddPing(uint32_t ip, const WBASE_NOTIFY* notify) override
    {
        std::lock_guard<std::mutex> guard(m_pingMutex);
        ++pingsAdded[ip];
        if (!notify)
            return 5;
        // Stored even when pingAvailable is false, so ProbesWaiting also counts a probe that was
        // refused with kNoManager. A second probe for the same ip replaces the first.
        probes[ip] = *notify;
        return pingAvailable ? 0 : kNoManager;
    }
    uint32_t GetPingResult(uint32_t ip, int* minimum, int* maximum, int* average) override
    {
        std::lock_guard<std::mutex> guard(m_pingMutex);
        auto it = results.find(ip);
        // Until an answer exists the three outputs stay untouched. An answer is kept after
        // reading, so later calls return it again.
        if (it == results.end())
            return 1;
        ++resultsTaken[ip];
        *minimum = *maximum = *average = it->second;
        return 0;
    }
    uint32_t CreateUdpSock(uint32_t, uint16_t port, bool, const WBASE_NOTIFY* notify, void*) override
    {
        std::lock_guard<std::mutex> guard(m_pingMutex);
        // Refused ports are recorded too: with pingPort 5000, tries of 4999 and 5000 leave both
        // here, and only the second returns 77.
        triedPorts.push_back(port);
        if (port != pingPort || !notify)
            return 0;
        sockNotify = *notify;
        return kPingSock;
    }
    uint32_t CloseUdpSock(uint32_t id) override
    {
        std::lock_guard<std::mutex> guard(m_pingMutex);
        closedUdp.push_back(id);
        return 0;
    }
    WNET_EVENT* PopupUdpMsg(uint32_t id, uint32_t) override
    {
        std::lock_guard<std::mutex> guard(m_pingMutex);
        if (id != kPingSock || udpEvents.empty())
            return nullptr;
        WNET_EVENT* event = udpEvents.front();
        udpEvents.pop_front();
        return event;
    }

    // The prober's answer for ip, delivered as the network would.
    void AnswerIcmp(uint32_t ip, int averageMs)
    {
        WBASE_NOTIFY notify{};
        {
            std::lock_guard<std::mutex> guard(m_pingMutex);
            results[ip] = averageMs;
            auto it = probes.find(ip);
            if (it == probes.end())
                return;
            notify = it->second;
            // One notification per AddPing: a further answer for this ip only replaces the stored
            // result.
            probes.erase(it);
        }
        // Delivered outside the lock because a callback may call GetPingResult at once, which
        // takes the same non-recursive mutex.
        WBASELIB::DeliverNotify(notify, reinterpret_cast<void*>(uintptr_t{WNET_EVENT_PING}), ip);
    }
    void QueueUdpEvent(WNET_EVENT* event)
    {
        WBASE_NOTIFY notify{};
        {
            std::lock_guard<std::mutex> guard(m_pingMutex);
            udpEvents.push_back(event);
            notify = sockNotify;
        }
        WBASELIB::DeliverNotify(notify, reinterpret_cast<void*>(uintptr_t{WNET_EVENT_UDP_RECV_DATA}), kPingSock);
    }
    int PingsAdded(uint32_t ip)
    {
        std::lock_guard<std::mutex> guard(m_pingMutex);
        return pingsAdded[ip];
    }
    // How often the selector has read an IP's answer: it has acted on an answer once read.
    int ResultsTaken(uint32_t ip)
    {
        std::lock_guard<std::mutex> guard(m_pingMutex);
        return resultsTaken[ip];
    }
    size_t ProbesWaiting()
    {
        std::lock_guard<std::mutex> guard(m_pingMutex);
        return probes.size();
    }

    static constexpr uint32_t kPingSock = 77;
    bool pingAvailable = true;
    uint16_t pingPort = 0; // the local port that opens, 0 for none
    std::vector<uint16_t> triedPorts;
    std::vector<uint32_t> closedUdp;

private:
    std::mutex m_pingMutex;
    std::map<uint32_t, WBASE_NOTIFY> probes;
    std::map<uint32_t, int> results;
    std::map<uint32_t, int> pingsAdded;
    std::map<uint32_t, int> resultsTaken;
    std::deque<WNET_EVENT*> udpEvents;
    WBASE_NOTIFY sockNotify{};
};
