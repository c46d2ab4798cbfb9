// One owner's inbox: the single way work is handed from other threads to a thread that owns
// it. Any thread posts; the owner takes, in posting order. It holds at most its bound (a post
// beyond it is refused); a closed inbox refuses every post.
//
// A message posted under a key (a session's announcement, say) waits at most once: while one
// of the key waits, a second is merged into it (KeepFirst: the waiting one stays; KeepLast: it
// takes the newer value in its place). The key is free again when its message is taken, or,
// for owners that hand the message on to another thread, when the owner releases it; either
// way before the message is handled, so an event that arrives during the handling is announced
// again.
#pragma once

#include "wbase/WLock.h"
#include "wbase/WSemaphore.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <deque>
#include <set>
#include <utility>

namespace frameclient {

enum class KeyFree
{
    OnTake,    // the key is free once its message is taken
    OnRelease, // the owner frees it with Release
};

enum class Merge
{
    KeepFirst,
    KeepLast,
};

template <typename T>
class Inbox
{
public:
    static constexpr uint32_t kUnbounded = UINT32_MAX;

    explicit Inbox(uint32_t bound = kUnbounded, KeyFree keyFree = KeyFree::OnTake)
        : m_bound(bound), m_keyFree(keyFree)
    {
    }
    Inbox(const Inbox&) = delete;
    Inbox& operator=(const Inbox&) = delete;

    // Any thread. False, queueing nothing, when full or closed.
    bool Post(T msg) { return Push(std::move(msg), nullptr, Merge::KeepFirst); }
    // Any thread. True also when merged into the waiting message of the key.
    bool PostOnce(uint32_t key, T msg, Merge merge = Merge::KeepFirst) { return Push(std::move(msg), &key, merge); }
    // Frees a key (KeyFree::OnRelease); a later post under it queues a message again.
    void Release(uint32_t key)
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_keys.erase(key);
    }

    // How the owner waits at this moment: an owner with nothing to do should sleep until there
    // is (Untimed), not wake on a period to look (Timed).
    enum class OwnerWait
    {
        None,
        Timed,
        Untimed,
    };

    // The oldest message, waiting up to the time-out for one. False on time-out, when woken
    // with nothing waiting, and when closed.
    bool Take(std::chrono::milliseconds timeout, T* out)
    {
        return TakeBefore(std::chrono::steady_clock::now() + timeout, true, out);
    }
    // The oldest message, waiting for one as long as it takes. False when woken with nothing
    // waiting, and when closed.
    bool Take(T* out) { return TakeBefore({}, false, out); }

    OwnerWait OwnerWaiting()
    {
        WBASELIB::WAutoLock guard(&m_lock);
        return m_ownerWait;
    }
    // Ends the owner's current wait, or its next one, at once.
    void Wake()
    {
        {
            WBASELIB::WAutoLock guard(&m_lock);
            m_woken = true;
        }
        m_ready.Release(1);
    }
    // Everything waiting, at once; the keys are free again.
    std::deque<T> TakeAll()
    {
        std::deque<T> all;
        {
            WBASELIB::WAutoLock guard(&m_lock);
            all = TakeAllLocked();
        }
        Consume(all.size());
        return all;
    }
    // Refuses posts from now on and ends the owner's wait; hands back what was waiting.
    std::deque<T> Close()
    {
        std::deque<T> left;
        {
            WBASELIB::WAutoLock guard(&m_lock);
            m_closed = true;
            left = TakeAllLocked();
        }
        Consume(left.size());
        m_ready.Release(1);
        return left;
    }
    size_t Waiting()
    {
        WBASELIB::WAutoLock guard(&m_lock);
        return m_queue.size();
    }

private:
    struct Entry
    {
        T msg;
        bool keyed = false;
        uint32_t key = 0;
    };

    bool TakeBefore(std::chrono::steady_clock::time_point deadline, bool timed, T* out)
    {
        for (;;)
        {
            bool taken = false;
            {
                WBASELIB::WAutoLock guard(&m_lock);
                if (m_closed)
                    return false;
                if (!m_queue.empty())
                {
                    Entry entry = std::move(m_queue.front());
                    m_queue.pop_front();
                    if (entry.keyed && m_keyFree == KeyFree::OnTake)
                        m_keys.erase(entry.key);
                    *out = std::move(entry.msg);
                    m_woken = false; // the wait ends here anyway
                    taken = true;
                }
                else if (m_woken)
                {
                    m_woken = false;
                    return false;
                }
            }
            if (taken)
            {
                Consume(1);
                return true;
            }
            int waitMs = -1; // the semaphore's "for ever"
            if (timed)
            {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                if (left.count() <= 0)
                    return false;
                waitMs = static_cast<int>(std::min<int64_t>(left.count(), INT_MAX));
            }
            SetOwnerWait(timed ? OwnerWait::Timed : OwnerWait::Untimed);
            m_ready.Wait(waitMs);
            SetOwnerWait(OwnerWait::None);
        }
    }

    void SetOwnerWait(OwnerWait wait)
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_ownerWait = wait;
    }

    bool Push(T msg, const uint32_t* key, Merge merge)
    {
        {
            WBASELIB::WAutoLock guard(&m_lock);
            if (m_closed)
                return false;
            if (key && !m_keys.insert(*key).second)
            {
                if (merge == Merge::KeepLast)
                    Replace(*key, std::move(msg));
                return true;
            }
            if (m_queue.size() >= m_bound)
            {
                if (key)
                    m_keys.erase(*key);
                return false;
            }
            m_queue.push_back(Entry{std::move(msg), key != nullptr, key ? *key : 0});
        }
        m_ready.Release(1);
        return true;
    }

    // Each message queued added one unit to the wake-up; a message taken takes one back, so
    // that a waiting owner does not spin through units of messages long gone. (A unit may
    // still come late, after its message was taken: the waiting loop looks again.)
    void Consume(size_t units)
    {
        for (size_t i = 0; i < units; ++i)
            m_ready.Wait(0);
    }

    // The key's message may already be taken (KeyFree::OnRelease): then nothing waits to
    // replace and the newer value is merged into the one being handled.
    void Replace(uint32_t key, T msg)
    {
        for (Entry& entry : m_queue)
        {
            if (entry.keyed && entry.key == key)
            {
                entry.msg = std::move(msg);
                return;
            }
        }
    }

    std::deque<T> TakeAllLocked()
    {
        std::deque<T> all;
        for (Entry& entry : m_queue)
            all.push_back(std::move(entry.msg));
        m_queue.clear();
        m_keys.clear();
        return all;
    }

    const uint32_t m_bound;
    const KeyFree m_keyFree;
    WBASELIB::WLock m_lock;
    WBASELIB::WSemaphore m_ready{0, INT_MAX};
    std::deque<Entry> m_queue;
    std::set<uint32_t> m_keys; // keys with a message waiting (or, OnRelease, being handed on)
    bool m_closed = false;
    bool m_woken = false;
    OwnerWait m_ownerWait = OwnerWait::None;
};

} // namespace frameclient
