// The adaptors of one class that core threads may still call back, by a serial number that is
// never reused. A core callback carries the serial, not the adaptor: one that arrives after its
// adaptor left the list (or for a later adaptor at the same address) finds nothing and is
// dropped. One list per class, under one lock that also guards what the callbacks read of an
// adaptor; the list does not own its adaptors.
#pragma once

#include "wbase/WNotify.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

template <class Adaptor> class LiveList
{
public:
    static LiveList& Instance()
    {
        static LiveList list;
        return list;
    }

    // Never 0.
    static uint64_t NextSerial()
    {
        static std::atomic<uint64_t> last{0};
        return ++last;
    }

    // A core notification target (mode 5) that calls proc with the serial as its user value.
    static WBASE_NOTIFY SerialNotify(WBASE_NOTIFY_PROC proc, uint32_t msgID, uint64_t serial)
    {
        WBASE_NOTIFY notify{};
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify.pfnNotify = proc;
        notify.nMsgID = msgID;
        notify.pUserData = reinterpret_cast<void*>(static_cast<uintptr_t>(serial));
        return notify;
    }

    void Add(uint64_t serial, Adaptor* adaptor)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_entries.emplace_back(serial, adaptor);
    }
    // Once it returns, no callback reads the adaptor any more.
    void Remove(uint64_t serial)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        std::erase_if(m_entries, [serial](const auto& entry) { return entry.first == serial; });
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_entries.size();
    }
    // Runs use(adaptor) under the lock when the serial is listed and answers its result;
    // otherwise answers `absent`. `use` must not call out of the bridge.
    template <class Result, class Use> Result With(uint64_t serial, Result absent, Use&& use)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (const auto& [entrySerial, adaptor] : m_entries)
            if (entrySerial == serial)
                return use(*adaptor);
        return absent;
    }
    // For fields that callbacks read: held while an adaptor changes them.
    std::mutex& Mutex() { return m_mutex; }

private:
    std::mutex m_mutex;
    std::vector<std::pair<uint64_t, Adaptor*>> m_entries;
};
