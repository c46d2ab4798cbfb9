// A named logger: its built-in and added writers and a writer thread fed by a bounded queue.
#pragma once

#include "log/ILogMgr.h"
#include "log/LogLineQueue.h"
#include "wbase/WLock.h"
#include "wbase/WThread.h"

#include <atomic>
#include <list>

namespace Kestrune {

class Logger final : public ILogger, public WBASELIB::WThread
{
public:
    static constexpr uint32_t kQueueCapacity = 10000;
    static constexpr uint32_t kPoolBlock = 100;
    static constexpr uint32_t kMaxLine = 4095;

    Logger();
    ~Logger() override;

    // Starts with no added writers, also when the logger is reused.
    bool Init(ILogMgr* manager, int64_t id, const LoggerConfig* config) override;
    // Writes out what is queued, then drops the thread and the built-in writers.
    void Stop() override;
    bool AddWriter(ILogWriter* writer) override;
    bool RemoveWriter(ILogWriter* writer) override;
    // Queues the line (at most kMaxLine bytes are kept); ERROR and FATAL wait until every writer
    // has it. Lines are lost when the logger is stopped or 10000 lines are waiting.
    void Write(const char* text, unsigned length, LogLevel level) override;
    void SetId(int64_t id) override { m_nId.store(id); }
    // Built-in writers follow the bits of dwWriterTypes; one that stays keeps its configuration.
    void SetConfig(const LoggerConfig* config) override;
    int64_t GetId() override { return m_nId.load(); }
    std::string GetName() override;

    uint32_t ThreadProc() override;

private:
    using Line = LogLineQueue::Line;

    // Hands each line to every writer, releases its waiting caller, then recycles the lines.
    void Dispatch(Line* first);
    // Releases the waiting callers of lines that will not be written.
    void DiscardQueued();
    bool OnOwnThread() const;

    LoggerConfig m_config{};
    std::atomic<int64_t> m_nId{0};
    ILogMgr* m_pMgr = nullptr;
    std::atomic<bool> m_bRunning{false};
    std::list<ILogWriter*> m_writers;
    ILogWriter* m_builtin[3] = {};
    LogLineQueue m_queue{kQueueCapacity, kPoolBlock};
    WBASELIB::WLock m_lock;
};

} // namespace Kestrune
