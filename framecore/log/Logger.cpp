#include "log/Logger.h"

#include "log/LogWriterFactory.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Kestrune {

namespace {
constexpr int kPollMs = 100;
// Queued by Stop to wake the thread at once; never reaches a writer.
constexpr uint32_t kWakeMarker = 0xFFFFFFFF;
constexpr uint32_t kBuiltinMasks[3] = {LOG_WRITER_FILE, LOG_WRITER_CONSOLE, LOG_WRITER_DEBUG};
} // namespace

Logger::Logger() { m_queue.SetAllocator(&m_pool); }

Logger::~Logger() { Stop(); }

bool Logger::Init(ILogMgr* manager, int64_t id, const LoggerConfig* config)
{
    {
        WBASELIB::WAutoLock guard(&m_lock);
        // A pooled logger may have served another name: its writers are not ours.
        m_writers.clear();
        std::fill(std::begin(m_builtin), std::end(m_builtin), nullptr);
        m_pMgr = manager;
    }
    SetId(id);
    SetConfig(config);
    m_bRunning.store(true);
    if (Start())
        return true;
    // Without a thread nobody would take the lines, and ERROR callers would wait for ever.
    m_bRunning.store(false);
    return false;
}

void Logger::Stop()
{
    m_bRunning.store(false);
    if (IsRunning())
    {
        if (Element* wake = m_pool.Alloc())
        {
            wake->data.length = kWakeMarker;
            wake->data.completion = nullptr;
            if (!m_queue.PutMsg(wake))
                m_pool.Free(wake);
        }
    }
    WThread::Stop();

    WBASELIB::WAutoLock guard(&m_lock);
    DiscardQueued();
    for (ILogWriter*& writer : m_builtin)
    {
        delete writer;
        writer = nullptr;
    }
    m_pMgr = nullptr;
    m_nId.store(0);
    std::memset(static_cast<void*>(&m_config), 0, sizeof(m_config));
}

bool Logger::AddWriter(ILogWriter* writer)
{
    if (!writer)
        return false;
    WBASELIB::WAutoLock guard(&m_lock);
    if (std::find(m_writers.begin(), m_writers.end(), writer) != m_writers.end())
        return false;
    m_writers.push_back(writer);
    return true;
}

bool Logger::RemoveWriter(ILogWriter* writer)
{
    if (!writer)
        return false;
    WBASELIB::WAutoLock guard(&m_lock);
    const auto it = std::find(m_writers.begin(), m_writers.end(), writer);
    if (it == m_writers.end())
        return false;
    m_writers.erase(it);
    return true;
}

void Logger::SetConfig(const LoggerConfig* config)
{
    if (!config)
        return;
    WBASELIB::WAutoLock guard(&m_lock);
    m_config = *config;
    // Names are read with C string calls: keep them terminated whatever the caller gave.
    m_config.szLogFolder[sizeof(m_config.szLogFolder) - 1] = '\0';
    m_config.szLoggerName[sizeof(m_config.szLoggerName) - 1] = '\0';
    LogWriterFactory* factory = LogWriterFactory::GetInstance();
    for (size_t i = 0; i < std::size(m_builtin); ++i)
    {
        const bool wanted = (m_config.dwWriterTypes & kBuiltinMasks[i]) != 0;
        if (!m_builtin[i] && wanted && factory)
            m_builtin[i] = factory->CreateWriter(static_cast<int>(kBuiltinMasks[i]), &m_config);
        else if (m_builtin[i] && !wanted)
        {
            delete m_builtin[i];
            m_builtin[i] = nullptr;
        }
    }
}

std::string Logger::GetName()
{
    WBASELIB::WAutoLock guard(&m_lock);
    return m_config.szLoggerName;
}

bool Logger::OnOwnThread() const
{
    return IsRunning() && pthread_equal(pthread_self(), GetThreadHandle());
}

void Logger::Write(const char* text, unsigned length, LogLevel level)
{
    if (!m_bRunning.load() || (!text && length > 0))
        return;
    Element* e = m_pool.Alloc();
    if (!e)
        return;
    LogMessageInfo& info = e->data;
    // A writer that logs an ERROR line to its own logger must not wait for itself.
    info.completion = level > LOGLEVEL_WARNING && !OnOwnThread()
                          ? new (std::nothrow) WBASELIB::WSemaphore(0, 1)
                          : nullptr;
    const unsigned n = std::min<unsigned>(length, sizeof(info.text) - 1);
    if (n > 0)
        std::memcpy(info.text, text, n);
    info.text[n] = '\0';
    info.length = n;
    info.level = level;
    WBASELIB::WSemaphore* completion = info.completion;

    if (!m_queue.PutMsg(e))
        ReleaseInfo(e); // signals the completion: the caller is released at once
    else if (!m_bRunning.load() && !IsRunning())
        DiscardQueued(); // stopped while queueing: nobody else will release it
    if (completion)
    {
        completion->Wait(-1);
        delete completion;
    }
}

uint32_t Logger::ThreadProc()
{
    while (m_bRunning.load())
    {
        if (Element* e = m_queue.GetMsg(kPollMs))
            Dispatch(e);
    }
    // Lines queued before Stop are still written.
    while (Element* e = m_queue.GetMsg(0))
        Dispatch(e);
    return 0;
}

void Logger::Dispatch(Element* e)
{
    if (e->data.length != kWakeMarker)
    {
        WBASELIB::WAutoLock guard(&m_lock);
        const LogMessageInfo& info = e->data;
        const auto level = static_cast<LogLevel>(info.level);
        for (ILogWriter* writer : m_builtin)
        {
            if (writer)
                writer->Write(info.text, info.length, level);
        }
        for (ILogWriter* writer : m_writers)
            writer->Write(info.text, info.length, level);
    }
    ReleaseInfo(e);
}

void Logger::ReleaseInfo(Element* e)
{
    if (e->data.completion)
    {
        e->data.completion->Release(1);
        e->data.completion = nullptr;
    }
    m_pool.Free(e);
}

void Logger::DiscardQueued()
{
    while (Element* e = m_queue.GetMsg(0))
        ReleaseInfo(e);
}

} // namespace Kestrune
