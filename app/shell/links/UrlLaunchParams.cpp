#include "shell/links/UrlLaunchParams.h"

#include <QByteArray>
#include <QStringDecoder>

namespace shell {

namespace {

constexpr char kLaunchScheme[] = "launcher.tqent";

// One pass of percent decoding; none when the bytes it gives are not UTF-8.
std::optional<QString> DecodeOnce(const QString& text)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(text.toUtf8());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

// A link is escaped at most twice over: once by the page that builds it, once more by a browser
// or a launcher that passes it on. More passes than that would let a link of nested escapes
// ("%2525...") cost a pass over the whole text per level.
constexpr int kMaxDecodePasses = 2;

// Decodes until a pass changes nothing, or (with stopAtDelimiter) until the text holds a ")",
// at most kMaxDecodePasses times.
std::optional<QString> Decode(QString text, bool stopAtDelimiter)
{
    for (int pass = 0; pass < kMaxDecodePasses && !(stopAtDelimiter && text.contains(QLatin1Char(')'))); ++pass)
    {
        std::optional<QString> next = DecodeOnce(text);
        if (!next)
            return std::nullopt;
        if (*next == text)
            break;
        text = std::move(*next);
    }
    return text;
}

QString UpToComma(const QString& text)
{
    return text.section(QLatin1Char(','), 0, 0);
}

} // namespace

std::optional<QString> formatUrlParam(const QString& url, const QStringList& schemes)
{
    if (schemes.isEmpty())
        return std::nullopt;
    std::optional<QString> decoded = Decode(url, true);
    if (!decoded)
        return std::nullopt;
    for (const QString& scheme : schemes)
    {
        QString removed = *decoded;
        removed.remove(scheme);
        if (removed != *decoded)
            return removed;
    }
    return decoded;
}

std::optional<QMap<QString, QString>> GetOperateWithUrlText(const QString& text)
{
    QMap<QString, QString> dic;
    const QStringList pieces = text.split(QLatin1Char(')'));
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i)
    {
        const qsizetype open = pieces[i].indexOf(QLatin1Char('('));
        if (open < 0)
            continue;
        std::optional<QString> key = Decode(pieces[i].left(open), false);
        std::optional<QString> value = Decode(pieces[i].mid(open + 1), false);
        if (!key || !value)
            return std::nullopt;
        dic.insert(*key, *value);
    }
    return dic;
}

std::optional<QMap<QString, QString>> ReadLaunchUrl(const QString& url, const QStringList& schemes)
{
    const std::optional<QString> text = formatUrlParam(url, schemes);
    if (!text || text->isEmpty())
        return std::nullopt;
    std::optional<QMap<QString, QString>> dic = GetOperateWithUrlText(*text);
    if (!dic)
        return std::nullopt;
    dic->insert(QStringLiteral("sType"), url.startsWith(QLatin1String(kLaunchScheme)) ? QStringLiteral("1")
                                                                                       : QStringLiteral("0"));
    return dic;
}

UrlLoginParam UrlLoginRecord(const QMap<QString, QString>& dic)
{
    auto text = [&dic](const char* key) { return dic.value(QLatin1String(key)); };
    UrlLoginParam param;
    param.loginType = text("userType").toInt() == 1 ? 0 : 1;
    param.userName = text("userName");
    param.roomID = text("roomID");
    param.roomPassword = text("roomPwd");
    param.userPassword = text("userPwd");
    param.serverAddress = dic.contains(QStringLiteral("svrAddress")) ? UpToComma(text("svrAddress")) : QString();
    param.nickName = text("nickName");
    param.port = UpToComma(text("svrPort")).toInt();
    param.autoLogin = text("auto").toInt();
    param.customServer = text("sType").toInt();
    return param;
}

} // namespace shell
