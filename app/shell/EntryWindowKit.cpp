/*
 * Gives the entry windows their common frame, warning sheet, close hook, configuration read and
 * default actions. The functions keep no state between calls: the close hook belongs to the owner
 * passed in, and the opener and quit actions are handed back as function objects for a window to
 * call later.
 */
#include "shell/EntryWindowKit.h"

#include "bridge/ConfConfigAdaptor.h"
#include "bridge/container/ConfDataContainerAdaptor.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Opener.h"
#include "shell/TQCommonString.h"
#include "shell/start/TQMainMenuController.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace shell {

namespace {

class CloseFilter final : public QObject
{
public:
    CloseFilter(QObject* parent, std::function<bool(QWidget*)> shouldClose)
        : QObject(parent), m_shouldClose(std::move(shouldClose))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close && event->spontaneous())
        {
            // The cast holds because OnDesktopClose, which creates the filter, installs it on a
            // QWidget.
            if (!m_shouldClose(static_cast<QWidget*>(watched)))
                event->ignore();
        }
        return false;
    }

private:
    std::function<bool(QWidget*)> m_shouldClose;
};

} // namespace

QWidget* ContentBelowMenuBar(QWidget& window, const QSize& size)
{
    // The window must not have a layout yet, since Qt refuses a second one on the same widget.
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->setSizeConstraint(QLayout::SetFixedSize);
    if (TQMainMenuController* menu = TQMainMenuController::instance())
        menu->AttachMenuBar(&window, TQMainMenuController::MenuBarKind::BeforeMeeting);
    auto* content = new QWidget(&window);
    content->setObjectName(QStringLiteral("view_Content"));
    content->setFixedSize(size);
    column->addWidget(content);
    // Lays the window out at once, so its size is settled before the caller places controls or
    // shows it.
    column->activate();
    return content;
}

void ShowOkSheet(const QString& text, QWidget* window, std::function<void(int)> completion)
{
    // Without a window the completion is dropped and never called, so a caller must not wait for
    // it.
    if (!window)
        return;
    platform::ui::Alert alert;
    alert.messageText = QStringLiteral("");
    alert.informativeText = text;
    alert.style = platform::ui::AlertStyle::Warning;
    alert.buttons = {TQCommonString::getCommonStringByKey(QStringLiteral("Common_String_Ok"))};
    platform::ui::BeginSheet(alert, *window, std::move(completion));
}

void OnDesktopClose(QWidget& window, QObject& owner, std::function<bool(QWidget*)> shouldClose)
{
    // The owner is the filter's QObject parent and deletes it; Qt then removes it from the window
    // by itself.
    window.installEventFilter(new CloseFilter(&owner, std::move(shouldClose)));
}

std::shared_ptr<ClientConfigObj> ReadClientConfigObj()
{
    // Created before the core is asked, so the caller gets an object, never null, even when there
    // is no container or no configuration.
    auto config = std::make_shared<ClientConfigObj>();
    if (ConfDataContainerAdaptor* container = ConfDataContainerAdaptor::getInstance())
    {
        if (auto adaptor = container->config())
            adaptor->ReadClientConfig(config);
    }
    return config;
}

std::function<bool(const QString&)> DesktopOpener()
{
    return [](const QString& url) { return platform::ui::OpenUrl(url); };
}

std::function<void()> ApplicationQuit()
{
    return [] { QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit); };
}

} // namespace shell
