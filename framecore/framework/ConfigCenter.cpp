/*
 * Keeps settings in memory in three stores: plain values by key, conditional values by key and
 * property conditions, and integer counters, each behind its own lock. A conditional write files
 * the value under a text built from its conditions and records the list of property names. A
 * conditional read walks those lists, asks the inquiry object for the current property values,
 * rebuilds the same text and looks it up. Typed reads find the text first and then parse it. Until
 * another inquiry is set, the centre answers for itself and only unconditional values are found.
 */
#include "framework/ConfigCenter.h"

#include "framework/ConfigValueText.h"
#include "log/Log.h"

#include <cstring>
#include <limits>

namespace {

const char* Printable(const char* text) { return text ? text : "(null)"; }

// Builds the lookup text one condition at a time: vendor=a and model=b become "vendor:a,model:b,".
// LocalSet and LocalGet must build it alike, or stored values would no longer be found.
void AppendCondition(std::string* text, const char* property, const char* value)
{
    text->append(property).append(":").append(value).append(",");
}

// Copies value with its terminator when it fits the capacity; the length is reported either way.
bool CopyOut(const std::string& value, char* buffer, uint32_t* length)
{
    // Strictly less, to leave room for the terminator: "abc" needs a capacity of 4, and with 3
    // nothing is copied. Either way the length becomes 3, so a retry must add one byte.
    const bool fits = value.size() < *length;
    if (fits)
        std::memcpy(buffer, value.c_str(), value.size() + 1);
    *length = static_cast<uint32_t>(value.size());
    return fits;
}

} // namespace

bool CConfigCenter::RelyPropCmp::operator()(const std::vector<std::string>& a,
                                            const std::vector<std::string>& b) const
{
    // The most specific condition is tried first, so a device-specific value beats a
    // vendor-wide one, and the default (no properties) comes last.
    if (a.size() != b.size())
        return a.size() > b.size();
    return a < b; // std::string compares bytes, a shorter prefix first
}

CConfigCenter::CConfigCenter(IUnknown* outer)
    : CFrameUnknown("ConfigCenter", outer, nullptr), m_pInquiry(this)
{
}

CConfigCenter::~CConfigCenter() = default;

HRESULT CConfigCenter::QueryInterface(REFIID iid, void** out) { return GetOwner()->QueryInterface(iid, out); }
uint32_t CConfigCenter::AddRef() { return GetOwner()->AddRef(); }
uint32_t CConfigCenter::Release() { return GetOwner()->Release(); }

HRESULT CConfigCenter::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IConfigCenter)
        return GetInterface(static_cast<IConfigCenter*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

bool CConfigCenter::GetPropertyValue(const char*, char*, uint32_t*) { return false; }

bool CConfigCenter::Set(const char* key, const char* value)
{
    if (!key || !value)
        return true;
    WBASELIB::WAutoLock guard(&m_plainLock);
    m_plain[key] = value;
    return true;
}

bool CConfigCenter::Get(const char* key, char* buffer, uint32_t* length)
{
    if (!key || !buffer || !length)
        return false;
    WBASELIB::WAutoLock guard(&m_plainLock);
    auto found = m_plain.find(key);
    return found != m_plain.end() && CopyOut(found->second, buffer, length);
}

bool CConfigCenter::Remove(const char* key)
{
    if (!key)
        return false;
    WBASELIB::WAutoLock guard(&m_plainLock);
    return m_plain.erase(key) > 0;
}

bool CConfigCenter::Clear()
{
    WBASELIB::WAutoLock guard(&m_plainLock);
    m_plain.clear();
    return true;
}

uint32_t CConfigCenter::GetCount()
{
    WBASELIB::WAutoLock guard(&m_plainLock);
    return static_cast<uint32_t>(m_plain.size());
}

bool CConfigCenter::LocalRemove(const char* key)
{
    if (!key)
        return false;
    WBASELIB::WAutoLock guard(&m_localLock);
    // Two separate statements, because a short-circuiting && would leave the values in place when
    // the first erase finds nothing.
    const bool hadLists = m_conditionLists.erase(key) > 0;
    const bool hadValues = m_localValues.erase(key) > 0;
    return hadLists && hadValues;
}

bool CConfigCenter::LocalClear()
{
    WBASELIB::WAutoLock guard(&m_localLock);
    m_conditionLists.clear();
    m_localValues.clear();
    return true;
}

uint32_t CConfigCenter::LocalGetCount()
{
    WBASELIB::WAutoLock guard(&m_localLock);
    // Counts keys, not values: a key with a default and two conditional values counts once.
    return static_cast<uint32_t>(m_localValues.size());
}

bool CConfigCenter::LocalSet(const char* key, const CONFIG_CONDITION* conditions, int32_t count,
                             const char* value)
{
    // Names only: a value may be a secret (a key, a password), and trace files are kept.
    KES_LOGT("LocalSet key = %s", Printable(key));
    // A negative count is a caller's fault, not an empty list: refusing it keeps a broken
    // caller from overwriting the key's default.
    if (!key || !value || count < 0 || (!conditions && count != 0))
        return false;
    // Each pair is checked before the maps are touched; a null would otherwise reach std::string,
    // which cannot take one.
    for (int32_t i = 0; i < count; ++i)
        if (!conditions[i].szProperty || !conditions[i].szValue)
            return false;

    std::string conditionText;
    NameList names;
    for (int32_t i = 0; i < count; ++i)
    {
        KES_LOGT("LocalSet listCond[%d],Property = %s", i, conditions[i].szProperty);
        AppendCondition(&conditionText, conditions[i].szProperty, conditions[i].szValue);
        names.emplace_back(conditions[i].szProperty);
    }
    // One character assigned by count: assigning the literal "," makes GCC 12 at -O2 warn of an
    // overlapping copy that cannot happen (-Wrestrict, a false positive).
    if (count == 0)
        conditionText.assign(1, ',');

    WBASELIB::WAutoLock guard(&m_localLock);
    // Both maps change under one lock, so a reader sees the value and its name list together. The
    // same conditions in the same order replace the old value; another order makes a separate
    // entry. Values for vendor:a and vendor:b share the one list {vendor}.
    m_localValues[key][conditionText] = value;
    m_conditionLists[key].insert(std::move(names));
    return true;
}

bool CConfigCenter::LocalGet(const char* key, char* buffer, uint32_t* length)
{
    if (!key || !buffer || !length)
        return false;
    // Held across the inquiry calls, so the inquiry cannot be swapped out while in use.
    WBASELIB::WAutoLock guard(&m_localLock);
    if (!m_pInquiry)
        return false;
    auto lists = m_conditionLists.find(key);
    auto values = m_localValues.find(key);
    if (lists == m_conditionLists.end() || values == m_localValues.end())
        return false;

    // The first list whose text has a stored value decides. With values for vendor:a and for no
    // condition, the answer "a" picks the former, while "c" matches nothing there and falls
    // through to the default.
    for (const NameList& names : lists->second)
    {
        std::string conditionText;
        bool answered = true;
        for (const std::string& name : names)
        {
            char answer[kValueBufferSize] = {};
            uint32_t answerLength = kValueBufferSize;
            if (!m_pInquiry->GetPropertyValue(name.c_str(), answer, &answerLength))
            {
                KES_LOGT("GetPropertyValue failed,key = %s", name.c_str());
                // One unanswered property rules out this whole list, but the later, less specific
                // ones still get their turn.
                answered = false;
                break;
            }
            // The answer is read as text but never past the buffer, terminated or not.
            const std::string value(answer, strnlen(answer, sizeof(answer)));
            KES_LOGT("GetPropertyValue key = %s", name.c_str());
            AppendCondition(&conditionText, name.c_str(), value.c_str());
        }
        if (!answered)
            continue;
        if (names.empty())
            conditionText.assign(1, ',');
        auto found = values->second.find(conditionText);
        if (found == values->second.end())
            continue;
        const uint32_t capacity = *length;
        if (CopyOut(found->second, buffer, length))
        {
            KES_LOGT("LocalGet key = %s", key);
            return true;
        }
        KES_LOGT("LocalGet key = %s,valLen = %d is too small", key, static_cast<int>(capacity));
        // A match that does not fit ends the search, since going on could return a less specific
        // value in its place.
        return false;
    }
    return false;
}

bool CConfigCenter::SetPropInquiryInterface(IGetClientProperty* inquiry)
{
    WBASELIB::WAutoLock guard(&m_localLock);
    // Only the pointer is kept and no reference is taken here, so the inquiry must stay alive
    // until it is replaced. With null, LocalGet fails until an inquiry is set again.
    m_pInquiry = inquiry;
    return true;
}

bool CConfigCenter::GetPropInquiryInterface(IGetClientProperty** inquiry)
{
    if (!inquiry)
        return false;
    WBASELIB::WAutoLock guard(&m_localLock);
    *inquiry = m_pInquiry;
    return true;
}

template <typename T, typename Parse>
bool CConfigCenter::ReadPlain(const char* key, T* value, Parse parse)
{
    if (!key || !value)
        return false;
    WBASELIB::WAutoLock guard(&m_plainLock);
    auto found = m_plain.find(key);
    // Parsed under the lock because c_str() points into the map's own string, which a concurrent
    // Set could change.
    return found != m_plain.end() && parse(found->second.c_str(), value);
}

template <typename T, typename Parse>
bool CConfigCenter::ReadLocal(const char* key, T* value, Parse parse)
{
    if (!value)
        return false;
    char text[kValueBufferSize] = {};
    // Texts of up to 511 characters fit beside the terminator; a longer one makes LocalGet, and so
    // the typed read, fail.
    uint32_t length = kValueBufferSize;
    return LocalGet(key, text, &length) && parse(text, value);
}

bool CConfigCenter::GetBool(const char* key, bool* value)
{
    return ReadPlain(key, value, FRAMEWORKSDK::ParseConfigBool);
}

bool CConfigCenter::GetInt(const char* key, int64_t* value)
{
    return ReadPlain(key, value, FRAMEWORKSDK::ParseConfigInt);
}

bool CConfigCenter::GetFloat(const char* key, double* value)
{
    return ReadPlain(key, value, FRAMEWORKSDK::ParseConfigFloat);
}

bool CConfigCenter::LocalGetBool(const char* key, bool* value)
{
    return ReadLocal(key, value, FRAMEWORKSDK::ParseConfigBool);
}

bool CConfigCenter::LocalGetInt(const char* key, int64_t* value)
{
    return ReadLocal(key, value, FRAMEWORKSDK::ParseConfigInt);
}

bool CConfigCenter::LocalGetFloat(const char* key, double* value)
{
    return ReadLocal(key, value, FRAMEWORKSDK::ParseConfigFloat);
}

int64_t CConfigCenter::AddToCounter(const char* key, int64_t delta, bool subtract)
{
    if (!key)
        return 0;
    WBASELIB::WAutoLock guard(&m_counterLock);
    // An unknown key starts at 0, so Decrease by 3 on a new key stores and returns -3.
    int64_t& counter = m_counters[key];
    int64_t result;
    // Usage counts never wrap: a counter pinned at a limit still compares as "too many".
    const bool overflow = subtract ? __builtin_sub_overflow(counter, delta, &result)
                                   : __builtin_add_overflow(counter, delta, &result);
    if (overflow)
    {
        // The sign of delta tells which limit was passed: subtracting -1 from the maximum stays at
        // the maximum, and adding -1 to the minimum stays at the minimum.
        const bool up = subtract ? delta < 0 : delta > 0;
        result = up ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    counter = result;
    return result;
}

int64_t CConfigCenter::Increase(const char* key, int64_t delta) { return AddToCounter(key, delta, false); }
int64_t CConfigCenter::Decrease(const char* key, int64_t delta) { return AddToCounter(key, delta, true); }
