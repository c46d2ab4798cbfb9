// The base of every window controller: how a window is shown (a fixed sequence of hooks around
// each showing of a hidden window), the hook that sets a window's texts, and where sheets attach.
#pragma once

#include "platform/ui/Alert.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>

class TQWindowController : public QObject, public platform::ui::ISheetPositioner
{
public:
    // The window is loaded on first access (loadWindow), or given here.
    explicit TQWindowController(QWidget* window = nullptr, QObject* parent = nullptr);
    // The window lives as long as its controller.
    ~TQWindowController() override;

    // The controller's window, loaded on first access.
    QWidget* window();

    // A window on screen is only brought to the front; a hidden one gets onBeforShowWindow,
    // languageChanged, is placed (placeWindow), shown, and gets onAfterShowWindow.
    void showTQWindow();
    void showWindow();
    void close();

    virtual void onBeforShowWindow() {}
    virtual void onAfterShowWindow() {}
    // Sets every visible text from the current string table; called on every showing and when
    // the language changes.
    virtual void languageChanged() {}
    // Runs once the window is loaded.
    virtual void windowDidLoad() {}

    // Sheets attach at the top edge of the content: the proposed rectangle with its vertical
    // origin replaced by the content's height (y-up).
    QRectF window(QWidget* window, QWidget* sheet, const QRectF& rect);

    QRectF willPositionSheet(QWidget& window, QWidget& sheet, const QRectF& proposed) override;

protected:
    // Makes the window; a subclass loads its layout here. The base makes a plain window.
    virtual QWidget* loadWindow();
    // The area the window is centred on: its screen's, unless it belongs over another place.
    virtual QRect centreArea(QWidget& shown);
    // Puts a hidden window where it is shown: centred on centreArea.
    virtual void placeWindow(QWidget& shown);
    // Centres the window's frame on centreArea, keeping its size.
    void centreWindow(QWidget& shown);

private:
    void Adopt(QWidget* window);

    QPointer<QWidget> m_window;
};
