// Remapping of incoming key symbols, configured by the "RemapKeys" parameter: items such as
// "0xffe1->0xffe2" (one way) or "0xffe1<>0xffe2" (both ways), separated by commas.
#pragma once

#include "WVncMP/rfb/Configuration.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace rfb {

class KeyRemapper
{
public:
    KeyRemapper() = default;
    KeyRemapper(const KeyRemapper&) = delete;
    KeyRemapper& operator=(const KeyRemapper&) = delete;

    // Replaces the whole table with the mappings of the text; malformed items are skipped with
    // a warning on the "KeyRemapper" channel.
    void setMapping(const char* text);
    // The mapped symbol, or the key itself when it has no mapping.
    uint32_t remapKey(uint32_t key) const;

    // The process-wide table behind "RemapKeys".
    static KeyRemapper& defInstance();

private:
    mutable std::mutex m_mutex;
    std::map<uint32_t, uint32_t> m_mapping;
};

// The "RemapKeys" parameter; setting it rebuilds the process-wide table (even when immutable).
class KeyMapParameter : public StringParameter
{
public:
    KeyMapParameter();

    using StringParameter::setParam;
    bool setParam(const char* value) override;
};

extern KeyMapParameter remapKeys;

} // namespace rfb
