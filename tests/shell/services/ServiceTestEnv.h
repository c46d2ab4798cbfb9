// What the service tests share: the deployment settings file that names the test authority, the
// log lines written while a test runs, and a lowered back-end time-out.
#pragma once

#include "platform/ISecretStore.h"
#include "shell/services/ServiceHttp.h"
#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdlib>
#include <optional>
#include <string>

namespace servicetest {

// XDG_CONFIG_DIRS points at a folder whose deployment.conf names caFile (none: no CA file).
class ScopedDeployment
{
public:
    explicit ScopedDeployment(const QString& caFile)
    {
        if (const char* old = std::getenv("XDG_CONFIG_DIRS"))
            m_old = old;
        const QString folder = QString::fromStdString(m_dir.File(platform::GetAppId()));
        QDir().mkpath(folder);
        QFile file(folder + "/deployment.conf");
        if (file.open(QIODevice::WriteOnly))
            file.write("[Tls]\nCaFile=" + caFile.toUtf8() + "\n");
        setenv("XDG_CONFIG_DIRS", m_dir.Path().c_str(), 1);
    }
    ~ScopedDeployment()
    {
        if (m_old)
            setenv("XDG_CONFIG_DIRS", m_old->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_DIRS");
    }
    ScopedDeployment(const ScopedDeployment&) = delete;
    ScopedDeployment& operator=(const ScopedDeployment&) = delete;

private:
    kes_test::TempDir m_dir{"kes-service-deploy"};
    std::optional<std::string> m_old;
};

// The messages Qt's log received while it lives (TQLogAdaptor writes through it), any thread.
class LogCapture
{
public:
    LogCapture()
    {
        Current() = this;
        m_previous = qInstallMessageHandler(&Handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        Current() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool Has(const QString& text) const
    {
        QMutexLocker lock(&m_mutex);
        for (const QString& line : m_lines)
            if (line.contains(text))
                return true;
        return false;
    }

private:
    static LogCapture*& Current()
    {
        static LogCapture* current = nullptr;
        return current;
    }
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        if (LogCapture* capture = Current())
        {
            QMutexLocker lock(&capture->m_mutex);
            capture->m_lines.append(text);
        }
    }

    mutable QMutex m_mutex;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

// The time-out a slow back end's tests run under: every such request waits it out, and its
// back end answers many times later, so only the time-out ends the request.
class ScopedServiceTimeout
{
public:
    static constexpr int kShortMs = 100;
    explicit ScopedServiceTimeout(int ms = kShortMs) { shell::SetServiceTimeoutMsForTesting(ms); }
    ~ScopedServiceTimeout() { shell::SetServiceTimeoutMsForTesting(0); }
    ScopedServiceTimeout(const ScopedServiceTimeout&) = delete;
    ScopedServiceTimeout& operator=(const ScopedServiceTimeout&) = delete;
};

} // namespace servicetest
