// The media processor's second interface, for a host that carries the login dialogue itself
// (connect mode) and names users and media by text. Obtained by QueryInterface from IMultiAVMP.
#pragma once

#include "framework/IUnknown.h"
#include "wbase/WTypes.h"

#include <cstdint>

namespace tinyxml2 {
class XMLElement;
}

// {0885F934-D4EC-4113-ACAE-78982569133C}
inline constexpr IID IID_IKvpAVMP = {0x0885F934, 0xD4EC, 0x4113,
                                     {0xAC, 0xAE, 0x78, 0x98, 0x25, 0x69, 0x13, 0x3C}};

enum : int32_t
{
    KVPAVMP_EVENT_CONNECTED = 1,      // the control session was created: log in now
    KVPAVMP_EVENT_CONNECT_FAILED = 2, // the control session could not be created
    KVPAVMP_EVENT_RECONNECT = 3,      // a reconnect is due; the listener decides
};

// Supplied by the host; called on the control session's thread (connect events 1 and 2, commands)
// and on the timer thread (event 3, receiver reconnects).
class IKvpAVMPListener
{
public:
    virtual void OnConnectEvent(int32_t code) = 0;
    // Offered every command read on the control session first; true consumes it.
    virtual bool OnCommand(tinyxml2::XMLElement* cmd) = 0;
    // A receiver is about to be stopped and requested again.
    virtual void OnReceiverReconnect(const char* remoteUserId, uint8_t mediaType, const char* mediaId,
                                     int32_t code) = 0;

protected:
    ~IKvpAVMPListener() = default;
};

class IKvpAVMP : public IUnknown
{
public:
    // Enters connect mode for the component's life and connects the control session; the
    // listener logs in. E_POINTER for a null address or listener.
    virtual HRESULT Connect(const char* serverAddrLink, const char* tokenPrefix, const char* guid,
                            const char* userId, IKvpAVMPListener* listener) = 0;
    virtual HRESULT Disconnect() = 0;
    // Raw bytes on the control session.
    virtual HRESULT Send(const uint8_t* data, uint32_t length) = 0;
    virtual HRESULT AddSource(uint8_t mediaType, const char* mediaId, IUnknown* source) = 0;
    virtual HRESULT RemoveSource(uint8_t mediaType, const char* mediaId) = 0;
    virtual HRESULT EnableSend(uint8_t mediaType, const char* mediaId, bool enable) = 0;
    virtual HRESULT StartRecvMedia(const char* remoteUserId, uint8_t mediaType, const char* mediaId,
                                   int32_t renderId) = 0;
    virtual HRESULT StopRecvMedia(const char* remoteUserId, uint8_t mediaType, const char* mediaId) = 0;
    virtual HRESULT PauseRecvMedia(const char* remoteUserId, uint8_t mediaType, const char* mediaId,
                                   bool pause) = 0;
    // The listener's login outcome: true establishes the login, false closes the control session.
    virtual HRESULT NotifyCpConnectResult(bool success) = 0;

protected:
    ~IKvpAVMP() = default;
};
