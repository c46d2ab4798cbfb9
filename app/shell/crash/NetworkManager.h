// The FTP address rules of the crash upload and the count of transfers in progress.
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

class NetworkManager
{
public:
    static NetworkManager& sharedInstance();

    // Blanks and tabs trimmed; no "://": "ftp://" is put in front; a scheme other than "ftp" (in
    // any case), an empty text or one that is no URL with a host: none.
    std::optional<QUrl> smartFtpURLForString(const QString& text) const;

    // Main thread only.
    void didStartNetworkOperation();
    void didStopNetworkOperation();
    quint64 networkOperationCount() const { return m_networkOperationCount; }

private:
    NetworkManager() = default;

    quint64 m_networkOperationCount = 0;
};
