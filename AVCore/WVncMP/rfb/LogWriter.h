// Named log channels of the RFB library. Each channel is a process-wide object; the "Log"
// parameter or setLogParams() routes channels to registered loggers with a level. A message is
// written when its channel has a logger and the channel's level is at least the message's.
#pragma once

#include <atomic>
#include <cstdarg>

namespace rfb {

class Logger;

class LogWriter
{
public:
    enum Level { kLevelError = 0, kLevelConnections = 1, kLevelInfo = 30, kLevelDebug = 100 };

    // The name is not copied; it must outlive the channel.
    explicit LogWriter(const char* name);
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    const char* getName() const { return m_szName; }
    int getLevel() const { return m_nLevel.load(std::memory_order_relaxed); }
    Logger* getLogger() const { return m_pLogger.load(std::memory_order_acquire); }
    void setLog(Logger* logger) { m_pLogger.store(logger, std::memory_order_release); }
    void setLevel(int level) { m_nLevel.store(level, std::memory_order_relaxed); }

    void write(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void info(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void debug(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // A channel by name, case ignored; null when none.
    static LogWriter* getLogWriter(const char* name);
    // Applies one "<channel>:<logger>:<level>" item; channel "*" means every channel, an empty
    // logger name means none. Problems go to standard error; false when the item cannot be
    // parsed or names an unknown channel.
    static bool setLogParams(const char* item);
    // Takes the logger off every channel that uses it (a logger going away).
    static void detachLogger(Logger* logger);

private:
    void vwrite(int level, const char* format, va_list ap) __attribute__((format(printf, 3, 0)));

    const char* m_szName;
    std::atomic<int> m_nLevel{0};
    std::atomic<Logger*> m_pLogger{nullptr};
    LogWriter* m_pNext = nullptr;
};

} // namespace rfb
