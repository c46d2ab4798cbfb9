// A program the end-to-end tests talk to in lines: started with its own environment, sent
// command lines on its standard input, its standard output read line by line (its errors go to
// the test's), and ended with SIGTERM when it still runs at the end.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace e2etest {

class LineProcess
{
public:
    LineProcess() = default;
    ~LineProcess();
    LineProcess(const LineProcess&) = delete;
    LineProcess& operator=(const LineProcess&) = delete;

    bool Start(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    void Send(const QString& line);
    // The next line that `wanted` accepts (lines before it are passed over), or none when the
    // program ended or the time is up; the limit only ends a hung run.
    std::optional<QString> NextLine(const std::function<bool(const QString&)>& wanted, int milliseconds = 40000);
    // Every line read so far, for a failure's message.
    QString Transcript() const { return m_transcript; }
    // Waits for the program to end on its own; false when it still ran after the time.
    bool Ended(int milliseconds = 20000);

private:
    QProcess m_process;
    QString m_transcript;
};

} // namespace e2etest
