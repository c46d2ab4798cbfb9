// The owner of a viewer component as the tests see it: every notification it is given, in
// order, and waits for them.
#pragma once

#include "wbase/WNotify.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace viewrig {

// The owner's notifications, in order.
class OwnerEvents
{
public:
    static bool Callback(uint32_t, void* first, uint64_t second, uint32_t code, void* user)
    {
        auto* self = static_cast<OwnerEvents*>(user);
        std::lock_guard<std::mutex> guard(self->m_mutex);
        self->events.push_back({code, reinterpret_cast<uintptr_t>(first), second});
        self->m_cv.notify_all();
        return true;
    }
    struct Event
    {
        uint32_t code;
        uint64_t first, second;
    };
    WBASE_NOTIFY Target()
    {
        WBASE_NOTIFY n{};
        n.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        n.pfnNotify = &OwnerEvents::Callback;
        n.nMsgID = 77;
        n.pUserData = this;
        return n;
    }
    // Waits until count events arrived; their codes.
    std::vector<uint32_t> Codes(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait_for(lock, std::chrono::seconds(30), [&] { return events.size() >= count; });
        std::vector<uint32_t> codes;
        for (const Event& e : events)
            codes.push_back(e.code);
        return codes;
    }
    std::vector<Event> All()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return events;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Event> events;
};

} // namespace viewrig
