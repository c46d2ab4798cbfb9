// Two session-manager components in one process on loopback: one accepts (listens and has an
// application registered), the other connects. Each side's events are drained into plain
// lists, so tests check what a user of the component would see.
#pragma once

#include "FrameworkHome.h"

#include "sessionmanager/isessionmanager.h"
#include "sessionmanager/session/wsessionmanager.h"

#include "frameclient/FrameClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class TwoComponents : public ::testing::Test
{
public:
    static constexpr uint16_t kAppID = 77;

    // What one component's user has seen: every event code per session, and the bytes of
    // every data event per session, in arrival order.
    struct Side
    {
        ISessionManager2* manager = nullptr;
        WBASE_NOTIFY notify{};
        std::mutex mutex;
        std::condition_variable cv;
        std::map<uint16_t, std::vector<uint32_t>> events;
        std::map<uint16_t, std::vector<std::vector<uint8_t>>> data;
        std::map<uint16_t, int> announced; // notifications not yet drained
        CWSessionManager& Impl() { return *static_cast<CWSessionManager*>(manager); }
    };

protected:
    void SetUp() override;
    void TearDown() override;

    // Opens a listen on a free loopback port; the address link that reaches it.
    std::string Listen(bool tcp);
    // Takes every queued event of every announced session of the side.
    void Drain(Side& side);
    // Drains both sides until done() holds; false at the time-out.
    bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000);
    bool HasEvent(Side& side, uint16_t session, uint32_t code);
    // The one session the side has been told of with this code, 0 while none.
    uint16_t SessionWith(Side& side, uint32_t code);
    // All the data the session received, joined.
    std::vector<uint8_t> Received(Side& side, uint16_t session);
    size_t ReceivedBytes(Side& side, uint16_t session);
    // Sends the message, waiting out a full queue (SESSION_E_PENDING) by draining.
    HRESULT SendAll(Side& side, uint16_t session, const std::vector<uint8_t>& message);
    // The port of an address link such as "TCP:127.0.0.1:port;".
    static uint16_t PortOf(const std::string& link)
    {
        return static_cast<uint16_t>(std::stoi(link.substr(link.rfind(':') + 1)));
    }

    Side m_acceptor;
    Side m_connector;

private:
    static bool Proc(uint32_t, void* code, uint64_t session, uint32_t, void* user);
    void CreateSide(Side& side);

    FrameworkHome m_home;
    IComponentFactory* m_factory = nullptr;
};

// Numbered messages: message i has length 1 + (i * 37) % maxLen and bytes that depend on i
// and their offset, so a lost, repeated or reordered message shows in the joined stream.
std::vector<uint8_t> NumberedMessage(uint32_t index, uint32_t maxLen);
std::vector<uint8_t> NumberedStream(uint32_t count, uint32_t maxLen);
