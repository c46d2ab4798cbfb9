// The reliable-UDP flush thread: requests posted on its notify reach the owner by session id,
// in order, each once; stopping ends the thread.
#include "sessionmanager/kcp/kcpflushthread.h"
#include "sessionmanager/sessiondefine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The recorder stands in for the owner of the sessions: a request posted through the notify
// callback comes back as a FlushKcpSession call, and the test polls the recorded ids from its own
// thread, so one mutex guards both sides.
class RecordingTarget : public IKcpFlushTarget
{
public:
    void FlushKcpSession(uint16_t wSessionID) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_ids.push_back(wSessionID);
    }
    std::vector<uint16_t> Ids()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // The copy is made before the guard unlocks, so callers compare a stable snapshot.
        return m_ids;
    }

private:
    std::mutex m_mutex;
    std::vector<uint16_t> m_ids;
};

TEST(KcpFlushThread, ServicesEachRequestedSessionInOrder)
{
    // Declared before the thread object built on it, so it is destroyed after it.
    RecordingTarget target;
    CKcpFlushThread thread(target);
    const WBASE_NOTIFY notify = thread.MakeFlushNotify();
    EXPECT_EQ(notify.nMsgID, 200u);
    ASSERT_TRUE(thread.Start());
    // The repeated 5 would expose merging of equal requests; 65535 is the largest id a uint16_t
    // holds.
    const std::vector<uint16_t> ids{5, 65535, 5, 1};
    for (uint16_t id : ids)
        ASSERT_TRUE(notify.pfnNotify(notify.nMsgID, reinterpret_cast<void*>(uintptr_t{SESSION_EVENT_KCP_FLUSH}), id,
                                     0, notify.pUserData));
    // A lost request ends the wait after five seconds and fails the comparison below instead of
    // hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (target.Ids().size() < ids.size() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(target.Ids(), ids);
    thread.PostQuitMessage();
    thread.Stop();
    EXPECT_FALSE(thread.IsRunning());
    // Requests after the stop go nowhere.
    notify.pfnNotify(notify.nMsgID, nullptr, 9, 0, notify.pUserData);
    // A flush that must not happen cannot be polled for, so a late one gets time to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(target.Ids(), ids);
}

} // namespace
