// The base of every value object: made with std::make_shared, held as std::shared_ptr and never
// copied, so that two holders of one object see the same object, as windows and converters
// expect. Copies exist only as the explicit operations a value object names.
#pragma once

#include <QString>

struct ValueObject
{
    ValueObject() = default;
    ValueObject(const ValueObject&) = delete;
    ValueObject& operator=(const ValueObject&) = delete;

protected:
    ~ValueObject() = default;
};

// A "new" text: empty, and not null (a null QString stands for nil).
inline QString NewText()
{
    return QString(QLatin1StringView(""));
}
