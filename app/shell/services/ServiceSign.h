// The signature of a service request: the MD5 digest, in 32 upper-case hexadecimal digits, of
// the application key twice, the version and the millisecond time stamp in decimal.
#pragma once

#include <QString>
#include <QtGlobal>

namespace shell {

QString ServiceSign(const QString& appKey, const QString& version, qint64 timestamp);
// Milliseconds since 1970-01-01 00:00 UTC, fraction dropped.
qint64 ServiceTimestamp();

} // namespace shell
