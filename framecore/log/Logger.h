// A named logger: its built-in and added writers and a writer thread fed by a bounded queue.
#pragma once

#include "log/ILogMgr.h"
#include "wbase/WElementAllocator.h"
#include "wbase/WLock.h"
#include "wbase/WMsgQueue.h"
#include "wbase/WSemaphore.h"
#include "wbase/WThread.h"

#include <atomic>
#include <list>

namespace Kestrune {

class Logger final : public ILogger, public WBASELIB::WThread
{
public:
    static constexpr uint32_t kQueueCapacity = 10000;
    static constexpr uint32_t kPoolBlock = 100;

    // One queued line.
    struct LogMessageInfo
    {
        char text[4096];                   // NUL after the copied bytes
        uint32_t length;
        int32_t level;
        WBASELIB::WSemaphore* completion; // set while an ERROR or FATAL caller waits
    };

    Logger();
    ~Logger() override;

    // Starts with no added writers, also when the logger is reused.
    bool Init(ILogMgr* manager, int64_t id, const LoggerConfig* config) override;
    // Writes out what is queued, then drops the thread and the built-in writers.
    void Stop() override;
    bool AddWriter(ILogWriter* writer) override;
    bool RemoveWriter(ILogWriter* writer) override;
    // Queues the line (at most 4095 bytes are kept); ERROR and FATAL wait until every writer
    // has it. Lines are lost when the logger is stopped or 10000 lines are waiting.
    void Write(const char* text, unsigned length, LogLevel level) override;
    void SetId(int64_t id) override { m_nId.store(id); }
    // Built-in writers follow the bits of dwWriterTypes; one that stays keeps its configuration.
    void SetConfig(const LoggerConfig* config) override;
    int64_t GetId() override { return m_nId.load(); }
    std::string GetName() override;

    uint32_t ThreadProc() override;

private:
    using Element = WBASELIB::WMsgQueue<LogMessageInfo>::Element;

    void Dispatch(Element* e);
    void ReleaseInfo(Element* e);
    void DiscardQueued();
    bool OnOwnThread() const;

    LoggerConfig m_config{};
    std::atomic<int64_t> m_nId{0};
    ILogMgr* m_pMgr = nullptr;
    std::atomic<bool> m_bRunning{false};
    std::list<ILogWriter*> m_writers;
    ILogWriter* m_builtin[3] = {};
    WBASELIB::WElementAllocator<LogMessageInfo> m_pool{kPoolBlock};
    WBASELIB::WMsgQueue<LogMessageInfo> m_queue{kQueueCapacity};
    WBASELIB::WLock m_lock;
};

} // namespace Kestrune
