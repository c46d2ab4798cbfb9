/*
 * Titles bare top-level windows through a single event filter on the application object. The first
 * install creates that filter, and later ones only swap its title source. The source is asked at
 * the Show event, not at installation.
 */
#include "platform/ui/WindowTitleFallback.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace platform::ui {

namespace {

class TitleFallbackFilter final : public QObject
{
public:
    explicit TitleFallbackFilter(std::function<QString()> title)
        : QObject(QCoreApplication::instance()), m_title(std::move(title))
    {
    }
    void SetSource(std::function<QString()> title) { m_title = std::move(title); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Show reaches a widget before its window is mapped, so the desktop never sees it bare.
        if (event->type() == QEvent::Show && watched->isWidgetType())
        {
            auto* widget = static_cast<QWidget*>(watched);
            // A title set here counts as the window's own from then on, so showing it again does
            // not ask the source.
            if (widget->isWindow() && widget->windowTitle().isEmpty() && m_title)
            {
                const QString title = m_title();
                if (!title.isEmpty())
                    widget->setWindowTitle(title);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<QString()> m_title;
};

QPointer<TitleFallbackFilter>& Installed()
{
    // The application object owns the filter as its child, so this pointer empties when the
    // application is destroyed and a later install makes a new filter.
    static QPointer<TitleFallbackFilter> filter;
    return filter;
}

} // namespace

void InstallWindowTitleFallback(std::function<QString()> title)
{
    QPointer<TitleFallbackFilter>& filter = Installed();
    if (filter)
    {
        filter->SetSource(std::move(title));
        return;
    }
    filter = new TitleFallbackFilter(std::move(title));
    QCoreApplication::instance()->installEventFilter(filter);
}

} // namespace platform::ui
