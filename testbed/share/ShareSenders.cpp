/*
 * Runs a fixed set of threads, each pumping the outboxes posted to its own inbox and reporting
 * changes of weak state through the callback.
 */
#include "testbed/share/ShareSenders.h"

#include <utility>

namespace testbed::share {

ShareSenders::ShareSenders(size_t threads, WeakChanged weakChanged) : m_weakChanged(std::move(weakChanged))
{
    for (size_t i = 0; i < threads; ++i)
        m_senders.push_back(std::make_unique<Sender>());
    for (auto& sender : m_senders)
        sender->thread = std::thread([this, raw = sender.get()] { Run(*raw); });
}

ShareSenders::~ShareSenders()
{
    Stop();
}

void ShareSenders::Post(const std::shared_ptr<ShareOutbox>& outbox)
{
    m_senders[outbox->Lane() % m_senders.size()]->inbox.PostOnce(outbox->Session(), outbox);
}

void ShareSenders::Stop()
{
    // Set before the inboxes close, so that a thread woken by the closing finds it and leaves its
    // loop.
    m_stop = true;
    for (auto& sender : m_senders)
        sender->inbox.Close();
    for (auto& sender : m_senders)
        if (sender->thread.joinable())
            sender->thread.join();
}

void ShareSenders::Run(Sender& sender)
{
    std::shared_ptr<ShareOutbox> outbox;
    while (!m_stop) {
        // Asleep until an outbox comes; closing the inbox ends the wait.
        if (!sender.inbox.Take(&outbox))
            continue;
        if (outbox->Pump())
            m_weakChanged(outbox);
        // Let go before the next wait, or an idle thread would keep the last outbox alive.
        outbox.reset();
    }
}

} // namespace testbed::share
