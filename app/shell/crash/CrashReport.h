// A crash as the signal handler recorded it, read back from its pending report at the next
// launch, and its text in the reporter's standard format (the ".crash" files). The pending
// report is outside input: every line is bounded and checked before it is used.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

struct CrashReport
{
    int signal = 0;
    int code = 0;
    quint64 address = 0;
    // UTC, to the millisecond.
    QDateTime timestamp;
    qint64 pid = 0;
    QString processName;
    QStringList frames;

    // "SIGSEGV"; "SIG#<n>" for a signal without a name.
    QString signalName() const;
    // "SEGV_MAPERR", "SI_USER"...; "#<n>" for a code without a name.
    QString signalCode() const;

    // Nothing, with `error` set, for data that is not a whole pending report.
    static std::optional<CrashReport> Parse(const QByteArray& data, QString* error);
};

// The report as text: a header of labelled lines, then the crashed thread's frames. Its
// "Date/Time" label is followed, 17 characters after the label's start, by the crash time in
// GMT in 25 characters ("2026-12-14 22:57:35 +0000").
QString CrashReportText(const CrashReport& report);
