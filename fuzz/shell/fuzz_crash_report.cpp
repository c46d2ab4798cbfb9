// A pending crash report of any content, as a process that crashed part way through writing it,
// or anything else that wrote to its folder, may leave it: the reader accepts it or says why
// not, without a crash or an over-read, and an accepted report stays within its bounds. Its
// text carries the crash time in the 25 characters that start 17 after "Date/Time", and the
// shift to local time changes nothing else in any text.
#include "FuzzCheck.h"

#include "shell/crash/CrashConversion.h"
#include "shell/crash/CrashReport.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace {

constexpr qsizetype kTimeOffset = 17;
constexpr qsizetype kTimeLength = 25;

void CheckShiftKeepsTheRest(const QString& text)
{
    const QString shifted = ShiftCrashTimeToLocal(text);
    FUZZ_CHECK(shifted.size() == text.size());
    const qsizetype label = text.indexOf(QStringLiteral("Date/Time"));
    if (label < 0 || text.size() - label - kTimeOffset < kTimeLength)
    {
        FUZZ_CHECK(shifted == text);
        return;
    }
    const qsizetype end = label + kTimeOffset + kTimeLength;
    FUZZ_CHECK(shifted.left(label + kTimeOffset) == text.left(label + kTimeOffset));
    FUZZ_CHECK(shifted.mid(end) == text.mid(end));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A zone an hour off GMT, so that the shift moves the digits.
    setenv("TZ", "CET-1", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    CheckShiftKeepsTheRest(QString::fromUtf8(bytes));

    QString error;
    const auto report = CrashReport::Parse(bytes, &error);
    if (!report)
    {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    FUZZ_CHECK(report->signal >= 1 && report->signal <= 64);
    FUZZ_CHECK(report->timestamp.isValid());
    FUZZ_CHECK(report->frames.size() <= 256);
    for (const QString& frame : report->frames)
        FUZZ_CHECK(!frame.isEmpty() && frame.size() <= 1024);
    FUZZ_CHECK(!report->signalName().isEmpty() && !report->signalCode().isEmpty());

    const QString text = CrashReportText(*report);
    const qsizetype line = text.indexOf(QStringLiteral("\nDate/Time")) + 1;
    FUZZ_CHECK(line > 0);
    FUZZ_CHECK(text.mid(line + kTimeOffset, kTimeLength) == DateDescription(report->timestamp.toUTC()));
    CheckShiftKeepsTheRest(text);
    return 0;
}
