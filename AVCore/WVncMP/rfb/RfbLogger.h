// A named log sink. Log channels (rfb::LogWriter) are routed to loggers by name; the program
// plugs its own logging in by deriving a Logger and registering it.
#pragma once

#include <cstdarg>

namespace rfb {

class Logger
{
public:
    // Longest formatted message handed to write(): 4,094 characters.
    static constexpr int kMaxMessageSize = 4095;

    // The name is not copied; it must outlive the logger.
    explicit Logger(const char* name);
    // Unregisters the logger and detaches it from every channel that used it.
    virtual ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Receives one finished line.
    virtual void write(int level, const char* channelName, const char* text) = 0;

    // Formats the message (cut to kMaxMessageSize - 1 characters) and calls write().
    void write(int level, const char* channelName, const char* format, va_list ap)
        __attribute__((format(printf, 4, 0)));

    // Links the logger into the process-wide list once; later calls do nothing.
    void registerLogger();
    // A registered logger by name, case ignored; null when none.
    static Logger* getLogger(const char* name);

    const char* getName() const { return m_szName; }

private:
    bool m_bRegistered = false;
    const char* m_szName;
    Logger* m_pNext = nullptr;
};

} // namespace rfb
