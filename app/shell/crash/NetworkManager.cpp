/*
 * Turns a server address given as text into a checked "ftp" URL and counts the transfers that
 * DqnFtpUpload starts and stops.
 */
#include "shell/crash/NetworkManager.h"

NetworkManager& NetworkManager::sharedInstance()
{
    static NetworkManager manager;
    return manager;
}

std::optional<QUrl> NetworkManager::smartFtpURLForString(const QString& text) const
{
    qsizetype first = 0;
    qsizetype last = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (first < last && blank(text[first]))
        ++first;
    while (last > first && blank(text[last - 1]))
        --last;
    const QString trimmed = text.mid(first, last - first);
    if (trimmed.isEmpty())
        return std::nullopt;
    QString address;
    const qsizetype separator = trimmed.indexOf(QStringLiteral("://"));
    if (separator < 0)
        address = QStringLiteral("ftp://%1").arg(trimmed);
    else if (trimmed.left(separator).compare(QStringLiteral("ftp"), Qt::CaseInsensitive) == 0)
        address = trimmed;
    else
        return std::nullopt;
    // Strict mode rejects malformed text that Qt would otherwise try to repair.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

void NetworkManager::didStartNetworkOperation()
{
    ++m_networkOperationCount;
}

void NetworkManager::didStopNetworkOperation()
{
    // The count is unsigned, so a stop without a start would wrap it to a huge number.
    if (m_networkOperationCount > 0)
        --m_networkOperationCount;
}
