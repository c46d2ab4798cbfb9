/*
 * Turns the crash reporter's pending report into a text file whose crash time reads as local time.
 * ConvertPendingCrashReport drives the steps: load, parse, render as text, shift the time, save
 * under a name made from the current time. Once a report is pending, each way out purges it,
 * failures included, so the next launch does not meet the same report again.
 */
#include "shell/crash/CrashConversion.h"

#include "shell/GlobalMethods.h"
#include "shell/TQLogAdaptor.h"
#include "shell/crash/CrashReport.h"
#include "shell/crash/CrashReporter.h"

#include <QDir>
#include <QSaveFile>
#include <QTimeZone>

namespace {

// Counted from the first letter of "Date/Time": nine characters of label and eight more before the
// time starts.
constexpr qsizetype kTimeOffset = 17;
// Nineteen characters of date and time, a blank, and five of zone offset.
constexpr qsizetype kTimeLength = 25;

} // namespace

QString DateDescription(const QDateTime& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

QString LocalTimeStamp(const QDateTime& now)
{
    const QDateTime local = now.toLocalTime();
    const int offset = local.offsetFromUtc();
    // The sign is written apart, so hours and minutes come from the absolute value: -12600 seconds
    // is 210 minutes and gives "-0330".
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
           QStringLiteral("%1%2%3")
               .arg(offset < 0 ? QChar(u'-') : QChar(u'+'))
               .arg(minutes / 60, 2, 10, QChar(u'0'))
               .arg(minutes % 60, 2, 10, QChar(u'0'));
}

QString ShiftCrashTimeToLocal(const QString& text)
{
    const qsizetype label = text.indexOf(QStringLiteral("Date/Time"));
    // From the label on, at least 17 + 25 = 42 characters are needed.
    if (label < 0 || text.size() - label - kTimeOffset < kTimeLength)
        return text;
    const QString field = text.mid(label + kTimeOffset, kTimeLength);
    // "yyyy-MM-dd HH:mm:ss" and a blank, then the zone offset "+HHMM".
    QDateTime gmt = QDateTime::fromString(field.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString zone = field.mid(19);
    if (!gmt.isValid() || zone.size() != 6 || zone[0] != u' ' || (zone[1] != u'+' && zone[1] != u'-'))
        return text;
    bool ok = false;
    const int hhmm = zone.mid(2).toInt(&ok);
    if (!ok || hhmm % 100 >= 60)
        return text;
    // "+0530" is read as 530, so 5 * 3600 + 30 * 60 = 19800 seconds; "-0530" gives -19800.
    const int offset = (hhmm / 100 * 3600 + hhmm % 100 * 60) * (zone[1] == u'-' ? -1 : 1);
    // Setting the zone keeps the clock digits and changes the moment they stand for; toUTC() then
    // converts that moment.
    gmt.setTimeZone(QTimeZone(offset));
    const QDateTime shifted = GlobalMethods::getNowDateFromatGMTDate(gmt.toUTC());
    // The last hours of the year 9999 shifted east need a fifth year digit: the field's
    // readers count on 25 characters, so such a time stays as it was written.
    const QString local = DateDescription(shifted);
    if (local.size() != kTimeLength)
        return text;
    QString result = text;
    result.replace(label + kTimeOffset, kTimeLength, local);
    return result;
}

QString ConvertPendingCrashReport(const CrashReporter& reporter, const QString& crashFolder, const QDateTime& now)
{
    if (!reporter.hasPendingCrashReport())
        return QString();
    QString error;
    const auto data = reporter.loadPendingCrashReportDataAndReturnError(&error);
    if (!data)
    {
        TQLogAdaptor::Log(QStringLiteral("Could not load crash report: %1").arg(error));
        reporter.purgePendingCrashReport();
        return QString();
    }
    QDir().mkpath(crashFolder);
    const auto report = CrashReport::Parse(*data, &error);
    if (!report)
    {
        TQLogAdaptor::Log(QStringLiteral("Could not parse crash report"));
        reporter.purgePendingCrashReport();
        return QString();
    }
    TQLogAdaptor::Log(QStringLiteral("Crashed on %1").arg(DateDescription(report->timestamp.toUTC())));
    TQLogAdaptor::Log(QStringLiteral("Crashed with signal %1 (code %2, address=0x%3)")
                          .arg(report->signalName(), report->signalCode())
                          .arg(report->address, 0, 16));
    const QString text = ShiftCrashTimeToLocal(CrashReportText(*report));
    const QString path = crashFolder + QStringLiteral("/%1.crash").arg(LocalTimeStamp(now));
    QSaveFile file(path);
    // QSaveFile puts the file in place only at commit(), so a failed write leaves no half-written
    // ".crash" file under this name.
    bool written = file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit();
    reporter.purgePendingCrashReport();
    return written ? path : QString();
}
