/*
 * Registers itself as a writer on a log manager of its own and makes that manager and logger the
 * library's global pair, so that logged text gathers in one string under a mutex.
 */
#include "LogCapture.h"

#include "wnetwork/globalconfig.h"

#include <cstring>

namespace proxytest {

LogCapture::LogCapture() : m_manager(std::make_unique<Kestrune::LogMgr>())
{
    Kestrune::LoggerConfig config;
    std::strcpy(config.szLoggerName, "ProxyTest");
    config.dwWriterTypes = 0;
    m_logger = m_manager->AddLogger(&config, Kestrune::LOGLEVEL_INFO);
    m_manager->AddLogWriter(m_logger, this);
    WNET_NETWORK::CGlobalConfig::SetLogMgr(m_manager.get(), m_logger);
}

LogCapture::~LogCapture()
{
    // The library lets go of the manager before the writer is removed and the manager destroyed.
    WNET_NETWORK::CGlobalConfig::SetLogMgr(nullptr, 0);
    m_manager->RemoveLogWriter(m_logger, this);
    m_manager.reset();
}

void LogCapture::Write(const char* text, unsigned length, Kestrune::LogLevel)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_text.append(text, length);
}

std::string LogCapture::All()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_text;
}

} // namespace proxytest
