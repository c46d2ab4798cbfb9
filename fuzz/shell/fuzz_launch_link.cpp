// Launch links of any content, as any web page or program may hand them to the client: reading
// one ends without a crash, an over-read or a pass per nesting level, never makes a text longer
// than the link, and always marks the link's scheme. Pieces written with their key and value
// escaped once (as a page writes them) read back as written, whatever delimiters they hold.
#include "FuzzCheck.h"

#include "shell/links/UrlLaunchParams.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>

namespace {

const QStringList& Schemes()
{
    static const QStringList schemes{QStringLiteral("launcher.tqent://"), QStringLiteral("kestrune://")};
    return schemes;
}

void CheckReading(const QString& url)
{
    const std::optional<QMap<QString, QString>> dic = shell::ReadLaunchUrl(url, Schemes());
    if (!dic)
        return;
    // Decoding only ever shortens: no piece of the link outgrows it ("sType" is the reader's own).
    for (auto it = dic->cbegin(); it != dic->cend(); ++it)
        FUZZ_CHECK(it.key() == QLatin1String("sType") || (it.key().size() <= url.size() && it.value().size() <= url.size()));
    FUZZ_CHECK(dic->value(QStringLiteral("sType")) ==
               (url.startsWith(QLatin1String("launcher.tqent")) ? QLatin1String("1") : QLatin1String("0")));
    const UrlLoginParam record = shell::UrlLoginRecord(*dic);
    FUZZ_CHECK(record.loginType == 0 || record.loginType == 1);
    FUZZ_CHECK(!record.serverAddress.contains(QLatin1Char(',')));
    FUZZ_CHECK(record.customServer == 0 || record.customServer == 1);
}

// The input's lines as alternating keys and values, without per-cent signs (a value holding an
// escape is decoded once more by design), written as a page would and read back.
void CheckRoundTrip(const QByteArray& bytes)
{
    const QList<QByteArray> lines = QByteArray(bytes).replace('%', "").split('\n');
    QMap<QString, QString> written;
    QByteArray link = "launcher.tqent://";
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2)
    {
        const QString key = QString::fromUtf8(lines[i]);
        const QString value = QString::fromUtf8(lines[i + 1]);
        if (key == QLatin1String("sType"))
            continue;
        written.insert(key, value);
        link += QUrl::toPercentEncoding(key) + '(' + QUrl::toPercentEncoding(value) + ')';
    }
    const std::optional<QMap<QString, QString>> read = shell::ReadLaunchUrl(QString::fromLatin1(link), Schemes());
    if (written.isEmpty())
    {
        FUZZ_CHECK(!read);
        return;
    }
    FUZZ_CHECK(read.has_value());
    QMap<QString, QString> pieces = *read;
    FUZZ_CHECK(pieces.take(QStringLiteral("sType")) == QLatin1String("1"));
    FUZZ_CHECK(pieces == written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    CheckReading(QString::fromUtf8(bytes));
    CheckRoundTrip(bytes);
    return 0;
}
