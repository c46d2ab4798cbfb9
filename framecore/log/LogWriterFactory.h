// Makes the built-in writers chosen by the bits of LoggerConfig::dwWriterTypes.
#pragma once

#include "log/ILogMgr.h"

namespace Kestrune {

// The base factory makes nothing; the platform's factory overrides the three makers. The first
// factory constructed becomes the process-wide one; a later one does not replace it.
class LogWriterFactory
{
public:
    LogWriterFactory();
    LogWriterFactory(const LogWriterFactory&) = delete;
    LogWriterFactory& operator=(const LogWriterFactory&) = delete;

    virtual ILogWriter* CreateFileWriter(const LoggerConfig*) { return nullptr; }
    virtual ILogWriter* CreateConsoleWriter(const LoggerConfig*) { return nullptr; }
    virtual ILogWriter* CreateDebugWriter(const LoggerConfig*) { return nullptr; }

    static LogWriterFactory* GetInstance();
    // Type 1 file, 2 console, 4 debug; null for any other type. The caller owns the writer.
    ILogWriter* CreateWriter(int type, const LoggerConfig* config);

protected:
    // Unregisters the factory when it is the process-wide one.
    ~LogWriterFactory();
};

class LinuxLogWriterFactory final : public LogWriterFactory
{
public:
    ILogWriter* CreateFileWriter(const LoggerConfig* config) override;
    ILogWriter* CreateConsoleWriter(const LoggerConfig* config) override;
    ILogWriter* CreateDebugWriter(const LoggerConfig* config) override;
};

} // namespace Kestrune
