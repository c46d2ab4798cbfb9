// Collects the whiteboard's log lines for the life of a test.
#pragma once

#include "multiwhiteboard/WBLog.h"

#include <mutex>
#include <string>
#include <vector>

namespace wbtest {

// Registers its own address as the log sink for its lifetime; Sink stores each line under the
// mutex that Count takes to search them.
class WBLogCapture
{
public:
    WBLogCapture() { multiwhiteboard::SetWBLogSinkForTesting(&WBLogCapture::Sink, this); }
    ~WBLogCapture() { multiwhiteboard::SetWBLogSinkForTesting(nullptr, nullptr); }
    // A copy's destructor would unset the sink while the original still expects lines.
    WBLogCapture(const WBLogCapture&) = delete;
    WBLogCapture& operator=(const WBLogCapture&) = delete;

    size_t Count(const std::string& text)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        size_t n = 0;
        // Adds at most one per line, even if the text occurs twice in it; an empty text matches
        // every line.
        for (const auto& line : m_lines)
            n += line.find(text) != std::string::npos;
        return n;
    }

private:
    static void Sink(const char* text, void* user)
    {
        // The pointer the constructor registered comes back here, since a static function has no
        // object.
        auto* self = static_cast<WBLogCapture*>(user);
        std::lock_guard<std::mutex> guard(self->m_mutex);
        self->m_lines.emplace_back(text);
    }
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

} // namespace wbtest
