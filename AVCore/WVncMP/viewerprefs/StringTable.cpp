/*
 * Loads a JSON object into an in-memory map once, then answers lookups from that map without
 * touching the file again.
 */
#include "viewerprefs/StringTable.h"

#include "platform/defaults/PlistJson.h"

namespace viewerprefs
{

std::optional<StringTable> StringTable::FromFile(const std::string& path)
{
    auto value = platform::ReadPlistJsonFile(path);
    // An empty object still gives a table, whose lookups all return their fallback.
    if (!value || !value->IsDictionary())
        return std::nullopt;
    std::map<std::string, std::string> texts;
    for (const auto& [key, text] : value->DictionaryValue())
        if (text.IsString())
            texts.emplace(key, text.StringValue());
    return StringTable(std::move(texts));
}

std::string StringTable::Localized(const std::string& key, const std::string& fallback) const
{
    auto it = m_texts.find(key);
    return it == m_texts.end() ? fallback : it->second;
}

} // namespace viewerprefs
