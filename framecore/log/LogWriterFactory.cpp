/*
 * Turns a single writer-type bit into a new writer: CreateWriter picks a virtual maker, and the
 * Linux subclass allocates the object. The process-wide pointer is an atomic slot that a
 * constructor claims and the matching destructor gives up.
 */
#include "log/LogWriterFactory.h"

#include "log/ConsoleLogWriter.h"
#include "log/DebugLogWriter.h"
#include "log/FileLogWriter.h"

#include <atomic>
#include <new>

namespace Kestrune {

namespace {
std::atomic<LogWriterFactory*> g_factory{nullptr};
} // namespace

LogWriterFactory::LogWriterFactory()
{
    LogWriterFactory* expected = nullptr;
    // Succeeds only while the slot is null, so a second factory leaves the first in place.
    g_factory.compare_exchange_strong(expected, this);
}

LogWriterFactory::~LogWriterFactory()
{
    LogWriterFactory* expected = this;
    g_factory.compare_exchange_strong(expected, nullptr);
}

LogWriterFactory* LogWriterFactory::GetInstance() { return g_factory.load(); }

ILogWriter* LogWriterFactory::CreateWriter(int type, const LoggerConfig* config)
{
    switch (type)
    {
    case LOG_WRITER_FILE:
        return CreateFileWriter(config);
    case LOG_WRITER_CONSOLE:
        return CreateConsoleWriter(config);
    case LOG_WRITER_DEBUG:
        return CreateDebugWriter(config);
    // A combined mask such as 3 ends up here as well; Logger::SetConfig therefore passes one bit
    // per call.
    default:
        return nullptr;
    }
}

ILogWriter* LinuxLogWriterFactory::CreateFileWriter(const LoggerConfig* config)
{
    // A null result means either no configuration or a failed allocation.
    return config ? new (std::nothrow) LinuxFileLogWriter(*config) : nullptr;
}

ILogWriter* LinuxLogWriterFactory::CreateConsoleWriter(const LoggerConfig*)
{
    return new (std::nothrow) LinuxConsoleLogWriter();
}

ILogWriter* LinuxLogWriterFactory::CreateDebugWriter(const LoggerConfig* config)
{
    return config ? new (std::nothrow) LinuxDebugLogWriter(*config) : nullptr;
}

} // namespace Kestrune
