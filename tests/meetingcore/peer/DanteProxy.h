// A real SOCKS5 proxy (dante-server) on 127.0.0.1 for a test: no authentication, connects only,
// every connection logged to a file the test can read.
#pragma once

#include "proxysupport/PeerProcess.h"
#include "proxysupport/SocketUtil.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace proxytest {

class DanteProxy
{
public:
    // "" once the proxy listens on its port, else why not.
    std::string Start()
    {
        const std::string danted = FindProgram("danted");
        if (danted.empty())
            return "danted is not installed (dante-server)";
        m_port = FreeTcpPort();
        const std::string config = m_dir.Write("danted.conf", Config(m_port));
        std::string error =
            m_process.Start({danted, "-f", config, "-p", m_dir.Path() + "/danted.pid"}, m_dir.Path() + "/output.log");
        if (error.empty())
            error = m_process.WaitListening(m_port);
        return error;
    }
    void Stop() { m_process.Stop(); }
    uint16_t Port() const { return m_port; }
    // What the proxy logged: one line per connection it made, with the destination's port.
    std::string Log() const
    {
        std::ifstream in(m_dir.Path() + "/output.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    static std::string Config(uint16_t port)
    {
        return "logoutput: stderr\n"
               "internal: 127.0.0.1 port = " +
               std::to_string(port) +
               "\n"
               "external: 127.0.0.1\n"
               "clientmethod: none\n"
               "socksmethod: none\n"
               "user.privileged: root\n"
               "user.unprivileged: nobody\n"
               "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
               "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0\n"
               "  command: connect\n  log: connect disconnect }\n";
    }

    TempDir m_dir;
    PeerProcess m_process;
    uint16_t m_port = 0;
};

} // namespace proxytest
