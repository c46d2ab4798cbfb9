// The product's login port, for a whole test program, moved to a loopback port the program holds
// itself: it listens there and never answers. Made at namespace scope, before main and so before
// any thread reads the environment, it names that port in KES_LOGIN_PORT. A launch or a login
// window that asks the product's default servers then reaches this port, where its request waits
// for its own time-out, and never a server that happens to run on the machine (a person's loopback
// site on the default port), whose answers would stay in the program's shared objects and meet
// the tests that follow.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kes_test {

class HeldLoginPort
{
public:
    HeldLoginPort()
    {
        m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_socket, 16) != 0 ||
            getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        {
            // Without a port of its own the program must not fall back to the default one.
            std::perror("no loopback port for the login servers");
            std::abort();
        }
        m_port = ntohs(address.sin_port);
        setenv("KES_LOGIN_PORT", std::to_string(m_port).c_str(), 1);
    }
    ~HeldLoginPort()
    {
        if (m_socket >= 0)
            close(m_socket);
    }
    HeldLoginPort(const HeldLoginPort&) = delete;
    HeldLoginPort& operator=(const HeldLoginPort&) = delete;

    std::uint16_t Port() const { return m_port; }

private:
    int m_socket = -1;
    std::uint16_t m_port = 0;
};

} // namespace kes_test
