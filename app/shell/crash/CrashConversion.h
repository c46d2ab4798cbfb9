// The launch's conversion of a pending crash report into a readable ".crash" file in the data
// folder's "CrashReporter/" folder. Main thread, before the crash reporter is enabled again.
#pragma once

#include <QDateTime>
#include <QString>

class CrashReporter;

// The platform's standard date description: "yyyy-MM-dd HH:mm:ss +0000" of the date's digits as
// given (the offset is always written "+0000").
QString DateDescription(const QDateTime& date);

// The name-of-the-current-time form "yyyy-MM-dd HH:mm:ss+HHMM" (local time and its offset).
QString LocalTimeStamp(const QDateTime& now);

// Replaces the 25 characters that start 17 after "Date/Time" (the crash time in GMT) by the
// same time shifted to local wall-clock time. A text without the label, too short to hold
// the time, whose time does not parse, or whose local time does not fit the 25 characters is
// answered unchanged.
QString ShiftCrashTimeToLocal(const QString& text);

// Loads, parses and converts the pending report, then purges it. Answers the ".crash" file's
// path, empty when nothing was written (nothing pending, or the report could not be loaded or
// parsed: logged and purged). `crashFolder` is made when missing.
QString ConvertPendingCrashReport(const CrashReporter& reporter, const QString& crashFolder, const QDateTime& now);
