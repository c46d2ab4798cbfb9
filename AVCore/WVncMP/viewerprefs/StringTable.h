// A table of localized texts by key, read from a JSON file of the application's resources
// ("lang/<language>.lproj/Localizable.json", an object of key → text).
#pragma once

#include <map>
#include <optional>
#include <string>

namespace viewerprefs
{

class StringTable
{
public:
    StringTable() = default;
    explicit StringTable(std::map<std::string, std::string> texts) : m_texts(std::move(texts)) {}

    // The table of the file; none when it cannot be read or is no object. Entries whose value
    // is not a text are left out.
    static std::optional<StringTable> FromFile(const std::string& path);

    // The text of key, or fallback when the table has none.
    std::string Localized(const std::string& key,
                          const std::string& fallback = std::string()) const;

private:
    std::map<std::string, std::string> m_texts;
};

} // namespace viewerprefs
