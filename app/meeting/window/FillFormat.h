// Filling the string tables' formats, which take their argument where "%@" stands.
#pragma once

#include <QString>

namespace meeting {

// The first "%@" becomes the argument; the arguments are names and paths others chose, so they
// are never read as formats themselves.
inline QString FillFormat(const QString& format, const QString& argument)
{
    QString text = format;
    const qsizetype at = text.indexOf(QLatin1String("%@"));
    if (at >= 0)
        text.replace(at, 2, argument);
    return text;
}

} // namespace meeting
