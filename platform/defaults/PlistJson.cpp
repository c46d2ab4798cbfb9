#include "platform/defaults/PlistJson.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

bool FromJson(const rapidjson::Value& json, int depth, PlistValue& out)
{
    if (depth > kMaxPlistJsonDepth)
        return false;
    if (json.IsBool())
        out = PlistValue(json.GetBool());
    else if (json.IsInt64())
        out = PlistValue(json.GetInt64());
    else if (json.IsNumber())
        out = PlistValue(json.GetDouble());
    else if (json.IsString())
        out = PlistValue(std::string(json.GetString(), json.GetStringLength()));
    else if (json.IsArray())
    {
        auto& array = out.MutableArray();
        array.reserve(json.Size());
        for (const auto& element : json.GetArray())
        {
            PlistValue value;
            if (!FromJson(element, depth + 1, value))
                return false;
            array.push_back(std::move(value));
        }
    }
    else if (json.IsObject())
    {
        auto& dictionary = out.MutableDictionary();
        for (const auto& member : json.GetObject())
        {
            PlistValue value;
            if (!FromJson(member.value, depth + 1, value))
                return false;
            dictionary[std::string(member.name.GetString(), member.name.GetStringLength())] = std::move(value);
        }
    }
    else
        out = PlistValue();
    return true;
}

void ToJson(const PlistValue& value, rapidjson::Writer<rapidjson::StringBuffer>& writer)
{
    if (value.IsBool())
        writer.Bool(value.BoolValue());
    else if (value.IsInteger())
        writer.Int64(value.IntegerValue());
    else if (value.IsDouble() && std::isfinite(value.DoubleValue()))
        writer.Double(value.DoubleValue());
    else if (value.IsString())
        writer.String(value.StringValue().data(), static_cast<rapidjson::SizeType>(value.StringValue().size()));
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
    rapidjson::Document document;
    // Iterative: a deeply nested file cannot exhaust the stack while it is parsed.
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (document.HasParseError())
    {
        if (error)
            *error = std::string(rapidjson::GetParseError_En(document.GetParseError())) + " at offset " +
                     std::to_string(document.GetErrorOffset());
        return std::nullopt;
    }
    PlistValue value;
    if (!FromJson(document, 0, value))
    {
        if (error)
            *error = "nested too deeply";
        return std::nullopt;
    }
    return value;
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
