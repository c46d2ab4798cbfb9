// The session layer's public vocabulary: result codes, event codes and the event record,
// session states, the session information record and session options.
#pragma once

#include "wbase/WTypes.h"

#include <cstdint>

struct WNET_EVENT;
class IWBuffer;

// The socket (or its send queue) cannot take more now; sending resumes after the session's
// SESSION_EVENT_SEND_READY.
constexpr HRESULT SESSION_E_PENDING = static_cast<HRESULT>(0x8000000A);
// The session holds no socket.
constexpr HRESULT SESSION_E_NO_SOCKET = static_cast<HRESULT>(0x80070006);

enum : uint32_t
{
    SESSION_EVENT_ACCEPTED = 0x1000,
    SESSION_EVENT_CREATED = 0x1001,
    SESSION_EVENT_CREATE_FAILED = 0x1002,
    SESSION_EVENT_CLOSED = 0x1003,
    SESSION_EVENT_DATA = 0x1004,
    SESSION_EVENT_RECONNECTING = 0x1005,
    SESSION_EVENT_RECONNECTED = 0x1006,
    SESSION_EVENT_SEND_READY = 0x1007,
    SESSION_EVENT_KCP_FLUSH = 0x1008, // never queued: wakes the reliable-UDP flush thread
};

// One event of a session, taken with GetSessionEvent and given back with FreeSessionEvent.
// The payload fields are set in data events only.
struct SESSION_EVENT2
{
    uint32_t dwEvent;
    uint16_t wSessionID;
    uint8_t* pData;     // valid until the event is freed
    uint32_t dwDataLen;
    uint64_t pUserData1; // the two values given by SetSessionUserData
    uint64_t pUserData2;
    uint32_t dwSock;
    uint8_t bTcp;         // 1: dwSock and pNetEvent are TCP's
    WNET_EVENT* pNetEvent; // the network event pData points into, or null
    IWBuffer* pBuffer;     // the buffer holding the payload, or null
};

enum : uint32_t
{
    SESSION_STATE_CONNECTING = 0,
    SESSION_STATE_CONNECTED = 1,
    SESSION_STATE_WAIT_RECONNECT = 2, // accepting side, waiting for the peer to come back
    SESSION_STATE_RECONNECTING = 3,   // connecting side
    SESSION_STATE_CLOSED = 4,
};

// Addresses and ports in the form the network component reports them.
struct SESSION_INFO
{
    uint32_t dwSessionType;
    uint32_t dwTcp;
    uint32_t dwLocalIP;
    uint16_t wLocalPort;
    uint32_t dwRemoteIP;
    uint16_t wRemotePort;
    uint32_t dwState;
};

// SetSessionOption / GetSessionOption; every value is 4 bytes.
enum : int32_t
{
    SESSION_OPT_SNDBUF = 0x1000,     // the socket's kernel send buffer
    SESSION_OPT_SEND_QUEUE = 0x1001, // the network component's send-queue limit of the socket
    SESSION_OPT_ACK_LIMIT = 0x1002,  // the session's ack-buffer limit in bytes
    SESSION_OPT_RCVBUF = 0x1005,     // the socket's kernel receive buffer
    SESSION_OPT_RECV_QUEUE = 0x1006, // refused by the network component
    SESSION_OPT_TIMEOUT = 0x1010,    // the session time-out in milliseconds
};
