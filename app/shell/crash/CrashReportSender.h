// Sending crash reports at launch: archives that an earlier run could not send are offered
// first, then the packing of a new crash runs on a worker and its archive is offered. Every
// archive is sent only after the user agrees, one question per archive naming the crash server;
// an archive the user declines is deleted. Without a crash server nothing is packed or sent.
// Main thread only.
#pragma once

#include "shell/crash/CrashPacking.h"
#include "shell/crash/CrashUpload.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <thread>

class CrashReportSender : public QObject
{
public:
    // Answers whether the archive may go to the host.
    using Consent = std::function<bool(const QString& host)>;

    CrashReportSender(QString documents, CrashServer server);

    // The alert of the real application: Send or Don't Send, application-modal.
    static bool AskToSend(const QString& host);

    void SetConsent(Consent consent) { m_consent = std::move(consent); }
    // Told the archive's paths as soon as the packing has fixed them (the delegate's `zipPath`
    // and `crashPath`, which termination removes).
    void SetArchiveObserver(std::function<void(const CrashArchive&)> observer) { m_observer = std::move(observer); }

    // Offers the unsent archives and starts the packing (`crashUpload`).
    void Start();
    // Packing, asking or sending still to come.
    bool busy() const { return m_packing || m_sending || !m_queue.isEmpty(); }

    QString unsentFolder() const;

private:
    void OnPacked(const CrashPackingResult& result);
    void Next();

    QString m_documents;
    CrashServer m_server;
    Consent m_consent = &CrashReportSender::AskToSend;
    std::function<void(const CrashArchive&)> m_observer;
    QList<CrashArchive> m_queue;
    bool m_packing = false;
    bool m_sending = false;
    // Last, so that it is joined before the rest goes.
    std::jthread m_packer;
};
