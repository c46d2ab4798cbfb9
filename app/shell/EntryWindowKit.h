// What the entry windows share to build their layouts and tell the user: a control placed by its
// outlet's name (a label shows plain text), the warning sheet with one OK button, the hook on a
// close that comes from the desktop, the client configuration they read, the receiver of the
// core's update check, and the desktop's opener and the application's end that a window calls
// unless a test says.
#pragma once

#include "bridge/objects/ClientConfigObj.h"
#include "bridge/states/StateDelegates.h"

#include <QLabel>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <type_traits>

namespace shell {

// A control of a layout: its outlet's name and its place in its parent (y-down).
template <class Control>
Control* Place(QWidget* parent, const char* name, const QRect& frame)
{
    auto* control = new Control(parent);
    // A label shows its text as it stands (the kit's rule), whoever sent it.
    if constexpr (std::is_base_of_v<QLabel, Control>)
        control->setTextFormat(Qt::PlainText);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(frame);
    return control;
}

// The window's area of that fixed size below the application's menu bar, which the window
// carries when the main menu exists: the window's controls are placed in it, so that nothing
// drawn at its top covers the menus. The window takes the area's size plus the bar's.
QWidget* ContentBelowMenuBar(QWidget& window, const QSize& size);

// A warning sheet on that window with an empty message, the text and one button titled
// "Common_String_Ok"; the completion gets the button's return code. Nothing without a window.
void ShowOkSheet(const QString& text, QWidget* window, std::function<void(int)> completion = nullptr);

// Asks shouldClose(window or dialog) whenever the user closes it from the desktop (a close
// that is spontaneous: the window's own close on the way to another window is not asked);
// false keeps it open. The hook lives as long as owner.
void OnDesktopClose(QWidget& window, QObject& owner, std::function<bool(QWidget*)> shouldClose);

// The client configuration as the core holds it now; defaults without a core.
std::shared_ptr<ClientConfigObj> ReadClientConfigObj();

// The core's update check answers a ClientUpdateDelegate, whose messages share their names with
// those of the conference states: a receiver of its own hands them on to the window.
template <class Window>
class ClientUpdateReceiver final : public QObject, public ClientUpdateDelegate
{
public:
    explicit ClientUpdateReceiver(Window& window) : m_window(window) {}
    void OnCheckUpdateFail(int result) override { m_window.OnCheckUpdateFail(result); }
    void OnNotNeedUpdate() override { m_window.OnNotNeedUpdate(); }
    void OnNeedUpdate(bool force, const QString& version, const QStringList& urls) override
    {
        m_window.OnNeedUpdate(force, version, urls);
    }

private:
    Window& m_window;
};

// Opens an address with the desktop's opener.
std::function<bool(const QString&)> DesktopOpener();
// Asks the application to end once the current event is done.
std::function<void()> ApplicationQuit();

} // namespace shell
