// Table-driven reading and writing of a section's keys: each row binds a key to a record field
// of its type (int, unsigned, short, flag or text). Rows marked one-way are skipped the other
// way, as the file has always been read and written.
#pragma once

#include "meetingcore/config/XmlPersist.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

struct ConfigField
{
    enum Way
    {
        kBoth,
        kWriteOnly,
        kReadOnly,
    };
    using Ref = std::variant<int32_t*, uint32_t*, uint16_t*, uint8_t*, std::string*>;

    const char* key;
    Ref ref;
    Way way = kBoth;
};

using ConfigFields = std::vector<ConfigField>;

// Fields of the open section; absent keys leave their fields unchanged.
void ReadFields(CXmlPersist& persist, const ConfigFields& fields);
void WriteFields(CXmlPersist& persist, const ConfigFields& fields);
// The same for a whole section: found (never created) to read, opened (created) to write,
// then closed, which saves a changed document. False when the section cannot be had, and for
// a write also when the document could not be saved.
bool ReadSection(CXmlPersist& persist, const char* name, const ConfigFields& fields);
bool WriteSection(CXmlPersist& persist, const char* name, const ConfigFields& fields);
