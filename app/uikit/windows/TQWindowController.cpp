// The window-controller base.
#include "uikit/windows/TQWindowController.h"

#include "platform/ui/FontConfigWarmUp.h"

#include <QScreen>

TQWindowController::TQWindowController(QWidget* window, QObject* parent) : QObject(parent)
{
    if (window)
        Adopt(window);
}

TQWindowController::~TQWindowController()
{
    delete m_window.data();
}

QWidget* TQWindowController::window()
{
    if (!m_window)
    {
        // The first window of the launch lays out the launch's first text.
        platform::ui::WaitForFontConfig();
        Adopt(loadWindow());
        windowDidLoad();
    }
    return m_window.data();
}

QWidget* TQWindowController::loadWindow()
{
    return new QWidget;
}

void TQWindowController::Adopt(QWidget* window)
{
    m_window = window;
    if (window)
        platform::ui::SetSheetPositioner(*window, this);
}

void TQWindowController::showTQWindow()
{
    QWidget* shown = window();
    if (!shown)
        return;
    if (shown->isVisible())
    {
        shown->raise();
        shown->activateWindow();
        return;
    }
    onBeforShowWindow();
    languageChanged();
    placeWindow(*shown);
    showWindow();
    onAfterShowWindow();
}

QRect TQWindowController::centreArea(QWidget& shown)
{
    const QScreen* screen = shown.screen();
    return screen ? screen->availableGeometry() : QRect();
}

void TQWindowController::placeWindow(QWidget& shown)
{
    centreWindow(shown);
}

void TQWindowController::centreWindow(QWidget& shown)
{
    const QRect area = centreArea(shown);
    if (area.isEmpty())
        return;
    // A window that was never sized takes its layout's size only when it is shown: it takes it
    // now, so that its own size is centred rather than the default one of a window never sized.
    if (!shown.isVisible() && !shown.testAttribute(Qt::WA_Resized))
        shown.adjustSize();
    QRect frame = shown.frameGeometry();
    frame.moveCenter(area.center());
    shown.move(frame.topLeft());
}

void TQWindowController::showWindow()
{
    if (QWidget* shown = window())
    {
        shown->show();
        shown->raise();
        shown->activateWindow();
    }
}

void TQWindowController::close()
{
    if (m_window)
        m_window->close();
}

QRectF TQWindowController::window(QWidget* window, QWidget*, const QRectF& rect)
{
    const qreal contentHeight = window ? window->height() : 0;
    return QRectF(rect.x(), contentHeight, rect.width(), rect.height());
}

QRectF TQWindowController::willPositionSheet(QWidget& window, QWidget& sheet, const QRectF& proposed)
{
    return this->window(&window, &sheet, proposed);
}
