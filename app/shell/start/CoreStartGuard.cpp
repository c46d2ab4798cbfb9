#include "shell/start/CoreStartGuard.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

// What a person does that can start something: moving the mouse or hovering starts nothing.
bool IsAction(QEvent::Type type)
{
    switch (type)
    {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

} // namespace

CoreStartGuard::CoreStartGuard(QWidget* window, std::function<void()> start)
    : QObject(window), m_window(window), m_start(std::move(start))
{
    qApp->installEventFilter(this);
}

bool CoreStartGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (IsAction(event->type()))
        Start();
    else if (watched == m_window && event->type() == QEvent::Paint)
        // After the paint pass, which ends with the frame's flush, and after what the pass
        // queued behind it: the start holds the main thread for some 20 ms, and this filter,
        // installed late, sees the paint before the application's older filters do.
        QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, [this] { Start(); }); });
    return false;
}

void CoreStartGuard::Start()
{
    if (!m_start)
        return;
    qApp->removeEventFilter(this);
    // Taken out first: the start may run the event loop, which must not start it again.
    const std::function<void()> start = std::move(m_start);
    m_start = nullptr;
    start();
    // Out of the window at once, where a later showing looks for a guard still waiting.
    setParent(nullptr);
    deleteLater();
}
