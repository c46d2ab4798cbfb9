#include "framework/LogCenter.h"

#include "log/Log.h"
#include "log/LogMgr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tinyxml2.h>

namespace {

// Reports kept while nobody can write them; a file read once at start makes only a few.
constexpr size_t kMaxPendingReports = 32;

std::string AsciiLower(const char* text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::string FormatText(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0)
        return std::string();
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(n));
    return text;
}

// The folder of a file path: before the last '/' (else the last '\'), "." without either.
std::string FolderOf(const std::string& path)
{
    size_t cut = path.rfind('/');
    if (cut == std::string::npos)
        cut = path.rfind('\\');
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

} // namespace

LogCenter::LogCenter(IUnknown* outer) : CFrameUnknown("LogCenter", outer, nullptr) {}

LogCenter::~LogCenter() { m_monitor.StopMonitor(); }

HRESULT LogCenter::QueryInterface(REFIID iid, void** out) { return GetOwner()->QueryInterface(iid, out); }
uint32_t LogCenter::AddRef() { return GetOwner()->AddRef(); }
uint32_t LogCenter::Release() { return GetOwner()->Release(); }

Kestrune::ILogMgr* LogCenter::GetLogMgr() { return m_pLogMgr.load(); }

void LogCenter::Init(const char* configPath, const char* logFolder, bool runAsServer)
{
    m_bRunAsServer = runAsServer;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_strLogFolder.clear();
    }
    Kestrune::ILogMgr* manager = Kestrune::GetLogMgr();
    m_pLogMgr.store(manager);
    if (!manager || !configPath || !*configPath)
        return;
    manager->SetLogSaveDays(runAsServer ? kServerSaveDays : kClientSaveDays);

    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_strConfigPath = configPath;
    }
    m_monitor.SetMonitorPath(FolderOf(configPath).c_str());
    m_monitor.AddNotify(configPath, this);
    // Nothing to apply yet: every registration applies the configuration itself.
    LoadConfig();

    if (!logFolder || !*logFolder)
        return;
    std::string folder = logFolder;
    if (folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    // A cut folder would send the logs to some other folder; the log library's default
    // place is the better of the two wrong answers.
    if (folder.size() >= sizeof(Kestrune::LoggerConfig::szLogFolder))
    {
        Report(Kestrune::LOGLEVEL_ERROR, "Log folder %s is too long, using the default folder.\n",
               folder.c_str());
        return;
    }
    WBASELIB::WAutoLock guard(&m_lock);
    m_strLogFolder = folder;
}

void LogCenter::Uninit()
{
    m_monitor.StopMonitor();
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_mapLoggers.clear();
        m_setConfig.clear();
        m_pendingReports.clear();
        Kestrune::ILogMgr* manager = m_pLogMgr.exchange(nullptr);
        if (!manager)
            return;
        // The manager is about to be destroyed: a program-wide pair still pointing at it would
        // send the next log statement into freed memory.
        Kestrune::ILogMgr* expected = manager;
        if (g_pLogMgr.compare_exchange_strong(expected, nullptr))
            g_hLogger.store(0);
    }
    // Outside the lock: the release waits for calls still using the manager, which may be
    // waiting for the lock themselves.
    Kestrune::ReleaseLogMgr();
}

std::string LogCenter::GetLogFolder()
{
    WBASELIB::WAutoLock guard(&m_lock);
    return m_strLogFolder;
}

int64_t LogCenter::RegisterLogger(const char* name, uint32_t writerTypes, int32_t level,
                                  LoggerLevelCallback callback)
{
    const Kestrune::LogCallGuard call; // the manager stays while it is used here
    Kestrune::ILogMgr* manager = m_pLogMgr.load();
    if (!name || !manager)
        return 0;
    Kestrune::LoggerConfig config;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        std::snprintf(config.szLogFolder, sizeof(config.szLogFolder), "%s", m_strLogFolder.c_str());
    }
    std::snprintf(config.szLoggerName, sizeof(config.szLoggerName), "%s", name);
    config.dwWriterTypes = writerTypes;
    config.bScramble = !m_bRunAsServer;

    const int64_t id = manager->AddLogger(&config, static_cast<Kestrune::LogLevel>(level));
    if (id == 0)
    {
        Report(Kestrune::LOGLEVEL_TRACE, "Register logger for %s failed", name);
        return 0;
    }
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_mapLoggers[AsciiLower(name)] = LoggerCallBackInfo{id, level, callback};
        ApplyConfig();
    }
    FlushPendingReports(id);
    return id;
}

HRESULT LogCenter::UnregisterLogger(int64_t loggerId)
{
    const Kestrune::LogCallGuard call; // the manager stays while it is used here
    Kestrune::ILogMgr* manager = m_pLogMgr.load();
    if (!manager || loggerId == 0)
        return S_OK;
    manager->RemoveLogger(loggerId);
    WBASELIB::WAutoLock guard(&m_lock);
    for (auto it = m_mapLoggers.begin(); it != m_mapLoggers.end(); ++it)
    {
        if (it->second.hLogger == loggerId)
        {
            m_mapLoggers.erase(it);
            break;
        }
    }
    return S_OK;
}

HRESULT LogCenter::AddLogWriter(const char* loggerName, Kestrune::ILogWriter* writer)
{
    const Kestrune::LogCallGuard call; // the manager stays while it is used here
    Kestrune::ILogMgr* manager = m_pLogMgr.load();
    if (!manager || !loggerName || !writer)
        return E_FAIL;
    return manager->AddLogWriterByName(loggerName, writer) ? S_OK : E_FAIL;
}

HRESULT LogCenter::RemoveLogWriter(const char* loggerName, Kestrune::ILogWriter* writer)
{
    const Kestrune::LogCallGuard call; // the manager stays while it is used here
    Kestrune::ILogMgr* manager = m_pLogMgr.load();
    if (!manager || !loggerName || !writer)
        return E_FAIL;
    return manager->RemoveLogWriterByName(loggerName, writer) ? S_OK : E_FAIL;
}

void LogCenter::OnFileUpdate(const char*)
{
    // A file that fails half-way is not applied; the next registration applies what was read.
    if (LoadConfig())
        ApplyConfig();
}

bool LogCenter::LoadConfig()
{
    WBASELIB::WAutoLock guard(&m_lock);
    tinyxml2::XMLDocument document;
    if (m_strConfigPath.empty() || document.LoadFile(m_strConfigPath.c_str()) != tinyxml2::XML_SUCCESS)
    {
        Report(Kestrune::LOGLEVEL_FATAL, "Load log config file %s failed.\n", m_strConfigPath.c_str());
        return false;
    }
    m_setConfig.clear();
    const tinyxml2::XMLElement* list = document.FirstChildElement("LogList");
    if (!list)
    {
        Report(Kestrune::LOGLEVEL_ERROR, "Log config file %s has no LogList, default levels used.\n",
               m_strConfigPath.c_str());
        return false;
    }
    for (const tinyxml2::XMLElement* entry = list->FirstChildElement("Log"); entry;
         entry = entry->NextSiblingElement("Log"))
    {
        const char* name = entry->Attribute("Name");
        const char* levelText = entry->Attribute("Level");
        if (!name || !levelText)
        {
            Report(Kestrune::LOGLEVEL_ERROR,
                   "Log config file %s has a Log without Name or Level, the entries after it are "
                   "ignored.\n",
                   m_strConfigPath.c_str());
            return false;
        }
        LoggerCfg cfg;
        cfg.strName = AsciiLower(name);
        const int level = std::atoi(levelText);
        if (level < Kestrune::LOGLEVEL_INFO || level > Kestrune::LOGLEVEL_FATAL)
        {
            Report(Kestrune::LOGLEVEL_ERROR,
                   "Invalid logger level :%d for logger :%s use default level.\n", level,
                   cfg.strName.c_str());
            cfg.nLevel = kDefaultLevel;
        }
        else
        {
            cfg.nLevel = level;
        }
        m_setConfig.insert(cfg); // an earlier entry of the same name stays
    }
    return true;
}

void LogCenter::ApplyConfig()
{
    WBASELIB::WAutoLock guard(&m_lock);
    Kestrune::ILogMgr* manager = m_pLogMgr.load();
    if (!manager)
        return;
    // A level callback may register, unregister or reload on this thread: walk a copy and
    // look each logger up afresh, so no iterator outlives a callback.
    const std::set<LoggerCfg> config = m_setConfig;
    for (const LoggerCfg& cfg : config)
    {
        auto found = m_mapLoggers.find(cfg.strName);
        if (found == m_mapLoggers.end() || found->second.nLevel == cfg.nLevel)
            continue;
        Report(Kestrune::LOGLEVEL_TRACE, "LogLevel changed %d to %d for %s", found->second.nLevel,
               cfg.nLevel, cfg.strName.c_str());
        const int64_t id = found->second.hLogger;
        const LoggerLevelCallback callback = found->second.pfnCallback;
        manager->SetLogLevel(id, static_cast<Kestrune::LogLevel>(cfg.nLevel));
        found->second.nLevel = cfg.nLevel;
        if (callback)
            callback(id, cfg.nLevel);
    }
}

void LogCenter::Report(Kestrune::LogLevel level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatText(format, args);
    va_end(args);

    {
        const Kestrune::LogCallGuard call;
        Kestrune::ILogMgr* manager = g_pLogMgr.load();
        const int64_t id = g_hLogger.load();
        if (manager && id != 0)
        {
            KES_LOG_TO(manager, id, level, "%s", text.c_str());
            return;
        }
    }
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_pLogMgr.load() && m_pendingReports.size() < kMaxPendingReports)
        m_pendingReports.emplace_back(level, std::move(text));
}

void LogCenter::FlushPendingReports(int64_t loggerId)
{
    std::vector<std::pair<Kestrune::LogLevel, std::string>> reports;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        reports.swap(m_pendingReports);
    }
    const Kestrune::LogCallGuard call;
    Kestrune::ILogMgr* manager = m_pLogMgr.load();
    for (const auto& report : reports)
        KES_LOG_TO(manager, loggerId, report.first, "%s", report.second.c_str());
}
