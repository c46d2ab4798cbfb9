// A conversion client for the tests: records what the remote document conversion tells it,
// from the component's worker thread, and lets the test thread wait for it.
#pragma once

#include "multiwhiteboard/IRemoteFileConvert.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace wbtest {

using multiwhiteboard::IRemoteFileConvertNotify;

// What the client hears, as text, in order; waits for the worker's calls.
class RecordingConvertNotify : public IRemoteFileConvertNotify
{
public:
    void OnConvertEvent(uint32_t job, uint32_t v1, uint32_t v2, uint32_t kind) override
    {
        Add("event " + std::to_string(job) + " " + std::to_string(v1) + " " + std::to_string(v2) + " kind " +
            std::to_string(kind));
    }
    void OnConvertState(uint32_t job, const FileConvertState* state) override
    {
        Add("state " + std::to_string(job) + " " + std::to_string(state->nConvertStatus));
    }
    void OnConvertComplete(uint32_t job, const GUID& guid, uint32_t flag) override
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            completedGuid = guid;
        }
        Add("complete " + std::to_string(job) + " " + std::to_string(flag));
    }
    bool WaitFor(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, limit, [&] { return m_calls.size() >= count; });
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_calls;
    }
    GUID Completed()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return completedGuid;
    }
    GUID completedGuid{};

private:
    void Add(std::string call)
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_calls.push_back(std::move(call));
        }
        m_cv.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::string> m_calls;
};

} // namespace wbtest
