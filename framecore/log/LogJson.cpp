#include "log/LogJson.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Kestrune {

namespace {
// Most records fit without growing; longer ones grow the buffer as needed.
constexpr size_t kInitialCapacity = 256;
} // namespace

struct LogJson::Impl
{
    Impl() : buffer(nullptr, kInitialCapacity), writer(buffer) {}

    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer;
    // RapidJSON asserts (and so aborts) on a key outside an object or a second root value
    // instead of answering false, so the state that makes a call legal is kept here.
    bool opened = false;
    bool closed = false;
};

LogJson::LogJson() : m_pImpl(std::make_unique<Impl>()) {}

LogJson::~LogJson() = default;

bool LogJson::StartObject()
{
    if (m_pImpl->opened)
        return false;
    m_pImpl->opened = true;
    return m_pImpl->writer.StartObject();
}

bool LogJson::EndObject()
{
    if (!m_pImpl->opened || m_pImpl->closed)
        return false;
    m_pImpl->closed = true;
    return m_pImpl->writer.EndObject();
}

bool LogJson::BeginPair(const char* key)
{
    if (!key || !m_pImpl->opened || m_pImpl->closed)
        return false;
    return m_pImpl->writer.Key(key);
}

bool LogJson::AddString(const char* key, const char* text)
{
    // Checked before the key, so that a refused value never leaves a dangling key behind.
    if (!text)
        return false;
    return BeginPair(key) && m_pImpl->writer.String(text);
}

bool LogJson::AddInt(const char* key, int32_t value)
{
    return BeginPair(key) && m_pImpl->writer.Int(value);
}

bool LogJson::AddUInt(const char* key, uint32_t value)
{
    return BeginPair(key) && m_pImpl->writer.Uint(value);
}

bool LogJson::AddDouble(const char* key, double value)
{
    return BeginPair(key) && m_pImpl->writer.Double(value);
}

bool LogJson::AddIntArray(const char* key, const int32_t* values, uint32_t count)
{
    if (!values && count != 0)
        return false;
    if (!BeginPair(key) || !m_pImpl->writer.StartArray())
        return false;
    for (uint32_t i = 0; i < count; ++i)
        m_pImpl->writer.Int(values[i]);
    return m_pImpl->writer.EndArray(count);
}

const char* LogJson::GetText() { return m_pImpl->buffer.GetString(); }

} // namespace Kestrune
