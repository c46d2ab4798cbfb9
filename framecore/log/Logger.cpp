#include "log/Logger.h"

#include "log/LogWriterFactory.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Kestrune {

namespace {
constexpr uint32_t kBuiltinMasks[3] = {LOG_WRITER_FILE, LOG_WRITER_CONSOLE, LOG_WRITER_DEBUG};
} // namespace

Logger::Logger() = default;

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
    m_queue.Wake(); // the thread sees the cleared flag at once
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
    // A writer that logs an ERROR line to its own logger must not wait for itself.
    WBASELIB::WSemaphore* completion = level > LOGLEVEL_WARNING && !OnOwnThread()
                                           ? new (std::nothrow) WBASELIB::WSemaphore(0, 1)
                                           : nullptr;
    if (!m_queue.Push(text, std::min<unsigned>(length, kMaxLine), level, completion))
    {
        delete completion; // refused: nobody will write it, so nothing to wait for
        return;
    }
    if (!m_bRunning.load() && !IsRunning())
        DiscardQueued(); // stopped while queueing: nobody else will release it
    if (completion)
    {
        completion->Wait(-1);
        delete completion;
    }
}

uint32_t Logger::ThreadProc()
{
    // Stop wakes the wait after clearing the flag: the thread sleeps until a line comes.
    while (m_bRunning.load())
    {
        if (Line* lines = m_queue.Take(-1))
            Dispatch(lines);
    }
    // Lines queued before Stop are still written.
    while (Line* lines = m_queue.Take(0))
        Dispatch(lines);
    return 0;
}

void Logger::Dispatch(Line* first)
{
    for (Line* line = first; line; line = line->next)
    {
        {
            WBASELIB::WAutoLock guard(&m_lock);
            for (ILogWriter* writer : m_builtin)
            {
                if (writer)
                    writer->Write(line->Text(), line->length, line->level);
            }
            for (ILogWriter* writer : m_writers)
                writer->Write(line->Text(), line->length, line->level);
        }
        if (line->completion)
            line->completion->Release(1);
    }
    m_queue.Recycle(first);
}

void Logger::DiscardQueued()
{
    Line* first = m_queue.Take(0);
    for (Line* line = first; line; line = line->next)
    {
        if (line->completion)
            line->completion->Release(1);
    }
    m_queue.Recycle(first);
}

} // namespace Kestrune
