// The process-wide store of run-time settings: plain values, values that depend on client
// properties, and counters. Nothing is read from or written to disk.
#pragma once

#include "framework/IUnknown.h"

#include <cstdint>

// The application's property inquiry. Not reference counted; stays alive while installed.
class IGetClientProperty
{
public:
    // length: capacity of buffer on entry, the value's length on return. True when the
    // property has a value, left NUL-terminated in buffer.
    virtual bool GetPropertyValue(const char* name, char* buffer, uint32_t* length) = 0;

protected:
    ~IGetClientProperty() = default;
};

// One condition of LocalSet: the property must have this value.
struct CONFIG_CONDITION
{
    const char* szProperty;
    const char* szValue;
};

// {99df8337-2157-4758-8c09-6c085fef54ee}
inline constexpr IID IID_IConfigCenter = {
    0x99DF8337, 0x2157, 0x4758, {0x8C, 0x09, 0x6C, 0x08, 0x5F, 0xEF, 0x54, 0xEE}};

// Keys, values and property names are NUL-terminated byte strings compared byte for byte.
// A length passed by pointer is the buffer's capacity on entry and the value's length
// (without terminator) on return; a value that does not fit leaves the buffer untouched.
class IConfigCenter : public IUnknown
{
public:
    // True, also for a null key or value (then nothing is stored).
    virtual bool Set(const char* key, const char* value) = 0;
    virtual bool Get(const char* key, char* buffer, uint32_t* length) = 0;
    virtual bool Remove(const char* key) = 0;
    virtual bool Clear() = 0;
    virtual uint32_t GetCount() = 0;

    // True when the key had both condition lists and conditional values.
    virtual bool LocalRemove(const char* key) = 0;
    virtual bool LocalClear() = 0;
    virtual uint32_t LocalGetCount() = 0;
    // Stores value for key under the condition list (count 0: the key's default).
    virtual bool LocalSet(const char* key, const CONFIG_CONDITION* conditions, int32_t count,
                          const char* value) = 0;
    // The value whose conditions hold now, asking the inquiry interface; lists of more
    // properties win over shorter ones, the default comes last.
    virtual bool LocalGet(const char* key, char* buffer, uint32_t* length) = 0;
    virtual bool SetPropInquiryInterface(IGetClientProperty* inquiry) = 0;
    virtual bool GetPropInquiryInterface(IGetClientProperty** inquiry) = 0;

    // Checked typed reads; false leaves the output untouched. Booleans: "true"/"false" in
    // any case; integers: -?([1-9]\d*|0); decimals: the same with an optional ".\d+".
    virtual bool GetBool(const char* key, bool* value) = 0;
    virtual bool GetInt(const char* key, int64_t* value) = 0;
    virtual bool GetFloat(const char* key, double* value) = 0;
    virtual bool LocalGetBool(const char* key, bool* value) = 0;
    virtual bool LocalGetInt(const char* key, int64_t* value) = 0;
    virtual bool LocalGetFloat(const char* key, double* value) = 0;

    // Counters, separate from both value stores; answer the new value (0 for a null key).
    virtual int64_t Increase(const char* key, int64_t delta) = 0;
    virtual int64_t Decrease(const char* key, int64_t delta) = 0;

protected:
    ~IConfigCenter() = default;
};
