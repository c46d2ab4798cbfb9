// The framework's log centre: owns the process-wide log manager while the framework runs,
// registers module loggers and keeps their levels in line with "LogConfig.xml".
#pragma once

#include "framework/FileUpdateMonitor.h"
#include "framework/FrameUnknown.h"
#include "framework/IFileUpdateNotify.h"
#include "framework/ILogCenter.h"
#include "log/LogTypes.h"
#include "wbase/WLock.h"

#include <atomic>
#include <cstdarg>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class LogCenter : public FRAMEWORKSDK::CFrameUnknown, public ILogCenter, public IFileUpdateNotify
{
public:
    // Level of a logger without an entry, and of an entry whose level is out of range.
    static constexpr int32_t kDefaultLevel = 2;
    static constexpr int kClientSaveDays = 7;
    static constexpr int kServerSaveDays = 30;

    // One "Log" entry of the configuration file; names are lower case and unique.
    struct LoggerCfg
    {
        std::string strName;
        int32_t nLevel = kDefaultLevel;
        bool operator<(const LoggerCfg& other) const { return strName < other.strName; }
    };

    struct LoggerCallBackInfo
    {
        int64_t hLogger = 0;
        int32_t nLevel = kDefaultLevel; // the level the centre last gave the logger
        LoggerLevelCallback pfnCallback = nullptr;
    };

    explicit LogCenter(IUnknown* outer);
    // Stops the watching; the manager is released only by Uninit.
    ~LogCenter() override;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    Kestrune::ILogMgr* GetLogMgr() override;
    int64_t RegisterLogger(const char* name, uint32_t writerTypes, int32_t level,
                           LoggerLevelCallback callback) override;
    HRESULT UnregisterLogger(int64_t loggerId) override;
    HRESULT AddLogWriter(const char* loggerName, Kestrune::ILogWriter* writer) override;
    HRESULT RemoveLogWriter(const char* loggerName, Kestrune::ILogWriter* writer) override;

    void OnFileUpdate(const char* fileName) override;
    // Reads the configuration file into the configured levels; false when the file cannot be
    // read or is malformed (what was read before the fault stays).
    virtual bool LoadConfig();
    // Gives every registered logger with an entry the entry's level.
    virtual void ApplyConfig();

    // configPath: "LogConfig.xml" in the documents folder; logFolder: where every logger
    // writes its "log/" folder (UTF-8, null or empty for the log library's default).
    void Init(const char* configPath, const char* logFolder, bool runAsServer);
    void Uninit();

    // The folder handed to new loggers, "" or ending in a separator.
    std::string GetLogFolder();

private:
    // Writes through the program-wide logging pair; before the framework has set it (a file
    // read during Init), the line waits for the next logger registered here.
    void Report(Kestrune::LogLevel level, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    void FlushPendingReports(int64_t loggerId);

    std::string m_strConfigPath;
    std::map<std::string, LoggerCallBackInfo> m_mapLoggers;
    std::set<LoggerCfg> m_setConfig;
    CFileUpdateMonitor m_monitor;
    std::atomic<Kestrune::ILogMgr*> m_pLogMgr{nullptr};
    bool m_bRunAsServer = false;
    std::string m_strLogFolder;
    std::vector<std::pair<Kestrune::LogLevel, std::string>> m_pendingReports;
    WBASELIB::WLock m_lock;
};
