// Alerts: a message, an informative text, a style and buttons that answer 1000, 1001, 1002 …
// in the order they were added; the texts are shown as plain text, never read as markup. Shown
// as a sheet (a window-modal dialog whose top edge sits where the window's sheet positioner
// says) or as an application-modal dialog.
#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QWidget;

namespace platform::ui {

// The window delegate's say in where a sheet attaches. The proposed and the answered rectangle
// are y-up, in the window's content; a sheet hangs from the answer's top edge (its y), centred
// on its width.
class ISheetPositioner
{
public:
    virtual ~ISheetPositioner() = default;
    virtual QRectF willPositionSheet(QWidget& window, QWidget& sheet, const QRectF& proposed) = 0;
};

// Names the positioner of a window's sheets (null: the proposal stands). The window does not own
// it; the link ends with the window or when the positioner (a QObject) is destroyed.
void SetSheetPositioner(QWidget& window, ISheetPositioner* positioner);
ISheetPositioner* SheetPositioner(const QWidget& window);

enum class AlertStyle
{
    Warning,
    Informational,
    Critical,
};

struct Alert
{
    static constexpr int kFirstButtonReturn = 1000;

    QString messageText;
    QString informativeText;
    AlertStyle style = AlertStyle::Warning;
    // Without buttons the alert gets one "OK" button.
    QStringList buttons;
};

// Where a sheet of that window attaches before its positioner is asked: the top edge of the
// window's content, over its whole width.
QRectF ProposedSheetRect(const QWidget& window);

// Moves a sheet of that window, at its present size, to where the window's positioner says it
// attaches. A dialog of the window's own is opened as a sheet this way.
void PlaceSheet(QWidget& sheet, QWidget& window);

// Shows the alert as a sheet of window and returns the dialog at once; completion gets the code
// of the button pressed, after which the dialog deletes itself. Closing the dialog any other way
// answers the first button's code.
QDialog* BeginSheet(const Alert& alert, QWidget& window, std::function<void(int)> completion);

// Runs the alert in a modal loop of its own; returns the code of the button pressed.
int RunModal(const Alert& alert, QWidget* parent = nullptr);

} // namespace platform::ui
