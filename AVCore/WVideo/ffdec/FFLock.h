// The decoder plug-in's process-wide lock around opening and closing FFmpeg codec contexts.
#pragma once

#include <pthread.h>

namespace FFMPEG_DEC {

// Recursive: a failed open closes its context from inside the locked open.
class FFLock
{
public:
    FFLock();
    ~FFLock();
    FFLock(const FFLock&) = delete;
    FFLock& operator=(const FFLock&) = delete;
    void Lock();
    void Unlock();

private:
    pthread_mutexattr_t m_attr;
    pthread_mutex_t m_mutex;
};

class FFAutoLock
{
public:
    explicit FFAutoLock(FFLock& lock) : m_lock(lock) { m_lock.Lock(); }
    ~FFAutoLock() { m_lock.Unlock(); }
    FFAutoLock(const FFAutoLock&) = delete;
    FFAutoLock& operator=(const FFAutoLock&) = delete;

private:
    FFLock& m_lock;
};

// The plug-in's one lock.
FFLock& DecoderLock();

} // namespace FFMPEG_DEC
