// Lock calls are repeated while interrupted (EINTR), as the plug-in always did.
#include "WVideo/ffdec/FFLock.h"

#include <cerrno>

namespace FFMPEG_DEC {

FFLock::FFLock()
{
    pthread_mutexattr_init(&m_attr);
    pthread_mutexattr_settype(&m_attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &m_attr);
}

FFLock::~FFLock()
{
    pthread_mutex_destroy(&m_mutex);
    pthread_mutexattr_destroy(&m_attr);
}

void FFLock::Lock()
{
    while (pthread_mutex_lock(&m_mutex) == EINTR) {
    }
}

void FFLock::Unlock()
{
    while (pthread_mutex_unlock(&m_mutex) == EINTR) {
    }
}

FFLock& DecoderLock()
{
    static FFLock lock;
    return lock;
}

} // namespace FFMPEG_DEC
