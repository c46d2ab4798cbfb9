/*
 * Translates incoming key symbols through a table that is rebuilt from text whenever the
 * "RemapKeys" parameter is set. Rebuilding and lookup take the same mutex, so a lookup sees the
 * old table or the new one, not a half-filled one.
 */
#include "WVncMP/rfb/server/KeyRemapper.h"

#include "WVncMP/rfb/LogWriter.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace rfb {

namespace {
LogWriter remapLog("KeyRemapper");
} // namespace

KeyMapParameter remapKeys;

KeyRemapper& KeyRemapper::defInstance()
{
    // Built on first use, so the constructor of the static remapKeys can already fill it during
    // start-up.
    static KeyRemapper instance;
    return instance;
}

void KeyRemapper::setMapping(const char* text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mapping.clear();
    if (!text)
        return;
    const char* item = text;
    while (*item) {
        const char* comma = std::strchr(item, ',');
        const size_t len = comma ? static_cast<size_t>(comma - item) : std::strlen(item);
        const std::string one(item, len);
        unsigned from = 0, to = 0;
        char op = 0;
        // "0xffe1->0xffe2" gives from 0xffe1, op '-' and to 0xffe2, three conversions; fewer mean
        // a malformed item. An empty item between two commas ends up there too.
        if (std::sscanf(one.c_str(), "0x%x%c>0x%x", &from, &op, &to) == 3) {
            if (op != '-' && op != '<')
                remapLog.error("warning: unknown operation %c>, assuming ->", op);
            // A later item replaces an earlier one with the same source. Lookups take a single
            // step: with "0x61->0x62,0x62->0x63" the key 0x61 becomes 0x62, not 0x63.
            m_mapping[from] = to;
            if (op == '<')
                m_mapping[to] = from;
        } else {
            remapLog.error("warning: bad mapping %.*s", static_cast<int>(len), item);
        }
        item = comma ? comma + 1 : item + len;
    }
}

uint32_t KeyRemapper::remapKey(uint32_t key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_mapping.find(key);
    return it == m_mapping.end() ? key : it->second;
}

KeyMapParameter::KeyMapParameter()
    : StringParameter("RemapKeys",
                      "Comma-separated list of incoming keysyms to remap.  Mappings are expressed "
                      "as two hex values, prefixed by 0x, and separated by ->",
                      "")
{
    // A virtual call made while the base class is being constructed would not reach the setParam()
    // override, so the default text is put in the table here.
    KeyRemapper::defInstance().setMapping(getDefaultStr().c_str());
}

bool KeyMapParameter::setParam(const char* value)
{
    KeyRemapper::defInstance().setMapping(value);
    return StringParameter::setParam(value);
}

} // namespace rfb
