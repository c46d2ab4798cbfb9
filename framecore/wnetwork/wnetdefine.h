// The transport's shared vocabulary: the event record, event codes, result codes, socket
// option numbers, socket-id ranges, event delivery and the event pool.
#pragma once

#include "wbase/WNotify.h"

#include <cstdint>

// One event of a socket, handed to its owner by PopupMsg/PopupUdpMsg and given back with
// WNET_FreeEvent. Addresses are IPv4 in network byte order, ports in host byte order.
struct WNET_EVENT
{
    uint32_t nEventType;
    uint32_t nSockID;
    void* pData; // received bytes (data events only), owned by the event's buffer
    uint32_t nDataLen;
    uint32_t dwRemoteIP;
    uint32_t dwLocalIP;
    uint16_t wRemotePort;
    uint16_t wLocalPort;
    void* pUserData; // the socket's user pointer at the time the event is popped
    uint64_t dwReserved;
};

// One piece of a gathered TCP send: the pieces of a call leave in order, as the bytes of one
// contiguous send would.
struct WNET_PIECE
{
    const void* pData;
    uint32_t nLength;
};
// A gathered send takes at most this many pieces, of at most this many bytes in all.
constexpr uint32_t WNET_MAX_PIECES = 64;
constexpr uint32_t WNET_MAX_PIECES_LENGTH = 0x20000;

enum : uint32_t
{
    WNET_EVENT_TCP_CONNECTED = 0x1000,
    WNET_EVENT_TCP_CONNECT_FAILED = 0x1001,
    WNET_EVENT_TCP_SEND_COMPLETE = 0x1002,
    WNET_EVENT_TCP_RECV_DATA = 0x1003,
    WNET_EVENT_TCP_CLOSED = 0x1005,
    WNET_EVENT_TCP_ACCEPTED = 0x1006,
    WNET_EVENT_LISTEN_CLOSED = 0x1007,
    WNET_EVENT_UDP_CLOSED = 0x1100,
    WNET_EVENT_UDP_RECV_DATA = 0x1101,
    WNET_EVENT_PING = 0x1200,
};

// Result codes shared by every manager of the library (small integers, not HRESULTs).
enum : uint32_t
{
    WNET_OK = 0,
    WNET_ERR_FAILED = 1,
    WNET_ERR_BAD_SOCK = 3,
    WNET_ERR_NO_ALLOCATOR = 4, // UDP socket without a packet pool (not created or closed)
    WNET_ERR_INVALID_ARG = 5,
    WNET_ERR_NO_MEMORY = 6,
    WNET_ERR_NOT_SUPPORTED = 7,
    WNET_ERR_WOULD_BLOCK = 8,
    WNET_ERR_SOCKET = 9,
    WNET_ERR_NOT_CONNECTED = 16,
    WNET_ERR_NO_MANAGER = 17,
};

// Socket options; the value is a 32-bit integer and the length is in and out.
enum : uint32_t
{
    WNET_SOCKOPT_SENDQUEUE_LIMIT = 0x2000,
    WNET_SOCKOPT_RECV_BUFSIZE = 0x2001,
    WNET_SOCKOPT_TIMEOUT = 0x2002,
    WNET_SOCKOPT_MULTICAST_TTL = 0x2003,
    WNET_SOCKOPT_MULTICAST_LOOP = 0x2004,
    WNET_SOCKOPT_BROADCAST = 0x2005,
    WNET_SOCKOPT_ACCEPT_TIMEOUT = 0x2006,
    WNET_SOCKOPT_SNDBUF = 0x2007,
    WNET_SOCKOPT_RCVBUF = 0x2008,
};

// Socket-id ranges: 0 is never valid, 1..255 belong to the listen manager (it issues
// 1..WNET_MAX_LISTEN), 256 and up to the TCP manager. UDP ids are a space of their own.
constexpr uint32_t WNET_MAX_LISTEN = 63;
constexpr uint32_t WNET_LISTEN_ID_END = 256;
constexpr uint32_t WNET_TCP_ID_BASE = 256;

namespace WBASELIB {
class WBuffer;
}

namespace WNET_NETWORK {

// The pooled form of an event: the record followed by the buffer that owns pData. The record
// is the first member, so a WNET_EVENT handed to an owner converts back without arithmetic.
struct WNET_EVENT2
{
    WNET_EVENT ev;
    WBASELIB::WBuffer* pBuffer;
};

inline WNET_EVENT2* ToEvent2(WNET_EVENT* event) { return reinterpret_cast<WNET_EVENT2*>(event); }

} // namespace WNET_NETWORK

// Tells the owner behind notify that socket sockId has an event of code eventType queued.
// False when nothing was delivered (null target, missing function, no queue, failed send).
bool WNET_Notify(uint32_t sockId, uint32_t eventType, const WBASE_NOTIFY* notify);

// An event from the shared pool (pBuffer cleared, other fields as the last user left them),
// or null before the library is initialised or when the pool cannot grow.
WNET_EVENT* WNET_AllocEvent();
// Releases the event's buffer and returns it to the pool; null is ignored. Always 0.
uint32_t WNET_FreeEvent(uint32_t reserved, WNET_EVENT* event);
