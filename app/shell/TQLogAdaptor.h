// The application's own log lines: to the process's log output and, once the core has started
// and made its trace log, to that log as well. The text is written as it stands; a per-cent
// sign in it is never read as a format directive.
#pragma once

#include <QString>

class TQLogAdaptor
{
public:
    TQLogAdaptor() = delete;

    static void Log(const QString& text);
    // For text the caller has formatted (QString::arg); marked as such in the process's log.
    static void LogWithFormat(const QString& text);
};
