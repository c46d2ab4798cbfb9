/*
 * Runs a child process and talks to it in lines, blocking in bounded waits, so no event loop is
 * needed. Reading consumes output: NextLine moves each line into the transcript, whether accepted
 * or not, so callers must ask for lines in the order they are printed.
 */
#include "LineProcess.h"

#include <QDeadlineTimer>
#include <QFileInfo>

namespace e2etest {

LineProcess::~LineProcess()
{
    if (m_watch)
        m_watch->EndingByTest();
    if (m_process.state() != QProcess::NotRunning)
    {
        m_process.terminate();
        // SIGTERM gets 20 seconds; a program still running then is killed, so the last wait needs
        // no limit of its own.
        if (!m_process.waitForFinished(20000))
        {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
}

bool LineProcess::Start(const QString& program, const QStringList& arguments,
                        const QProcessEnvironment& environment, const QString& name)
{
    m_watch = std::make_unique<ProcessWatch>(m_process,
                                             name.isEmpty() ? QFileInfo(program).fileName() : name);
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_watch->Prepare();
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(10000))
        return false;
    m_watch->Started();
    return true;
}

void LineProcess::Kill()
{
    if (m_watch)
        m_watch->EndingByTest();
    m_process.kill();
    m_process.waitForFinished();
}

void LineProcess::Send(const QString& line)
{
    m_process.write((line + '\n').toUtf8());
    m_process.waitForBytesWritten(5000);
}

std::optional<QString> LineProcess::NextLine(const std::function<bool(const QString&)>& wanted, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    for (;;)
    {
        while (m_process.canReadLine())
        {
            const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            m_transcript += line + '\n';
            if (wanted(line))
                return line;
        }
        // Checked only after the buffered lines, so even a limit of 0 examines what has already
        // arrived.
        if (deadline.hasExpired())
            return std::nullopt;
        // A false wait may be just a 200 ms slice running out; only an ended process with no
        // complete line left gives up early.
        if (!m_process.waitForReadyRead(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 200))) &&
            m_process.state() == QProcess::NotRunning && !m_process.canReadLine())
            return std::nullopt;
    }
}

bool LineProcess::Ended(int milliseconds)
{
    // The state comes first because waitForFinished returns false for a process that has already
    // ended.
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(milliseconds);
}

} // namespace e2etest
