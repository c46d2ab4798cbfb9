/*
 * Reads a pending crash report into a CrashReport and prints a CrashReport as labelled text. Parse
 * checks the first line, takes "key value" lines until "backtrace", and keeps what follows as
 * frames; the first bad line ends it with a message and no report. The small parsers above it do
 * the range checks, and the name tables turn signal and code numbers into the words that
 * CrashReportText prints.
 */
#include "shell/crash/CrashReport.h"

#include "shell/crash/CrashSignalHandler.h"

#include <QSysInfo>
#include <QTimeZone>

#include <csignal>

namespace {

// In bytes. A longer header line makes the whole report fail, while a longer frame line is only
// cut to this length.
constexpr qsizetype kMaxLine = 1024;
// Twice the 128 frames that the signal handler records; further lines are dropped without an
// error.
constexpr qsizetype kMaxFrames = 256;

// Callers write "return Fail(...), std::nullopt": the comma operator discards this false and
// returns the empty optional, so the message and the exit fit in one statement.
bool Fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

// Both bounds are inclusive. `out` is written only on success, so a caller's starting value
// survives text that is no number, overflows or lies out of range.
bool ParseInt(const QByteArray& text, qint64 low, qint64 high, qint64* out)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok || value < low || value > high)
        return false;
    *out = value;
    return true;
}

// "<seconds>.<milliseconds>" or "<seconds>".
bool ParseTime(const QByteArray& text, QDateTime* out)
{
    // With "1765753200.123" the dot is at 10 and 14 - 10 - 1 = 3 digits follow, giving 1765753200
    // * 1000 + 123 = 1765753200123 ms.
    const qsizetype dot = text.indexOf('.');
    qint64 seconds = 0;
    qint64 millis = 0;
    // Up to the year 9999: QDateTime and the 25-character date form hold no more.
    if (!ParseInt(dot < 0 ? text : text.left(dot), 0, 253402300799LL, &seconds))
        return false;
    // Exactly three digits are required, since the fraction is read as a whole number: ".5" would
    // otherwise count as 5 ms instead of 500.
    if (dot >= 0 && (text.size() - dot - 1 != 3 || !ParseInt(text.mid(dot + 1), 0, 999, &millis)))
        return false;
    *out = QDateTime::fromMSecsSinceEpoch(seconds * 1000 + millis, Qt::UTC);
    return true;
}

// Takes "0x" and 1 to 16 hex digits, hence a size of 3 to 18; 16 digits fill the 64 bits of `out`.
bool ParseAddress(const QByteArray& text, quint64* out)
{
    if (!text.startsWith("0x") || text.size() < 3 || text.size() > 18)
        return false;
    bool ok = false;
    *out = text.mid(2).toULongLong(&ok, 16);
    return ok;
}

struct Named
{
    int value;
    const char* name;
};

// Searches the table from the start and falls back to prefix, "#" and number: with the prefix
// "SIG", 13 becomes "SIG#13", and with an empty prefix, 99 becomes "#99".
QString NameOf(const Named* table, size_t count, int value, const char* prefix)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (table[i].value == value)
            return QString::fromLatin1(table[i].name);
    }
    return QStringLiteral("%1#%2").arg(QLatin1String(prefix)).arg(value);
}

} // namespace

QString CrashReport::signalName() const
{
    static const Named kNames[] = {{SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGILL, "SIGILL"},
                                   {SIGFPE, "SIGFPE"},   {SIGABRT, "SIGABRT"}};
    return NameOf(kNames, std::size(kNames), signal, "SIG");
}

QString CrashReport::signalCode() const
{
    // Codes sent by a process, then the kernel's codes of the signal itself.
    static const Named kSent[] = {{SI_USER, "SI_USER"}, {SI_QUEUE, "SI_QUEUE"}, {SI_TKILL, "SI_TKILL"}};
    static const Named kSegv[] = {{SEGV_MAPERR, "SEGV_MAPERR"}, {SEGV_ACCERR, "SEGV_ACCERR"}};
    static const Named kBus[] = {{BUS_ADRALN, "BUS_ADRALN"}, {BUS_ADRERR, "BUS_ADRERR"}, {BUS_OBJERR, "BUS_OBJERR"}};
    static const Named kIll[] = {{ILL_ILLOPC, "ILL_ILLOPC"}, {ILL_ILLOPN, "ILL_ILLOPN"}, {ILL_ILLADR, "ILL_ILLADR"},
                                 {ILL_ILLTRP, "ILL_ILLTRP"}, {ILL_PRVOPC, "ILL_PRVOPC"}, {ILL_PRVREG, "ILL_PRVREG"},
                                 {ILL_COPROC, "ILL_COPROC"}, {ILL_BADSTK, "ILL_BADSTK"}};
    static const Named kFpe[] = {{FPE_INTDIV, "FPE_INTDIV"}, {FPE_INTOVF, "FPE_INTOVF"}, {FPE_FLTDIV, "FPE_FLTDIV"},
                                 {FPE_FLTOVF, "FPE_FLTOVF"}, {FPE_FLTUND, "FPE_FLTUND"}, {FPE_FLTRES, "FPE_FLTRES"},
                                 {FPE_FLTINV, "FPE_FLTINV"}, {FPE_FLTSUB, "FPE_FLTSUB"}};
    // Zero and negative codes mean the same for every signal, so they are looked up before the
    // signal is considered. SI_USER is 0, which is why the test includes zero.
    if (code <= 0)
        return NameOf(kSent, std::size(kSent), code, "");
    // Positive codes overlap between signals: 1 is SEGV_MAPERR for SIGSEGV but BUS_ADRALN for
    // SIGBUS. The signal therefore has to choose the table.
    switch (signal)
    {
    case SIGSEGV: return NameOf(kSegv, std::size(kSegv), code, "");
    case SIGBUS: return NameOf(kBus, std::size(kBus), code, "");
    case SIGILL: return NameOf(kIll, std::size(kIll), code, "");
    case SIGFPE: return NameOf(kFpe, std::size(kFpe), code, "");
    default: return QStringLiteral("#%1").arg(code);
    }
}

std::optional<CrashReport> CrashReport::Parse(const QByteArray& data, QString* error)
{
    const QList<QByteArray> lines = data.split('\n');
    if (lines.isEmpty() || lines.first() != shell::crash::kPendingReportMagic)
        return Fail(error, QStringLiteral("not a pending crash report")), std::nullopt;
    CrashReport report;
    bool haveSignal = false;
    bool haveTime = false;
    qsizetype i = 1;
    // `i` counts from zero and the messages print i + 1, so they match the line numbers of an
    // editor. The loop ends at "backtrace" or at the end of the data, and the check after it tells
    // the two apart.
    for (; i < lines.size() && lines[i] != "backtrace"; ++i)
    {
        const QByteArray& line = lines[i];
        if (line.size() > kMaxLine)
            return Fail(error, QStringLiteral("line %1 too long").arg(i + 1)), std::nullopt;
        // Only the first space separates, so a process name may contain spaces. Position 0 would
        // be an empty key and -1 a line without a value, which also refuses blank lines in the
        // header.
        const qsizetype space = line.indexOf(' ');
        if (space <= 0)
            return Fail(error, QStringLiteral("line %1 malformed").arg(i + 1)), std::nullopt;
        const QByteArray key = line.left(space);
        const QByteArray value = line.mid(space + 1);
        qint64 number = 0;
        bool ok = true;
        // A repeated key overwrites the earlier value, so the last one counts.
        if (key == "signal")
        {
            ok = ParseInt(value, 1, 64, &number);
            report.signal = static_cast<int>(number);
            haveSignal = ok;
        }
        else if (key == "code")
        {
            ok = ParseInt(value, INT32_MIN, INT32_MAX, &number);
            report.code = static_cast<int>(number);
        }
        else if (key == "address")
        {
            ok = ParseAddress(value, &report.address);
        }
        else if (key == "time")
        {
            ok = ParseTime(value, &report.timestamp);
            haveTime = ok;
        }
        else if (key == "pid")
        {
            ok = ParseInt(value, 0, INT32_MAX, &number);
            report.pid = number;
        }
        else if (key == "process")
        {
            report.processName = QString::fromUtf8(value);
        }
        // Other keys belong to a later handler: skipped.
        if (!ok)
            return Fail(error, QStringLiteral("bad %1 on line %2").arg(QString::fromLatin1(key)).arg(i + 1)), std::nullopt;
    }
    // Only these two are required; a missing code, address, pid or process name keeps the default
    // of its field.
    if (!haveSignal || !haveTime)
        return Fail(error, QStringLiteral("signal or time missing")), std::nullopt;
    if (i == lines.size())
        return Fail(error, QStringLiteral("backtrace missing")), std::nullopt;
    // The first ++i steps over the "backtrace" line itself. Blank lines, such as the one that
    // split leaves after a final newline, are neither stored nor counted.
    for (++i; i < lines.size() && report.frames.size() < kMaxFrames; ++i)
    {
        if (!lines[i].isEmpty())
            report.frames.append(QString::fromUtf8(lines[i].left(kMaxLine)));
    }
    return report;
}

QString CrashReportText(const CrashReport& report)
{
    QString text;
    text += QStringLiteral("Process:         %1 [%2]\n").arg(report.processName).arg(report.pid);
    // The label is padded to 17 characters, and 19 characters of time plus " +0000" make the
    // promised 25. Without toUTC the fixed offset could be wrong for a timestamp in another zone.
    text += QStringLiteral("Date/Time:       %1 +0000\n")
                .arg(report.timestamp.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    text += QStringLiteral("OS Version:      %1 %2\n").arg(QSysInfo::kernelType(), QSysInfo::kernelVersion());
    text += QStringLiteral("Report Version:  1\n\n");
    text += QStringLiteral("Exception Type:  %1\n").arg(report.signalName());
    // The address is padded with zeros to 16 hex digits, so 0xdeadbeef prints as
    // 0x00000000deadbeef.
    text += QStringLiteral("Exception Codes: %1 at 0x%2\n").arg(report.signalCode()).arg(report.address, 16, 16, QChar(u'0'));
    text += QStringLiteral("Crashed Thread:  0\n\nThread 0 Crashed:\n");
    // A width of -2 aligns the index to the left in two columns, so that frames 0 to 99 line up.
    for (qsizetype i = 0; i < report.frames.size(); ++i)
        text += QStringLiteral("%1  %2\n").arg(i, -2).arg(report.frames[i]);
    return text;
}
