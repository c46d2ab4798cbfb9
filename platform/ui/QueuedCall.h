// A call queued to the thread of a receiver object and run from that thread's event loop; Qt
// drops it when the receiver is destroyed first. This is QMetaObject::invokeMethod with a queued
// connection, with one addition: Qt hands the call over through locks ThreadSanitizer does not
// see (the system's Qt is not built with it), so in a tree built with the tool the hand-over is
// announced to the tool here, as one order shared by every queued call, the way Qt's event queue
// lock orders them. Without the tool the announcement compiles to nothing.
#pragma once

#include <QMetaObject>
#include <QObject>

#include <utility>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace platform::ui
{

namespace detail
{
#if defined(__SANITIZE_THREAD__)
inline char g_queuedCallOrder;
inline void CallQueued()
{
    __tsan_release(&g_queuedCallOrder);
}
inline void CallTaken()
{
    __tsan_acquire(&g_queuedCallOrder);
}
#else
inline void CallQueued() {}
inline void CallTaken() {}
#endif
} // namespace detail

template <typename Call> void QueueCall(QObject* receiver, Call&& call)
{
    detail::CallQueued();
    QMetaObject::invokeMethod(
        receiver,
        [call = std::forward<Call>(call)]() mutable
        {
            // Before the call's captures are read: they were written on the queueing thread.
            detail::CallTaken();
            call();
        },
        Qt::QueuedConnection);
}

} // namespace platform::ui
