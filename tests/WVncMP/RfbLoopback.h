// A server, a fake desktop and in-process viewers joined by memory streams, so that tests can
// run whole RFB sessions through the library and look at every byte and call in between.
#pragma once

#include "RfbPeers.h"

#include "WVncMP/rfb/server/ServerCore.h"
#include "WVncMP/rfb/server/VNCServerST.h"
#include "WVncMP/rfb/server/VNCSConnectionST.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

// Sets a process-wide parameter for one scope and puts the old value back afterwards.
class ParamGuard
{
public:
    ParamGuard(rfb::VoidParameter& param, const char* value) : m_param(param), m_old(param.getValueStr())
    {
        EXPECT_TRUE(m_param.setParam(value)) << param.getName() << " = " << value;
    }
    ~ParamGuard() { m_param.setParam(m_old.c_str()); }
    ParamGuard(const ParamGuard&) = delete;
    ParamGuard& operator=(const ParamGuard&) = delete;

private:
    rfb::VoidParameter& m_param;
    std::string m_old;
};

// The server with its fake desktop and clock; viewers join through memory sockets.
class ServerFixture : public ::testing::Test
{
protected:
    ServerFixture() { server.setClock(&clock); }

    struct Link
    {
        std::unique_ptr<MemSocket> sock;
        std::unique_ptr<TestViewer> viewer;
    };

    MemSocket* addSocket(const std::string& address = "127.0.0.1")
    {
        sockets.push_back(std::make_unique<MemSocket>(address, 40000 + static_cast<int>(sockets.size())));
        server.addSocket(sockets.back().get());
        return sockets.back().get();
    }

    // A viewer connected to a new socket, run until it is in the normal state.
    Link& connectViewer(std::unique_ptr<TestViewer> viewer = nullptr)
    {
        links.push_back({std::make_unique<MemSocket>("127.0.0.1", 50000 + static_cast<int>(links.size())),
                         viewer ? std::move(viewer) : std::make_unique<TestViewer>()});
        Link& link = links.back();
        link.viewer->initialiseProtocol();
        server.addSocket(link.sock.get());
        exchange(link);
        return link;
    }

    // Moves bytes both ways until neither side has anything more to say.
    void exchange(Link& link)
    {
        for (int round = 0; round < 100; round++) {
            Bytes toViewer = link.sock->out().take();
            if (!toViewer.empty()) {
                link.viewer->in.feed(toViewer);
                link.viewer->pump();
            }
            Bytes toServer = link.viewer->out.take();
            if (!toServer.empty())
                deliver(link.sock.get(), toServer);
            if (toViewer.empty() && toServer.empty())
                return;
        }
        FAIL() << "the two sides kept talking";
    }

    void deliver(MemSocket* sock, const Bytes& data)
    {
        sock->in().feed(data);
        server.processSocketEvent(sock);
    }

    rfb::VNCSConnectionST* clientOf(network::Socket* sock)
    {
        for (rfb::VNCSConnectionST* c : server.getClients())
            if (c->getSock() == sock)
                return c;
        return nullptr;
    }

    // Sockets outlive the server, which still closes their connections when it goes.
    ParamGuard secTypes{rfb::Server::securityTypes, "None"};
    FakeClock clock;
    FakeDesktop desktop;
    std::vector<std::unique_ptr<MemSocket>> sockets;
    std::deque<Link> links;
    rfb::VNCServerST server{"fixture", &desktop};
};
