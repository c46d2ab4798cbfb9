// Lets GoogleTest print texts in failure messages as text rather than as bytes.
#pragma once

#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << (text.isNull() ? "(null)" : '"' + text.toStdString() + '"');
}
