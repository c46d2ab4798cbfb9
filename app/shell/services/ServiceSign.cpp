/*
 * Joins the request's fields into one text and hashes it with nettle, and reads the clock in
 * milliseconds.
 */
#include "shell/services/ServiceSign.h"

#include <QDateTime>

#include <nettle/md5.h>

namespace shell {

QString ServiceSign(const QString& appKey, const QString& version, qint64 timestamp)
{
    // No separator stands between the parts: key "k", version "1.0" and time 5 give "kk1.05".
    const QByteArray text = (appKey + appKey + version + QString::number(timestamp)).toUtf8();
    md5_ctx context;
    md5_init(&context);
    md5_update(&context, static_cast<size_t>(text.size()), reinterpret_cast<const uint8_t*>(text.constData()));
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&context, sizeof digest, digest);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex().toUpper());
}

qint64 ServiceTimestamp()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace shell
