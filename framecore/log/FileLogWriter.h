// The file writer: one file per logger, per day and per opening time under "<folder>log/",
// flushed after every line, started anew at the first line of a day and after 10 MiB.
#pragma once

#include "log/ILogMgr.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace Kestrune {

// Day and size rules, independent of how a file is opened.
class CPFileLogWriter : public ILogWriter
{
public:
    static constexpr uint32_t kMaxFileBytes = 10 * 1024 * 1024;

    explicit CPFileLogWriter(const LoggerConfig& config) : m_config(config) {}

    // A line that finds no open file is lost; the next line tries to open one again.
    void Write(const char* text, unsigned length, LogLevel level) override;
    virtual void Open() = 0;
    virtual void Close() = 0;
    // Bytes written; the data has been handed to the operating system when it returns.
    virtual unsigned WriteData(const void* data, unsigned length) = 0;
    virtual bool IsOpen() = 0;
    virtual void CheckFileSize();
    // At most once a second: a new local day closes the file and opens one in the new folder.
    virtual void CheckDate();

protected:
    uint32_t m_nBytesWritten = 0;
    LoggerConfig m_config;
    int64_t m_nLastSecond = 0;
    int64_t m_nDayKey = 0;
};

class LinuxFileLogWriter final : public CPFileLogWriter
{
public:
    explicit LinuxFileLogWriter(const LoggerConfig& config) : CPFileLogWriter(config) {}
    ~LinuxFileLogWriter() override;

    void Open() override;
    void Close() override;
    unsigned WriteData(const void* data, unsigned length) override;
    bool IsOpen() override { return m_pFile != nullptr; }

    // Path of the open file, "" when none is open.
    const std::string& GetPath() const { return m_path; }

private:
    FILE* m_pFile = nullptr;
    std::string m_path;
};

} // namespace Kestrune
