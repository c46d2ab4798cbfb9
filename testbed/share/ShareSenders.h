// The threads that send what the relay's outboxes hold, so that the relay's worker, which takes
// every session's events, hands a block over and goes on, and the viewers of one host block are
// served side by side. An outbox always goes to the same thread (its lane), through that
// thread's inbox under the session's key, so it waits there at most once and is never pumped
// by two threads; a fixed number of threads serves any number of peers. Lanes are dealt out in
// turn: taken from the session id, which is random, two viewers of one host shared a thread
// in one share of four, and were then served one after the other at half the rate.
#pragma once

#include "frameclient/Inbox.h"
#include "testbed/share/ShareOutbox.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace testbed::share {

class ShareSenders
{
public:
    // Called on a sender thread, with no lock held, when an outbox's weak state changed.
    using WeakChanged = std::function<void(const std::shared_ptr<ShareOutbox>&)>;

    ShareSenders(size_t threads, WeakChanged weakChanged);
    ~ShareSenders();
    ShareSenders(const ShareSenders&) = delete;
    ShareSenders& operator=(const ShareSenders&) = delete;

    // The lane for a new outbox: the threads in turn.
    size_t NextLane() { return m_nextLane.fetch_add(1) % m_senders.size(); }
    // The outbox has something to send.
    void Post(const std::shared_ptr<ShareOutbox>& outbox);
    // Ends the threads; what waits is not sent. Before the session manager stops.
    void Stop();

private:
    struct Sender
    {
        frameclient::Inbox<std::shared_ptr<ShareOutbox>> inbox;
        std::thread thread;
    };
    void Run(Sender& sender);

    WeakChanged m_weakChanged;
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_nextLane{0};
    std::vector<std::unique_ptr<Sender>> m_senders;
};

} // namespace testbed::share
