// A stub xdg-open put first on PATH for as long as it lives: each call writes its arguments one
// a line, then "end", and the folder it ran in, so a test sees the exact argument vector the
// desktop's opener would get. Qt tests only.
#pragma once

#include "TempDir.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QThread>

#include <cstdlib>
#include <string>

namespace kes_test {

class StubOpener
{
public:
    StubOpener()
    {
        const char* path = std::getenv("PATH");
        m_oldPath = path ? path : "";
        QFile script(QString::fromStdString(m_dir.File("xdg-open")));
        if (!script.open(QIODevice::WriteOnly))
            return;
        script.write("#!/bin/sh\npwd > \"$0.cwd\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$0.args\"; done\n"
                     "echo end >> \"$0.args\"\n");
        script.close();
        script.setPermissions(script.permissions() | QFile::ExeOwner);
        setenv("PATH", (m_dir.Path().string() + ":" + m_oldPath).c_str(), 1);
    }
    ~StubOpener() { setenv("PATH", m_oldPath.c_str(), 1); }
    StubOpener(const StubOpener&) = delete;
    StubOpener& operator=(const StubOpener&) = delete;

    // The lines written once a call has ended; empty when none ended within the limit, which
    // only ends a hung run.
    QStringList Calls() const
    {
        QFile file(QString::fromStdString(m_dir.File("xdg-open.args")));
        for (QDeadlineTimer deadline(60000); !deadline.hasExpired(); QThread::msleep(20))
        {
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            file.close();
            if (text.endsWith(QLatin1String("end\n")))
                return text.split('\n', Qt::SkipEmptyParts);
        }
        return {};
    }
    // The folder the last call ran in (read after Calls()).
    QString WorkingDirectory() const
    {
        QFile file(QString::fromStdString(m_dir.File("xdg-open.cwd")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    }
    // Whether the stub ever ran.
    bool Called() const { return QFile::exists(QString::fromStdString(m_dir.File("xdg-open.args"))); }

private:
    TempDir m_dir{"kes-stub-opener"};
    std::string m_oldPath;
};

} // namespace kes_test
