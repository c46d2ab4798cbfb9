// The calls that fake components receive, in the order they arrive, as texts such as
// "AudioDevice.StartPlay(3)": one log shared by every fake of a test, so that the order across
// components shows too. Any thread may add.
#pragma once

#include "framework/IUnknown.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace fakes {

class CallLog
{
public:
    void Add(std::string entry)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_calls.push_back(std::move(entry));
    }
    std::vector<std::string> Calls() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_calls;
    }
    // The calls whose text begins with the prefix (a component's name and a dot, say).
    std::vector<std::string> CallsOf(std::string_view prefix) const
    {
        std::vector<std::string> out;
        for (std::string& call : Calls())
            if (call.starts_with(prefix))
                out.push_back(std::move(call));
        return out;
    }
    bool Has(std::string_view call) const
    {
        const std::vector<std::string> calls = Calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_calls.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

// One component's side of the log: writes "<name>.<op>(<args>)" and answers the result the
// test set for that operation (S_OK unless set). Without a log it only answers.
class CallRecorder
{
public:
    CallRecorder(CallLog* log, std::string name) : m_pLog(log), m_name(std::move(name)) {}

    const std::string& Name() const { return m_name; }
    void SetResults(std::map<std::string, HRESULT> results) { m_results = std::move(results); }

    template <typename... Args>
    HRESULT Call(const char* op, const Args&... args)
    {
        if (m_pLog)
        {
            std::ostringstream text;
            text << m_name << '.' << op << '(';
            [[maybe_unused]] const char* separator = "";
            ((text << separator, Put(text, args), separator = ","), ...);
            text << ')';
            m_pLog->Add(text.str());
        }
        return Result(op);
    }
    HRESULT Result(const std::string& op) const
    {
        auto it = m_results.find(op);
        return it == m_results.end() ? S_OK : it->second;
    }

private:
    template <typename T>
    static void Put(std::ostringstream& out, const T& value)
    {
        if constexpr (std::is_same_v<T, bool>)
            out << (value ? "true" : "false");
        else if constexpr (std::is_same_v<std::decay_t<T>, const char*> || std::is_same_v<std::decay_t<T>, char*>)
            out << '"' << (value ? value : "") << '"';
        else if constexpr (std::is_same_v<T, std::string>)
            out << '"' << value << '"';
        else if constexpr (std::is_same_v<std::decay_t<T>, const wchar_t*> || std::is_same_v<std::decay_t<T>, wchar_t*>)
        {
            out << '"';
            for (const wchar_t* c = value; c && *c; ++c)
                out << (*c < 0x80 ? static_cast<char>(*c) : '?');
            out << '"';
        }
        else if constexpr (std::is_pointer_v<T>)
            out << (value ? "ptr" : "null");
        else if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, int8_t>)
            out << static_cast<int>(value);
        else
            out << value;
    }

    CallLog* m_pLog;
    std::string m_name;
    std::map<std::string, HRESULT> m_results;
};

} // namespace fakes
