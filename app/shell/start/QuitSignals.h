// SIGTERM, SIGINT and SIGHUP as quit requests handled on the main loop. The handler only writes
// the signal's number into a pipe that a socket notifier watches, so the quit runs on the main
// thread like any other event. The first signal is handed to the quit function; any further
// one while the handlers are installed ends the process at once with status 128 + the signal,
// since a quit is already under way and whoever sent it wants the process gone.
// One at a time; made and destroyed on the main thread.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace shell {

class QuitSignals final : public QObject
{
public:
    // quit runs on the main thread with the first signal's number.
    explicit QuitSignals(std::function<void(int signal)> quit);
    // Puts the earlier handlers back and closes the pipe.
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // False when the pipe or a handler could not be set up (the signals then keep their
    // earlier handling).
    bool installed() const { return m_installed; }

private:
    void Drain();

    std::function<void(int)> m_quit;
    int m_pipe[2] = {-1, -1};
    bool m_installed = false;
    bool m_quitting = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace shell
