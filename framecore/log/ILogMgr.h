// The logging interfaces: manager, logger, message, writer and printable object.
#pragma once

#include "log/LogTypes.h"

#include <cstdarg>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace Kestrune {

// An object that prints itself into a log line.
class IPrintableObject
{
public:
    virtual ~IPrintableObject() = default;
    // NUL-terminated text that stays valid while the object lives.
    virtual const char* ToString() = 0;
};

// One output of a logger. Writers are deleted through this interface.
class ILogWriter
{
public:
    virtual ~ILogWriter() = default;
    // One complete line (at most 4095 bytes, ending in CR LF). The logger's lock is held, so
    // a writer is never called by two threads at once.
    virtual void Write(const char* text, unsigned length, LogLevel level) = 0;
};

// One log line under construction. Deleting it emits the line: `delete` through this
// interface is how a message is finished.
class ILogMessage
{
public:
    virtual ~ILogMessage() = default;
    virtual std::ostream& Format(const char* format, va_list args) = 0;
    virtual std::ostream& FormatW(const wchar_t* format, va_list args) = 0;
    virtual std::ostream& Print(IPrintableObject* object) = 0;
    virtual std::ostream& GetStream() = 0;
};

class ILogMgr;

// A named logger with its writers and writer thread. Deleted only through its concrete class.
class ILogger
{
public:
    // True when the writer thread runs.
    virtual bool Init(ILogMgr* manager, int64_t id, const LoggerConfig* config) = 0;
    virtual void Stop() = 0;
    // Added writers are not owned by the logger.
    virtual bool AddWriter(ILogWriter* writer) = 0;
    virtual bool RemoveWriter(ILogWriter* writer) = 0;
    virtual void Write(const char* text, unsigned length, LogLevel level) = 0;
    virtual void SetId(int64_t id) = 0;
    virtual void SetConfig(const LoggerConfig* config) = 0;
    virtual int64_t GetId() = 0;
    virtual std::string GetName() = 0;

protected:
    ~ILogger() = default;
};

// The process-wide owner of all loggers. Every operation is safe from any thread. Deleted only
// through its concrete class.
class ILogMgr
{
public:
    // The id of the logger of that name (an existing one keeps its level), 0 on failure.
    virtual int64_t AddLogger(const LoggerConfig* config, LogLevel level) = 0;
    virtual void RemoveLogger(int64_t id) = 0;
    virtual bool AddLogWriter(int64_t id, ILogWriter* writer) = 0;
    virtual bool RemoveLogWriter(int64_t id, ILogWriter* writer) = 0;
    // The writer is remembered under the name and attached to a logger of that name whenever
    // one exists, also one registered later. The manager never owns writers.
    virtual bool AddLogWriterByName(const char* name, ILogWriter* writer) = 0;
    virtual bool RemoveLogWriterByName(const char* name, ILogWriter* writer) = 0;
    // Unknown ids drop the line.
    virtual void WriteLog(int64_t id, const char* text, unsigned length, LogLevel level) = 0;
    virtual void SetLogLevel(int64_t id, LogLevel level) = 0;
    // LOGLEVEL_FATAL for id 0 and unknown ids. Cheap: call sites test it before every line.
    virtual LogLevel GetLogLevel(int64_t id) = 0;
    // Day folders older than this many days are removed by the hourly housekeeping.
    virtual void SetLogSaveDays(int days) = 0;
    // A new message with its header written; finish it with `delete`.
    virtual ILogMessage* CreateLogMessage(int64_t id, LogLevel level, const char* sourceFile,
                                          int line) = 0;
    // Text at the start of every line; at most 511 characters are kept.
    virtual void SetModuleName(const char* name) = 0;

protected:
    ~ILogMgr() = default;
};

} // namespace Kestrune
