// The first bytes of accepted TCP connections that no session has taken yet. TCP is a stream:
// a proxy or a slow link may split a session request (or a reconnect request) across reads,
// so the bytes of a request still incomplete are kept per connection until it is whole, and
// only then decided on. Only a possible request is kept, at most its length (a request with
// every security offer), so a connection can make the layer hold no more than that; other
// first data is decided on as it comes.
#pragma once

#include "sessionmanager/packets/sessionpacket.h"

#include "wbase/WLock.h"

#include <cstdint>
#include <map>
#include <vector>

class CTcpFirstData
{
public:
    // Longest first packet kept back: a session request with all fifteen security offers.
    static constexpr uint32_t kMaxKept = SESSION_REQ_FIXED_SIZE + SESSION_REQ_MAX_TYPES;

    enum class Step
    {
        kAsIs,   // nothing was kept: decide on the read's own bytes
        kWait,   // an incomplete request: its bytes are kept, the next read completes it
        kWhole,  // kept bytes completed: decide on `whole`, the request and what came after it
    };

    // How many bytes decide what the connection's first data is, given the first n bytes; 0
    // when these already do (a request complete, or bytes no request starts with).
    static uint32_t BytesToDecide(const uint8_t* data, uint32_t n);

    // Adds the read's bytes to those kept for the socket. With kWhole, whole holds every byte
    // so far; the socket is then forgotten here.
    Step Gather(uint32_t dwSock, const uint8_t* data, uint32_t len, uint32_t now, std::vector<uint8_t>* whole);
    // The socket closed, or is closed by its owner.
    void Forget(uint32_t dwSock);
    // Sockets whose request has been incomplete for timeoutMs or longer; forgotten here.
    std::vector<uint32_t> TakeExpired(uint32_t now, uint32_t timeoutMs);
    void Clear();
    size_t GetCount();

private:
    struct Kept
    {
        std::vector<uint8_t> bytes;
        uint32_t dwSince = 0; // when the first part came
    };

    WBASELIB::WLock m_lock;
    std::map<uint32_t, Kept> m_kept;
};
