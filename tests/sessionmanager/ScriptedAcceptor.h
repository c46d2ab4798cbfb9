// A scripted accepting side of the session protocol on a loopback socket: answers session
// requests and reconnect requests with a reply as told (accept, refuse, stay silent, name a
// security type that was not offered, answer another session first), echoes session pings
// over UDP, and keeps every packet the connecting side sent for inspection.
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class ScriptedAcceptor
{
public:
    enum class Mode
    {
        kAccept,
        kRefuse,
        kSilent,
        kForeignSecurity, // accepts with security type 5, which nobody offers
    };
    struct Options
    {
        Mode mode = Mode::kAccept;
        uint8_t securityType = 0;
        uint16_t sessionId = 0x4242;
        bool wrongIdFirst = false;      // a reply to another session id goes out first
        bool replyInPieces = false;     // TCP: the reply arrives in three segments
        std::vector<uint8_t> trailing;  // sent right behind the reply, in the same write
        std::vector<uint8_t> reconnectTrailing; // the same for replies to reconnect requests
        // When set, an accepting reply to a session request is followed in the same write by
        // a reliable data packet (sequence 0) with this payload, addressed to the requester.
        std::vector<uint8_t> firstData;
        uint16_t lastRecvSeq = 0;       // what a reply to a reconnect request reports
        const char* bindIP = "127.0.0.1";
    };

    static Options With(Mode mode, uint8_t securityType = 0, const char* bindIP = "127.0.0.1")
    {
        Options options;
        options.mode = mode;
        options.securityType = securityType;
        options.bindIP = bindIP;
        return options;
    }

    struct Request
    {
        uint8_t sessionType;
        uint16_t applicationId;
        uint16_t srcSessionId;
        std::vector<uint8_t> offers;
    };

    ScriptedAcceptor(bool tcp, Options options);
    ~ScriptedAcceptor();
    ScriptedAcceptor(const ScriptedAcceptor&) = delete;
    ScriptedAcceptor& operator=(const ScriptedAcceptor&) = delete;

    uint16_t Port() const { return m_port; }
    uint32_t IP() const { return inet_addr(m_options.bindIP); }
    // "TCP:127.0.0.1:port;" and the like.
    std::string Item() const;

    struct Rerequest
    {
        uint16_t dstSessionId;
        uint16_t srcSessionId;
        uint16_t applicationId;
        uint8_t sessionType;
        uint8_t securityType;
        uint16_t lastRecvSeq;
    };

    std::vector<Request> Requests();
    std::vector<Rerequest> Rerequests();
    bool WaitForRerequests(size_t n, int timeoutMs = 10000);
    // TCP: closes every connection it serves, as a broken network would.
    void DropConnections() { m_dropGeneration.fetch_add(1); }
    void SetReconnectTrailing(std::vector<uint8_t> bytes)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_options.reconnectTrailing = std::move(bytes);
    }
    // Packet types (high nibble of byte 4) of everything but requests, in arrival order.
    std::vector<uint8_t> OtherPacketTypes();
    bool WaitForRequests(size_t n, int timeoutMs = 10000);
    bool WaitForPacketType(uint8_t type, int timeoutMs = 10000);
    // TCP: whether the connecting side closed the last connection.
    bool WaitForClose(int timeoutMs = 10000);

private:
    void RunTcp();
    void RunUdp();
    void ServeTcp(int fd);
    // Answers one whole packet: what to send back, one entry per datagram (over TCP they go
    // out in one write).
    std::vector<std::vector<uint8_t>> Answer(const uint8_t* packet, uint32_t size);

    bool m_tcp;
    Options m_options;
    int m_fd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Request> m_requests;
    std::vector<Rerequest> m_rerequests;
    std::atomic<int> m_dropGeneration{0};
    std::vector<uint8_t> m_otherTypes;
    bool m_closed = false;
    std::thread m_thread;
};
