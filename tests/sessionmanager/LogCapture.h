// Collects the session layer's log lines for the life of a test.
#pragma once

#include "sessionmanager/sessionlog.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Registers itself as the session layer's log sink while it lives and keeps each line with its
// level. The static Sink gets the object back through the user pointer, which is why it cannot be
// copied. The mutex covers writes and reads, so Lines returns a snapshot.
class LogCapture
{
public:
    LogCapture() { sessionlayer::SetSessionLogSinkForTesting(&LogCapture::Sink, this); }
    ~LogCapture() { sessionlayer::SetSessionLogSinkForTesting(nullptr, nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::pair<int, std::string>> Lines()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_lines;
    }
    // Number of lines that contain the text.
    size_t Count(const std::string& text)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        size_t n = 0;
        // A line adds one however often the text occurs in it, and an empty text matches each
        // line.
        for (const auto& line : m_lines)
            n += line.second.find(text) != std::string::npos;
        return n;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_lines.clear();
    }

private:
    static void Sink(int level, const char* text, void* user)
    {
        auto* self = static_cast<LogCapture*>(user);
        std::lock_guard<std::mutex> guard(self->m_mutex);
        self->m_lines.emplace_back(level, text);
    }

    std::mutex m_mutex;
    std::vector<std::pair<int, std::string>> m_lines;
};
