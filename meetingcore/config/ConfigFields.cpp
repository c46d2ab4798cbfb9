/*
 * Moves values between an open XML section and the record fields that a table points to. The
 * section functions wrap the field functions: they find or open the section, run through the rows
 * and close it again. For each row, std::visit picks the persist call from the pointer type, so a
 * new field type needs a branch in both ReadFields and WriteFields.
 */
#include "meetingcore/config/ConfigFields.h"

namespace {

// Merges several lambdas into one callable, from which overload resolution picks the one matching
// the pointer held.
template <class... Ts> struct Overloaded : Ts...
{
    using Ts::operator()...;
};
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

void ReadFields(CXmlPersist& persist, const ConfigFields& fields)
{
    for (const ConfigField& field : fields)
    {
        if (field.way == ConfigField::kWriteOnly)
            continue;
        const char* key = field.key;
        std::visit(Overloaded{
                       [&](int32_t* value) { persist.GetInt(key, *value); },
                       [&](uint32_t* value) {
                           // The file holds these as signed numbers: 4294967295 is written as -1,
                           // and the cast turns -1 back into 4294967295. An absent key skips the
                           // assignment.
                           int32_t parsed = 0;
                           if (persist.GetInt(key, parsed))
                               *value = static_cast<uint32_t>(parsed);
                       },
                       [&](uint16_t* value) { persist.GetShort(key, *value); },
                       [&](uint8_t* value) { persist.GetBool(key, *value); },
                       [&](std::string* value) { persist.GetString(key, *value); },
                   },
                   field.ref);
    }
}

void WriteFields(CXmlPersist& persist, const ConfigFields& fields)
{
    for (const ConfigField& field : fields)
    {
        if (field.way == ConfigField::kReadOnly)
            continue;
        const char* key = field.key;
        std::visit(Overloaded{
                       [&](int32_t* value) { persist.SetInt(key, *value); },
                       // Written "%d" as the file has always held them.
                       [&](uint32_t* value) { persist.SetInt(key, static_cast<int32_t>(*value)); },
                       [&](uint16_t* value) { persist.SetShort(key, *value); },
                       [&](uint8_t* value) { persist.SetBool(key, *value); },
                       [&](std::string* value) { persist.SetString(key, *value); },
                   },
                   field.ref);
    }
}

bool ReadSection(CXmlPersist& persist, const char* name, const ConfigFields& fields)
{
    // Nothing was opened on this path, so there is nothing to close.
    if (!persist.FindSection(name))
        return false;
    ReadFields(persist, fields);
    persist.CloseSection();
    return true;
}

bool WriteSection(CXmlPersist& persist, const char* name, const ConfigFields& fields)
{
    if (!persist.OpenSection(name))
        return false;
    WriteFields(persist, fields);
    return persist.CloseSection();
}
