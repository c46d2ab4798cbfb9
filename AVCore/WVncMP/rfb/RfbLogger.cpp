/*
 * Keeps registered loggers in a linked list threaded through the loggers themselves, with one
 * mutex guarding the links and the registered flag.
 */
#include "WVncMP/rfb/RfbLogger.h"

#include "WVncMP/rfb/LogWriter.h"

#include <cstdio>
#include <mutex>
#include <strings.h>

namespace rfb {

namespace {
// Constant-initialised, so loggers constructed during static start-up may use them.
std::mutex g_loggersMutex;
Logger* g_pLoggers = nullptr;
} // namespace

Logger::Logger(const char* name) : m_szName(name) {}

Logger::~Logger()
{
    // Called before g_loggersMutex is taken, so detachLogger does not run with that lock held.
    LogWriter::detachLogger(this);
    std::lock_guard<std::mutex> lock(g_loggersMutex);
    // Walking the addresses of the links lets the head be removed like any other entry.
    for (Logger** pp = &g_pLoggers; *pp; pp = &(*pp)->m_pNext) {
        if (*pp == this) {
            *pp = m_pNext;
            break;
        }
    }
}

void Logger::write(int level, const char* channelName, const char* format, va_list ap)
{
    char buf[kMaxMessageSize];
    std::vsnprintf(buf, sizeof(buf), format, ap);
    write(level, channelName, static_cast<const char*>(buf));
}

void Logger::registerLogger()
{
    std::lock_guard<std::mutex> lock(g_loggersMutex);
    if (m_bRegistered)
        return;
    m_bRegistered = true;
    // New loggers go to the front, so of two sharing a name the later registered is found.
    m_pNext = g_pLoggers;
    g_pLoggers = this;
}

Logger* Logger::getLogger(const char* name)
{
    std::lock_guard<std::mutex> lock(g_loggersMutex);
    for (Logger* l = g_pLoggers; l; l = l->m_pNext)
        if (strcasecmp(l->m_szName, name) == 0)
            return l;
    return nullptr;
}

} // namespace rfb
