/*
 * Reads a value as whatever kind the caller asks for, converting between numbers, booleans and
 * strings and falling back to zero or empty instead of failing. Boolean and double reads hand the
 * kinds they don't treat themselves to IntegerValue. The Mutable methods, by contrast, change the
 * value's kind.
 */
#include "platform/defaults/PlistValue.h"

#include <cmath>
#include <cstdlib>

namespace platform
{

namespace
{

// Returned by reference when the kind does not match, so they must outlive each call.
const std::string kEmptyString;
const PlistValue::Array kEmptyArray;
const PlistValue::Dictionary kEmptyDictionary;

} // namespace

// Doubles are tested directly: 0.5 is true, though IntegerValue would cut it to 0.
bool PlistValue::BoolValue() const
{
    if (IsDouble())
        return DoubleValue() != 0.0;
    return IntegerValue() != 0;
}

int64_t PlistValue::IntegerValue() const
{
    if (const auto* value = std::get_if<bool>(&m_value))
        return *value ? 1 : 0;
    if (const auto* value = std::get_if<int64_t>(&m_value))
        return *value;
    if (const auto* value = std::get_if<double>(&m_value))
    {
        // NaN and out-of-range doubles would be undefined to convert; they read as 0 or saturate.
        if (std::isnan(*value))
            return 0;
        // The limit lies just below 2^63, about 9.223e18, so the cast below stays in range.
        if (*value >= 9.2e18)
            return INT64_MAX;
        if (*value <= -9.2e18)
            return INT64_MIN;
        return static_cast<int64_t>(*value);
    }
    // Reads leading digits: "12px" gives 12, and text without a number gives 0.
    if (const auto* value = std::get_if<std::string>(&m_value))
        return std::strtoll(value->c_str(), nullptr, 10);
    return 0;
}

double PlistValue::DoubleValue() const
{
    if (const auto* value = std::get_if<double>(&m_value))
        return *value;
    if (const auto* value = std::get_if<std::string>(&m_value))
        return std::strtod(value->c_str(), nullptr);
    return static_cast<double>(IntegerValue());
}

const std::string& PlistValue::StringValue() const
{
    const auto* value = std::get_if<std::string>(&m_value);
    return value ? *value : kEmptyString;
}

const PlistValue::Array& PlistValue::ArrayValue() const
{
    const auto* value = std::get_if<Array>(&m_value);
    return value ? *value : kEmptyArray;
}

const PlistValue::Dictionary& PlistValue::DictionaryValue() const
{
    const auto* value = std::get_if<Dictionary>(&m_value);
    return value ? *value : kEmptyDictionary;
}

// A value of another kind is discarded and replaced by an empty array.
PlistValue::Array& PlistValue::MutableArray()
{
    if (!IsArray())
        m_value = Array{};
    return std::get<Array>(m_value);
}

PlistValue::Dictionary& PlistValue::MutableDictionary()
{
    if (!IsDictionary())
        m_value = Dictionary{};
    return std::get<Dictionary>(m_value);
}

// Null means either no such key or not a dictionary. The pointer refers into this value and must
// not outlive it.
const PlistValue* PlistValue::Find(const std::string& key) const
{
    const auto* dictionary = std::get_if<Dictionary>(&m_value);
    if (!dictionary)
        return nullptr;
    auto it = dictionary->find(key);
    return it == dictionary->end() ? nullptr : &it->second;
}

// Never null, so lookups can be chained: if "a" is absent, Entry("a").Entry("b") still yields the
// shared missing value.
const PlistValue& PlistValue::Entry(const std::string& key) const
{
    static const PlistValue kMissing;
    const PlistValue* value = Find(key);
    return value ? *value : kMissing;
}

PlistValue* PlistValue::Find(const std::string& key)
{
    auto* dictionary = std::get_if<Dictionary>(&m_value);
    if (!dictionary)
        return nullptr;
    auto it = dictionary->find(key);
    return it == dictionary->end() ? nullptr : &it->second;
}

} // namespace platform
