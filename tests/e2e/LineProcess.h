// A program the end-to-end tests talk to in lines: started with its own environment, sent
// command lines on its standard input, its standard output read line by line (its errors are
// kept, and shown with how it ended when the test fails: ProcessWatch), and ended with SIGTERM
// when it still runs at the end.
#pragma once

#include "E2eSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace e2etest {

class LineProcess
{
public:
    LineProcess() = default;
    ~LineProcess();
    LineProcess(const LineProcess&) = delete;
    LineProcess& operator=(const LineProcess&) = delete;

    // `name` tells the program apart in a failure's report; by default the program's file name.
    bool Start(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
               const QString& name = {});
    void Send(const QString& line);
    // The next line that `wanted` accepts (lines before it are passed over), or none when the
    // program ended or the time is up; the limit only ends a hung run.
    std::optional<QString> NextLine(const std::function<bool(const QString&)>& wanted, int milliseconds = 40000);
    // Every line read so far, for a failure's message.
    QString Transcript() const { return m_transcript; }
    // Waits for the program to end on its own; false when it still ran after the time.
    bool Ended(int milliseconds = 20000);
    // Ends the program at once (SIGKILL), as a killed or crashed program ends, and waits until it
    // is gone.
    void Kill();
    // Everything the program wrote on its standard error so far.
    QString ErrorOutput() const { return m_watch ? m_watch->ErrorOutput() : QString(); }

private:
    QProcess m_process;
    QString m_transcript;
    // After the process: its record is taken before the process object goes.
    std::unique_ptr<ProcessWatch> m_watch;
};

} // namespace e2etest
