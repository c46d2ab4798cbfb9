// Filling the string tables' formats, which take their arguments where "%@" stands.
#pragma once

#include <QString>
#include <QStringList>

namespace meeting {

// Each "%@" in turn becomes the next argument; the arguments are names and paths others chose,
// so they are never read as formats themselves (a "%@" inside one stays as it is).
inline QString FillFormat(const QString& format, const QStringList& arguments)
{
    QString text = format;
    qsizetype from = 0;
    for (const QString& argument : arguments)
    {
        const qsizetype at = text.indexOf(QLatin1String("%@"), from);
        if (at < 0)
            break;
        text.replace(at, 2, argument);
        from = at + argument.size();
    }
    return text;
}

inline QString FillFormat(const QString& format, const QString& argument)
{
    return FillFormat(format, QStringList{argument});
}

} // namespace meeting
