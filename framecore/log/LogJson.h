// One-line JSON statistics record: the media objects build one on the stack, add their
// "key": value pairs in a fixed order and print the compact text into the log.
#pragma once

#include "log/ILogMgr.h"

#include <cstdint>
#include <memory>

namespace Kestrune {

class LogJson : public IPrintableObject
{
public:
    LogJson();
    ~LogJson() override;
    LogJson(const LogJson&) = delete;
    LogJson& operator=(const LogJson&) = delete;

    // A record is one flat object: StartObject once, the pairs, then EndObject. A second
    // StartObject or an EndObject without an open object is refused with false.
    bool StartObject();
    bool EndObject();

    // Each writes the key and then the value. False (and nothing written) when no object is
    // open or the key or text is null.
    bool AddString(const char* key, const char* text);
    bool AddInt(const char* key, int32_t value);
    bool AddUInt(const char* key, uint32_t value);
    // A finite value; JSON has no form for infinities and NaN, which are refused with false.
    bool AddDouble(const char* key, double value);
    // An array of count integers (none for a null list).
    bool AddIntArray(const char* key, const int32_t* values, uint32_t count);

    // The text written so far, NUL-terminated; valid until the next change or destruction.
    const char* GetText();
    const char* ToString() override { return GetText(); }

private:
    bool BeginPair(const char* key);

    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};

} // namespace Kestrune
