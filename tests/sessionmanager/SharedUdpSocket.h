// A UDP socket that plays a listen's socket shared by a session: it sends the dialer's
// requests and hands every datagram that reaches it to the dialer, as the session does with
// replies that arrive while it connects or reconnects.
#pragma once

#include "sessionmanager/dialers/sessiondialer.h"

#include "wnetwork/IWNetwork.h"

#include <cstdint>

class SharedUdpSocket
{
public:
    SharedUdpSocket(IWNetwork* network, ISessionDialer* dialer) : m_network(network), m_dialer(dialer)
    {
        WBASE_NOTIFY notify{};
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify.pfnNotify = &SharedUdpSocket::Notify;
        notify.pUserData = this;
        for (uint16_t port = 41000; port < 41200 && !m_sock; ++port)
            m_sock = m_network->CreateUdpSock(0, port, false, &notify, nullptr);
    }
    ~SharedUdpSocket()
    {
        if (m_sock)
            m_network->CloseUdpSock(m_sock);
    }
    SharedUdpSocket(const SharedUdpSocket&) = delete;
    SharedUdpSocket& operator=(const SharedUdpSocket&) = delete;

    uint32_t Sock() const { return m_sock; }

private:
    static bool Notify(uint32_t, void*, uint64_t sock, uint32_t, void* user)
    {
        auto* self = static_cast<SharedUdpSocket*>(user);
        while (WNET_EVENT* event = self->m_network->PopupUdpMsg(static_cast<uint32_t>(sock), 0))
            if (!self->m_dialer->PostReply(event))
                self->m_network->FreeUdpEvent(0, event);
        return true;
    }

    IWNetwork* m_network;
    ISessionDialer* m_dialer;
    uint32_t m_sock = 0;
};
