// What the end-to-end tests share: their settings from the environment, a client's private
// home, and pictures of what the clients show.
#pragma once

#include "PictureContent.h"

#include "TempDir.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>

namespace e2etest {

class LineProcess;

QString Env(const char* name);

// How many requests of that command the room server ("confserver room --puppet-control") has
// handled; -1 when it does not answer.
int Heard(LineProcess& server, int command);

// The environment of a client with a home, data, configuration, cache and runtime folder of its
// own inside `home` (the runtime folder made, private to the user), so that its data folder,
// secret store and single-instance socket are its own. Empty when the runtime folder cannot be
// made.
std::optional<QProcessEnvironment> ClientEnvironment(const kes_test::TempDir& home);

// Where a test keeps a picture of that name ("<KES_UI_OUTPUT_DIR>/<name>.png"), the folder made.
QString UiOutputFile(const QString& name);

// The whole test display, without the pointer; a null picture when the grab fails. The last grab
// of each `file` is written there (PNG) when the running test fails.
QImage GrabDisplay(const QString& file);

// The part of the display in `area` once it has been painted: two grabs in a row agree (the
// grabs are kept under `name`); a null picture when they never do within a minute.
QImage SettledPicture(const QRect& area, const QString& name);

// Where the largest window of the client program ("kestrune") that is on screen lies on the
// display; none when it shows no window.
std::optional<QRect> LargestClientWindow();

// What a test keeps of a program it starts, for the report of a failure. The program's standard
// error goes to a file of the watch's own (a file never fills, as a pipe does while the test looks
// elsewhere, and it holds what the program wrote to the last byte, sanitizer reports included).
// When a test fails, every program watched during it is reported at its end: its standard error,
// how it ended (its exit status or signal, or that it still ran and the test ended it) and the
// sanitizer report in its standard error, if any, with the files it was told to show (a crash
// report, the program's own logs). Main thread only.
class ProcessWatch
{
public:
    // `name` tells the program apart in the report ("confserver", "kestrune of demo").
    ProcessWatch(QProcess& process, const QString& name);
    // Takes the program's record into the report of the running test.
    ~ProcessWatch();
    ProcessWatch(const ProcessWatch&) = delete;
    ProcessWatch& operator=(const ProcessWatch&) = delete;

    // Before the program starts: its standard error to the watch's file.
    void Prepare();
    // Once it has started: its process id, for the report.
    void Started();
    // Before the test ends the program itself: the report then tells that the program still ran.
    void EndingByTest();
    // A file the report shows when it exists, under that label.
    void AlsoShow(const QString& label, const QString& file);
    // The files under `folder`, at any depth, whose names match `nameFilter` ("TQNet-*.log"),
    // that the report shows under that label, oldest name first; with `scrambleMask`, each byte
    // is read back through it (logs the program scrambles as it writes them).
    void AlsoShowFiles(const QString& label, const QString& folder, const QString& nameFilter,
                       std::optional<uint8_t> scrambleMask = std::nullopt);
    // Everything the program wrote on its standard error so far.
    QString ErrorOutput() const;
    // The program has ended. Asked of the system: a process object that nobody waited on keeps
    // telling that a program which died meanwhile still runs.
    bool Ended() const;
    // The program's part of a failure's report, as things stand.
    QString Report() const;

private:
    QProcess& m_process;
    QString m_name;
    kes_test::TempDir m_dir{"kes-e2e-stderr"};
    QString m_errorFile;
    qint64 m_pid = 0;
    bool m_endedByTest = false;
    struct Shown
    {
        QString label;
        QString folder;
        QString nameFilter;
        std::optional<uint8_t> scrambleMask;
    };
    QList<Shown> m_shown;
};

} // namespace e2etest
