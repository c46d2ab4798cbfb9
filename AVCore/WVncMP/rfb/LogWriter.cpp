/*
 * Links the log channels into one mutex-guarded list and hands their messages to the logger each
 * is routed to. Constructors push onto the list, destructors unlink, and lookup and routing walk
 * it under the same lock. Writing takes no lock: it reads the channel's atomic logger and level.
 */
#include "WVncMP/rfb/LogWriter.h"

#include "WVncMP/rfb/RfbLogger.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <strings.h>

namespace rfb {

namespace {
// Constant-initialised, so channels constructed during static start-up may use them.
std::mutex g_channelsMutex;
LogWriter* g_pChannels = nullptr;

// Decimal text as the C library reads it (non-numbers give 0), held to the int range.
int parseDecimal(const char* text)
{
    // strtol saturates at the limits of long, so "99999999999" ends as INT_MAX whatever the width
    // of long.
    long v = std::strtol(text, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}
} // namespace

LogWriter::LogWriter(const char* name) : m_szName(name)
{
    std::lock_guard<std::mutex> lock(g_channelsMutex);
    m_pNext = g_pChannels;
    g_pChannels = this;
}

LogWriter::~LogWriter()
{
    std::lock_guard<std::mutex> lock(g_channelsMutex);
    // Walking the links rather than the channels lets the head be removed in the same way as a
    // later entry.
    for (LogWriter** pp = &g_pChannels; *pp; pp = &(*pp)->m_pNext) {
        if (*pp == this) {
            *pp = m_pNext;
            break;
        }
    }
}

void LogWriter::vwrite(int level, const char* format, va_list ap)
{
    // Loaded once, so the test and the call use the same pointer even if the channel is rerouted
    // in between. A channel at level 0 still passes errors, whose level is 0, as long as it has a
    // logger.
    Logger* logger = getLogger();
    if (logger && getLevel() >= level)
        logger->write(level, m_szName, format, ap);
}

void LogWriter::write(int level, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    vwrite(level, format, ap);
    va_end(ap);
}

void LogWriter::error(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    vwrite(kLevelError, format, ap);
    va_end(ap);
}

void LogWriter::info(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    vwrite(kLevelInfo, format, ap);
    va_end(ap);
}

void LogWriter::debug(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    vwrite(kLevelDebug, format, ap);
    va_end(ap);
}

LogWriter* LogWriter::getLogWriter(const char* name)
{
    std::lock_guard<std::mutex> lock(g_channelsMutex);
    for (LogWriter* w = g_pChannels; w; w = w->m_pNext)
        if (strcasecmp(w->m_szName, name) == 0)
            return w;
    return nullptr;
}

void LogWriter::detachLogger(Logger* logger)
{
    std::lock_guard<std::mutex> lock(g_channelsMutex);
    for (LogWriter* w = g_pChannels; w; w = w->m_pNext) {
        // Reset for each channel because a failed exchange overwrites it with the logger it found.
        // The exchange leaves channels routed to another logger alone.
        Logger* expected = logger;
        w->m_pLogger.compare_exchange_strong(expected, nullptr);
    }
}

bool LogWriter::setLogParams(const char* item)
{
    const std::string text(item);
    const size_t colon1 = text.find(':');
    const size_t colon2 = colon1 == std::string::npos ? colon1 : text.find(':', colon1 + 1);
    if (colon2 == std::string::npos) {
        std::fprintf(stderr, "failed to parse log params:%s\n", item);
        return false;
    }
    // "*:x:30" splits into channel "*", logger "x" and level 30.
    const std::string channelName = text.substr(0, colon1);
    const std::string loggerName = text.substr(colon1 + 1, colon2 - colon1 - 1);
    const int level = parseDecimal(text.c_str() + colon2 + 1);

    // An unknown logger name is reported but does not fail the item: the channel then gets no
    // logger and the new level.
    Logger* logger = nullptr;
    if (!loggerName.empty()) {
        logger = Logger::getLogger(loggerName.c_str());
        if (!logger)
            std::fprintf(stderr, "no logger found! %s\n", loggerName.c_str());
    }

    if (channelName == "*") {
        std::lock_guard<std::mutex> lock(g_channelsMutex);
        for (LogWriter* w = g_pChannels; w; w = w->m_pNext) {
            w->setLog(logger);
            w->setLevel(level);
        }
        return true;
    }
    // getLogWriter takes the channel mutex itself, and std::mutex is not recursive, so this call
    // must stay outside the locked block above.
    LogWriter* channel = getLogWriter(channelName.c_str());
    if (!channel) {
        std::fprintf(stderr, "no logwriter found! %s\n", channelName.c_str());
        return false;
    }
    channel->setLog(logger);
    channel->setLevel(level);
    return true;
}

} // namespace rfb
