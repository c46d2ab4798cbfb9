// The file manager's worker: session and transfer notices, raised on the session layer's and
// the transfer component's threads, are queued here and handed one by one, in arrival order,
// to the handler on the application's main thread.
//
// Nothing is dropped: transfer events all wait their turn; session notices are merged per
// session while one is waiting (the handler drains every queued event of the session, and the
// mark is cleared before it does, so a later event gets a fresh notice).
#pragma once

#include "wbase/WNotify.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct FileMgrMsg
{
    uint32_t id = 0;     // FILEMGR_MSG_SESSION or FILEMGR_MSG_FILEMP
    uint32_t param1 = 0; // session: the event code; transfer: the event
    uint32_t param2 = 0; // session: the session id; transfer: state word << 16 | transfer id
};

enum : uint32_t
{
    FILEMGR_MSG_SESSION = 200,
    FILEMGR_MSG_FILEMP = 201,
};

class FileMgrWorker
{
public:
    using Handler = std::function<void(const FileMgrMsg&)>;

    explicit FileMgrWorker(Handler handler);
    // Closes the hand-over: no handler call starts afterwards, and one running on another
    // thread is waited for (not when called on the main thread, which may be inside it).
    ~FileMgrWorker();
    FileMgrWorker(const FileMgrWorker&) = delete;
    FileMgrWorker& operator=(const FileMgrWorker&) = delete;

    void Start();
    // Joins the thread; what it had not handed over yet is discarded.
    void Stop();
    bool IsRunning() const;

    // A mode-5 record that queues its events as message msgId.
    void GetNotify(WBASE_NOTIFY* out, uint32_t msgId);
    bool Post(const FileMgrMsg& msg);

    size_t Waiting() const;
    // True while its thread sleeps, waiting for a notice.
    bool IsAsleep() const;
    // True while it sleeps until a notice or the stop comes, with no time-out to wake it.
    bool SleepsUntilWork() const;

private:
    struct Gate;
    static bool NotifyProc(uint32_t id, void* p1, uint64_t p2, uint32_t reserved, void* user);
    void Run();

    std::shared_ptr<Gate> m_gate;
    mutable std::mutex m_mutex; // guards the thread handle
    std::atomic<bool> m_quit{false};
    std::thread m_thread;
};
