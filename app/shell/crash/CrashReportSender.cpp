/*
 * Takes crash archives through a queue, one at a time, from packing to consent to upload. Start
 * queues the leftovers of earlier runs, sends the packing to the thread pool and schedules Next;
 * OnPacked adds the new archive and calls Next as well. Next handles one archive and runs again
 * when that one is declined or its upload chain reports back. The queue and the flags m_packing
 * and m_sending are shared by these steps and belong to the main thread.
 */
#include "shell/crash/CrashReportSender.h"

#include "platform/ui/Alert.h"
#include "platform/ui/QueuedCall.h"
#include "shell/GlobalMethods.h"
#include "shell/ShellDefaults.h"
#include "shell/TQCommonString.h"
#include "shell/TQLogAdaptor.h"
#include "shell/crash/CrashFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

CrashReportSender::CrashReportSender(QString documents, CrashServer server)
    : m_documents(std::move(documents)), m_server(std::move(server))
{
}

bool CrashReportSender::AskToSend(const QString& host)
{
    platform::ui::Alert alert;
    alert.messageText = TQCommonString::getCommonStringByKey(QStringLiteral("CrashReport_Ask_Title"));
    alert.informativeText = TQCommonString::getCommonStringByKey(QStringLiteral("CrashReport_Ask_Info")).arg(host);
    // Send must stay first, because the return value is compared with the first button.
    alert.buttons = {TQCommonString::getCommonStringByKey(QStringLiteral("CrashReport_Send")),
                     TQCommonString::getCommonStringByKey(QStringLiteral("CrashReport_DontSend"))};
    return platform::ui::RunModal(alert) == platform::ui::Alert::kFirstButtonReturn;
}

QString CrashReportSender::unsentFolder() const
{
    return QDir(m_documents).filePath(QStringLiteral("CrashReporter/unsent"));
}

void CrashReportSender::Start()
{
    if (m_documents.isEmpty() || m_server.host.trimmed().isEmpty())
        return;
    // What an earlier launch could not send goes first, under the day its name carries.
    for (const QString& path : RegularFilesIn(unsentFolder()))
    {
        const QString name = QFileInfo(path).fileName();
        // A file whose name gives no day or does not end in ".zip" is not queued and stays in the
        // folder.
        const QString day = CrashArchiveDay(name);
        if (!day.isEmpty() && name.endsWith(QStringLiteral(".zip")))
            m_queue.append(CrashArchive{day, path, QString(), name});
    }
    // Defaults are read here, on the main thread, and the worker gets its own copy of the input.
    CrashPackingInput input;
    input.documents = m_documents;
    input.facts = CrashReportFacts::Read(shell::AppUserDefaults());
    input.savedLastCrash = QString::fromStdString(shell::AppUserDefaults().String(shell::kSaveLastCrash));
    input.now = QDateTime::currentDateTime();
    input.randomDigits = GlobalMethods::randomNumberStringWithLength(8);
    m_packing = true;
    // The sender may be gone before packing ends, so the worker only carries the QPointer, and it
    // is tested inside the queued call.
    QThreadPool::globalInstance()->start([input, self = QPointer<CrashReportSender>(this)] {
        const CrashPackingResult result = PackCrashReports(input);
        platform::ui::QueueCall(QCoreApplication::instance(), [self, result] {
            if (self)
                self->OnPacked(result);
        });
    });
    // The question waits for the main loop: the launch goes on to the login first.
    platform::ui::QueueCall(this, [this] { Next(); });
}

void CrashReportSender::OnPacked(const CrashPackingResult& result)
{
    m_packing = false;
    // The observer is told even when no zip was made, as the logDoc folder can still need
    // removing.
    if (result.archive && m_observer)
        m_observer(*result.archive);
    if (!result.lastCrashLog.isEmpty())
    {
        // Stored whether or not the archive was made, so the same crash is not packed again.
        shell::AppUserDefaults().SetObject(shell::kSaveLastCrash, result.lastCrashLog.toStdString());
        shell::AppUserDefaults().Synchronize();
    }
    if (result.archive && result.archiveMade)
        m_queue.append(*result.archive);
    Next();
}

void CrashReportSender::Next()
{
    // Start and OnPacked both lead here, in either order; whichever call finds an archive in
    // progress or an empty queue does nothing.
    if (m_sending || m_queue.isEmpty())
        return;
    const CrashArchive archive = m_queue.takeFirst();
    // Set before the question, so that a Next arriving while the alert is open cannot start a
    // second archive.
    m_sending = true;
    if (!m_consent(m_server.host))
    {
        TQLogAdaptor::Log(QStringLiteral("crash report %1 not sent: the user declined").arg(archive.archiveName));
        RemoveItem(archive.archivePath);
        RemoveItem(archive.logDocPath);
        m_sending = false;
        Next();
        return;
    }
    // The result is not looked at: a failed archive does not return to m_queue, so it cannot be
    // offered over and over in this run.
    QPointer<CrashReportSender> self(this);
    StartCrashUploadChain(m_server, archive, unsentFolder(), [self](bool) {
        if (!self)
            return;
        self->m_sending = false;
        self->Next();
    });
}
