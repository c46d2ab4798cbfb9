// One property-list value: a boolean, an integer, a double, a string, an array or a dictionary
// of them, or nothing. Values copy deeply, so an edited copy never reaches the stored original.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace platform
{

class PlistValue
{
public:
    using Array = std::vector<PlistValue>;
    // Keys enumerate in byte order: "first in enumeration order" is stable across runs.
    using Dictionary = std::map<std::string, PlistValue>;

    PlistValue() = default;
    PlistValue(bool value) : m_value(value) {}
    PlistValue(int value) : m_value(int64_t{value}) {}
    PlistValue(unsigned value) : m_value(int64_t{value}) {}
    PlistValue(int64_t value) : m_value(value) {}
    PlistValue(double value) : m_value(value) {}
    PlistValue(const char* value) : m_value(std::string(value)) {}
    PlistValue(std::string value) : m_value(std::move(value)) {}
    PlistValue(Array value) : m_value(std::move(value)) {}
    PlistValue(Dictionary value) : m_value(std::move(value)) {}

    bool IsNull() const { return std::holds_alternative<std::monostate>(m_value); }
    bool IsBool() const { return std::holds_alternative<bool>(m_value); }
    bool IsInteger() const { return std::holds_alternative<int64_t>(m_value); }
    bool IsDouble() const { return std::holds_alternative<double>(m_value); }
    // A boolean, an integer or a double.
    bool IsNumber() const { return IsBool() || IsInteger() || IsDouble(); }
    bool IsString() const { return std::holds_alternative<std::string>(m_value); }
    bool IsArray() const { return std::holds_alternative<Array>(m_value); }
    bool IsDictionary() const { return std::holds_alternative<Dictionary>(m_value); }

    // Numbers convert among themselves; a string reads as the number it starts with; anything
    // else reads as false or 0, as a missing value does.
    bool BoolValue() const;
    int64_t IntegerValue() const;
    double DoubleValue() const;
    // The string, or an empty one for any other kind.
    const std::string& StringValue() const;

    // The contents; an empty one for any other kind.
    const Array& ArrayValue() const;
    const Dictionary& DictionaryValue() const;
    // Mutable contents; a value of another kind becomes an empty one of this kind first.
    Array& MutableArray();
    Dictionary& MutableDictionary();

    // The entry of a dictionary, or null when this is no dictionary or lacks the key.
    const PlistValue* Find(const std::string& key) const;
    // The entry of a dictionary, or an empty value when there is none.
    const PlistValue& Entry(const std::string& key) const;
    PlistValue* Find(const std::string& key);

    bool operator==(const PlistValue& other) const { return m_value == other.m_value; }

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, Array, Dictionary> m_value;
};

} // namespace platform
