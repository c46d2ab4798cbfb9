// What the crash tests share: the child program that crashes, and small file helpers.
#pragma once

#include "Command.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdlib>
#include <string>

namespace shelltest {

// Runs the crash child in `folder`'s pending report path and answers the shell's exit status
// (128 + the signal for a process the signal ended). ASan's own handling of these signals is off,
// so the child's handler is the one that runs, as in the released program.
inline int RunCrashChild(const QString& reportPath, const std::string& how)
{
    const char* child = std::getenv("KES_CRASH_CHILD");
    EXPECT_TRUE(child) << "KES_CRASH_CHILD is not set";
    if (!child)
        return -1;
    const std::string command =
        "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigill=0:handle_sigfpe=0:handle_abort=0:detect_leaks=0 " +
        kes_test::ShellQuote(child) + " " + kes_test::ShellQuote(reportPath.toStdString()) + " " + how +
        " >/dev/null 2>&1; echo $?";
    const kes_test::CommandResult result = kes_test::Run(command);
    return std::atoi(result.output.c_str());
}


// Writes the file, making its folder.
inline void WriteFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(data);
}

// The file's bytes; empty when it cannot be read.
inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace shelltest
