// The core's start after the login window is out. The launch reads the configuration only; the
// core's threads, log files, sockets and network start on the main thread once the window's first
// frame is out and what was queued in its paint pass has run, or at once when a person acts first:
// the first press of a key or a mouse button, a shortcut or a window's closing, in any window,
// reaches the program only after the core has started, so that whatever the login window or the
// menu starts finds it running.
// Main thread only.
#pragma once

#include <QObject>

#include <functional>

class QWidget;

class CoreStartGuard final : public QObject
{
    Q_OBJECT

public:
    // Watches the application and `window`, which owns the guard; `start` runs once, from
    // whichever comes first, and the guard then goes.
    CoreStartGuard(QWidget* window, std::function<void()> start);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Start();

    QWidget* m_window;
    std::function<void()> m_start;
};
