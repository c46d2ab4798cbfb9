// One field list serves both directions of a record converter: a converter walks the pairs
// (record field, object field) with ToObject or ToRecord, so the two directions cannot drift
// apart in which fields they carry.
//
// Numbers: record to object widens as the object's type says (an unsigned 32-bit record value
// is zero-extended into a 64-bit property, a byte into a signed flag is sign-extended); object
// to record keeps the low bits the record holds. Texts go through CPPTOOC_String and
// OCTOCPP_String, whose results are ignored: an empty record text keeps the object's text, a
// null object text keeps the record's.
#pragma once

#include "bridge/converters/TextConverters.h"

#include <QList>
#include <QString>

#include <memory>
#include <string>
#include <type_traits>

template <class T>
concept BridgeNumber = std::is_arithmetic_v<T>;

struct ToObject
{
    template <BridgeNumber Record, BridgeNumber Object>
    void operator()(const Record& record, Object& object) const
    {
        object = static_cast<Object>(record);
    }
    void operator()(const std::string& record, QString& object) const { CPPTOOC_String(record, &object); }
};

struct ToRecord
{
    template <BridgeNumber Record, BridgeNumber Object>
    void operator()(Record& record, const Object& object) const
    {
        record = static_cast<Record>(object);
    }
    void operator()(std::string& record, const QString& object) const { OCTOCPP_String(object, &record); }
};

// The list converters: the target emptied, then one new object per record, in order, appended
// when its conversion succeeds.
template <class Object, class Records, class Convert>
bool FillObjectList(const Records& source, QList<std::shared_ptr<Object>>* target, Convert convert)
{
    if (!target)
        return false;
    target->clear();
    for (const auto& record : source)
    {
        auto object = std::make_shared<Object>();
        if (convert(record, object))
            target->append(object);
    }
    return true;
}
