/*
 * Holds named settings whose values can be set from text at run time. Each parameter enters its
 * configuration's singly linked list when constructed and leaves it when destroyed; one mutex
 * guards the lists of all configurations. Bool and int values are stored atomically, while string
 * and binary values sit behind m_mutex and are handed out as copies. A setter called on an
 * immutable parameter changes nothing, and where it has a result it still reports success.
 */
#include "WVncMP/rfb/Configuration.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rfb/LogWriter.h"
#include "WVncMP/rfb/util.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace rfb {

namespace {
LogWriter configLog("Config");

// Guards every configuration's parameter list; constant-initialised for static start-up.
std::mutex g_listMutex;
} // namespace

Configuration::Configuration(const char* name) : m_name(name) {}

Configuration::~Configuration()
{
    // Parameters may outlive their configuration; with m_pConf null, their destructors skip
    // unlink().
    std::lock_guard<std::mutex> lock(g_listMutex);
    for (VoidParameter* p = m_pHead; p; p = p->m_pNext)
        p->m_pConf = nullptr;
}

Configuration* Configuration::global()
{
    // Never destroyed: parameters in other files may outlive any static of this one.
    static Configuration* global = new Configuration("Global");
    return global;
}

VoidParameter* Configuration::head() const
{
    std::lock_guard<std::mutex> lock(g_listMutex);
    return m_pHead;
}

void Configuration::link(VoidParameter* p)
{
    std::lock_guard<std::mutex> lock(g_listMutex);
    // New parameters go in front, so the list runs from the newest to the oldest.
    p->m_pNext = m_pHead;
    m_pHead = p;
}

void Configuration::unlink(VoidParameter* p)
{
    std::lock_guard<std::mutex> lock(g_listMutex);
    if (p->m_pConf != this)
        return;
    // pp points at the link that leads to the current parameter, so removing the head needs no
    // case of its own.
    for (VoidParameter** pp = &m_pHead; *pp; pp = &(*pp)->m_pNext) {
        if (*pp == p) {
            *pp = p->m_pNext;
            break;
        }
    }
}

VoidParameter::VoidParameter(const char* name, const char* description, Configuration* conf)
    : m_pConf(conf ? conf : Configuration::global()), m_szName(name), m_szDescription(description)
{
    m_pConf->link(this);
}

VoidParameter::~VoidParameter()
{
    if (m_pConf)
        m_pConf->unlink(this);
}

// ---- BoolParameter

BoolParameter::BoolParameter(const char* name, const char* description, bool defaultValue,
                             Configuration* conf)
    : VoidParameter(name, description, conf), m_bValue(defaultValue), m_bDefault(defaultValue)
{
}

bool BoolParameter::setParam(const char* value)
{
    if (immutable())
        return true;
    // Null or empty text counts as true, and so does "ON", since case is ignored.
    if (!value || *value == '\0' || strcasecmp(value, "1") == 0 || strcasecmp(value, "on") == 0 ||
        strcasecmp(value, "true") == 0 || strcasecmp(value, "yes") == 0) {
        m_bValue.store(true);
        return true;
    }
    if (strcasecmp(value, "0") == 0 || strcasecmp(value, "off") == 0 ||
        strcasecmp(value, "false") == 0 || strcasecmp(value, "no") == 0) {
        m_bValue.store(false);
        return true;
    }
    // Any other text leaves the value as it was.
    configLog.error("Bool parameter %s: invalid value '%s'", getName(), value);
    return false;
}

bool BoolParameter::setParam()
{
    // The bool argument picks the overload that stores the value, not the one that parses text.
    setParam(true);
    return true;
}

void BoolParameter::setParam(bool value)
{
    if (!immutable())
        m_bValue.store(value);
}

// ---- IntParameter

IntParameter::IntParameter(const char* name, const char* description, int defaultValue,
                           int minValue, int maxValue, Configuration* conf)
    : VoidParameter(name, description, conf), m_nValue(defaultValue), m_nDefault(defaultValue),
      m_nMin(minValue), m_nMax(maxValue)
{
}

bool IntParameter::setParam(const char* value)
{
    if (immutable())
        return true;
    // strtol stops at the first character that is no digit: "12abc" gives 12 and "abc" gives 0, as
    // null does. The range check below applies to these as well.
    long v = value ? std::strtol(value, nullptr, 10) : 0;
    if (v < m_nMin || v > m_nMax)
        return false;
    m_nValue.store(static_cast<int>(v));
    return true;
}

bool IntParameter::setParam(int value)
{
    if (immutable())
        return true;
    // Both bounds are allowed values: with 0 to 10, 10 is stored, while 11 is refused and the old
    // value stays.
    if (value < m_nMin || value > m_nMax)
        return false;
    m_nValue.store(value);
    return true;
}

// ---- StringParameter

StringParameter::StringParameter(const char* name, const char* description,
                                 const char* defaultValue, Configuration* conf)
    : VoidParameter(name, description, conf), m_szDefault(defaultValue)
{
    // The base class is complete by now, so the throw runs its destructor, which takes the
    // parameter out of the list again.
    if (!defaultValue) {
        std::fprintf(stderr, "Default value <null> for %s not allowed\n", name);
        throw rdr::Exception("Default value <null> not allowed");
    }
    m_value = defaultValue;
}

bool StringParameter::setParam(const char* value)
{
    if (immutable())
        return true;
    if (!value)
        throw rdr::Exception("setParam(<null>) not allowed");
    std::lock_guard<std::mutex> lock(m_mutex);
    m_value = value;
    return true;
}

std::string StringParameter::getValue() const
{
    // The copy is made before the lock is released, so a setParam() in another thread cannot alter
    // it midway.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_value;
}

// ---- BinaryParameter

BinaryParameter::BinaryParameter(const char* name, const char* description,
                                 const void* defaultValue, size_t defaultLength, Configuration* conf)
    : VoidParameter(name, description, conf), m_pDefault(static_cast<const uint8_t*>(defaultValue)),
      m_nDefaultLength(defaultValue ? defaultLength : 0)
{
    // A null default has length 0 here, whatever length was passed, and leaves the value empty.
    if (m_nDefaultLength)
        m_value.assign(m_pDefault, m_pDefault + m_nDefaultLength);
}

bool BinaryParameter::setParam(const char* value)
{
    if (immutable())
        return true;
    std::vector<uint8_t> bytes;
    bool ok = value && HexToBin(value, &bytes);
    // Decoding is already done, so the lock covers little more than the swap. Being declared after
    // bytes, it is released before the old value is freed.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_value.swap(bytes);
    return ok;
}

void BinaryParameter::setParam(const void* data, size_t length)
{
    if (immutable())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Null data or a length of 0 empties the value instead of leaving it.
    if (data && length)
        m_value.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    else
        m_value.clear();
}

std::string BinaryParameter::getDefaultStr() const
{
    // Takes no lock: the default is set in the constructor and the setters leave it alone.
    return BinToHex(m_pDefault, m_nDefaultLength);
}

std::string BinaryParameter::getValueStr() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return BinToHex(m_value.data(), m_value.size());
}

std::vector<uint8_t> BinaryParameter::getData() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_value;
}

} // namespace rfb
