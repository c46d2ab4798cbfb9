#include "platform/defaults/PlistJson.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace platform
{

namespace
{

// Builds the value as the reader walks the text. Numbers arrive as their text: an integer
// literal that fits 64 bits is an integer, anything else a correctly rounded double (strtod),
// so a double written out reads back as the very same double, save after save.
class PlistBuilder
{
public:
    bool Null() { return Add(PlistValue()); }
    bool Bool(bool value) { return Add(PlistValue(value)); }
    bool Int(int value) { return Add(PlistValue(value)); }
    bool Uint(unsigned value) { return Add(PlistValue(value)); }
    bool Int64(int64_t value) { return Add(PlistValue(value)); }
    bool Uint64(uint64_t value) { return Add(PlistValue(static_cast<double>(value))); }
    bool Double(double value) { return Add(PlistValue(value)); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool)
    {
        const std::string number(text, length);
        if (number.find_first_of(".eE") == std::string::npos)
        {
            errno = 0;
            char* end = nullptr;
            const long long integer = std::strtoll(number.c_str(), &end, 10);
            if (errno == 0 && *end == '\0')
                return Add(PlistValue(static_cast<int64_t>(integer)));
        }
        // A number beyond every double is refused, as JSON cannot write it back.
        const double value = std::strtod(number.c_str(), nullptr);
        return std::isfinite(value) && Add(PlistValue(value));
    }
    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        return Add(PlistValue(std::string(text, length)));
    }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        m_key.assign(text, length);
        return true;
    }
    bool StartObject() { return Open(PlistValue(PlistValue::Dictionary{})); }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool StartArray() { return Open(PlistValue(PlistValue::Array{})); }
    bool EndArray(rapidjson::SizeType) { return Close(); }

    bool TooDeep() const { return m_tooDeep; }
    PlistValue Take() { return std::move(m_root); }

private:
    // Where the next value goes: the root, the end of the open array, or the open dictionary
    // under the last key.
    PlistValue* Add(PlistValue value)
    {
        if (m_open.empty())
        {
            m_root = std::move(value);
            return &m_root;
        }
        PlistValue& container = *m_open.back();
        if (container.IsArray())
        {
            container.MutableArray().push_back(std::move(value));
            return &container.MutableArray().back();
        }
        PlistValue& slot = container.MutableDictionary()[m_key];
        slot = std::move(value);
        return &slot;
    }
    bool Open(PlistValue container)
    {
        if (static_cast<int>(m_open.size()) >= kMaxPlistJsonDepth)
        {
            m_tooDeep = true;
            return false;
        }
        m_open.push_back(Add(std::move(container)));
        return true;
    }
    bool Close()
    {
        m_open.pop_back();
        return true;
    }

    PlistValue m_root;
    // Open containers, outermost first. A container's address holds while it is open: only
    // the innermost one grows.
    std::vector<PlistValue*> m_open;
    std::string m_key;
    bool m_tooDeep = false;
};

void ToJson(const PlistValue& value, rapidjson::Writer<rapidjson::StringBuffer>& writer)
{
    if (value.IsBool())
        writer.Bool(value.BoolValue());
    else if (value.IsInteger())
        writer.Int64(value.IntegerValue());
    else if (value.IsDouble() && std::isfinite(value.DoubleValue()))
        writer.Double(value.DoubleValue());
    else if (value.IsString())
        writer.String(value.StringValue().data(),
                      static_cast<rapidjson::SizeType>(value.StringValue().size()));
    else if (value.IsArray())
    {
        writer.StartArray();
        for (const auto& element : value.ArrayValue())
            ToJson(element, writer);
        writer.EndArray();
    }
    else if (value.IsDictionary())
    {
        writer.StartObject();
        for (const auto& [key, element] : value.DictionaryValue())
        {
            writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
            ToJson(element, writer);
        }
        writer.EndObject();
    }
    else
        writer.Null(); // also a NaN or infinite double, which JSON cannot carry
}

} // namespace

std::optional<PlistValue> ParsePlistJson(std::string_view text, std::string* error)
{
    PlistBuilder builder;
    rapidjson::Reader reader;
    rapidjson::MemoryStream stream(text.data(), text.size());
    // Iterative: a deeply nested file cannot exhaust the stack while it is parsed.
    const rapidjson::ParseResult result =
        reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag>(
            stream, builder);
    if (builder.TooDeep())
    {
        if (error)
            *error = "nested too deeply";
        return std::nullopt;
    }
    if (result.IsError())
    {
        if (error)
            *error = std::string(rapidjson::GetParseError_En(result.Code())) + " at offset " +
                     std::to_string(result.Offset());
        return std::nullopt;
    }
    return builder.Take();
}

std::optional<PlistValue> ReadPlistJsonFile(const std::string& path, std::string* error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        if (error)
            *error = "cannot open " + path;
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return ParsePlistJson(text.str(), error);
}

std::string WritePlistJson(const PlistValue& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    ToJson(value, writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace platform
