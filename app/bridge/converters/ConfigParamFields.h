// The converters' and the configuration adaptor's own helpers: a field list is a function
// object that walks the pairs (record field, object field) with a copy (FieldCopy.h), so that
// both directions of a group carry the same fields in record order.
#pragma once

#include "bridge/converters/FieldCopy.h"

#include <memory>

// Record to object: false, and nothing changed, for a null target.
template <class Record, class Object, class Fields, class Copy = ToObject>
bool RecordToObject(const Record& source, const std::shared_ptr<Object>& target, Fields fields,
                    Copy copy = {})
{
    if (!target)
        return false;
    fields(source, *target, copy);
    return true;
}

// Object to record: false, and nothing changed, for a null source or target.
template <class Record, class Object, class Fields, class Copy = ToRecord>
bool ObjectToRecord(const std::shared_ptr<Object>& source, Record* target, Fields fields,
                    Copy copy = {})
{
    if (!source || !target)
        return false;
    fields(*target, *source, copy);
    return true;
}

// Camera control: the adaptor copies it in place both ways, the converter towards the core.
struct CameraFields
{
    template <class Record, class Object, class Copy>
    void operator()(Record& record, Object& object, Copy copy) const
    {
        copy(record.nDevIndex, object.nDevIndex);
        copy(record.nCameraType, object.nCameraType);
        copy(record.nControlPort, object.nControlPort);
        copy(record.nBaudRate, object.nBaudRate);
        copy(record.nAddrCode, object.nAddrCode);
    }
};
