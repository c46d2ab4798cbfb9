/*
 * Builds dialogs with a wrapped message over a row of buttons and places them over their parent.
 * MakeFrameSheet is MakeFrameDialog plus window modality, and ShowAttached places through
 * CentreOver. The makers return the label and buttons through the caller's pointers without texts
 * or connections; the caller sets the texts before showing, since the size is fitted to the
 * content at that point.
 */
#include "meeting/viewparts/FrameDialogs.h"

#include "uikit/text/KitText.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace meeting {

// `label` and each entry of `buttons` are written through unchecked, so none may be null. The
// widgets are the dialog's children and are deleted with it.
QDialog* MakeFrameDialog(QWidget* window, const char* name, Qt::WindowFlags flags, QLabel** label,
                         std::initializer_list<QPushButton**> buttons)
{
    auto* dialog = new QDialog(window, flags);
    dialog->setObjectName(QLatin1String(name));
    auto* column = new QVBoxLayout(dialog);
    *label = uikit::MakeLabel(dialog);
    (*label)->setWordWrap(true);
    column->addWidget(*label);
    auto* row = new QHBoxLayout;
    // The stretch takes the spare width, which pushes the buttons to the right.
    row->addStretch();
    for (QPushButton** button : buttons)
    {
        *button = new QPushButton(dialog);
        row->addWidget(*button);
    }
    column->addLayout(row);
    return dialog;
}

QDialog* MakeFrameSheet(QWidget* window, const char* name, QLabel** label,
                        std::initializer_list<QPushButton**> buttons)
{
    QDialog* sheet = MakeFrameDialog(window, name, Qt::Sheet, label, buttons);
    sheet->setWindowModality(Qt::WindowModal);
    return sheet;
}

void CentreOver(QWidget& dialog, const QRect& area)
{
    // An 800x600 area at (100, 100) has its centre at (499, 399), so a 300x200 dialog moves to
    // (349, 299).
    dialog.move(area.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
}

void ShowAttached(QDialog* dialog)
{
    if (!dialog || dialog->isVisible())
        return;
    // Sized before centring, because CentreOver works from the current width and height.
    dialog->adjustSize();
    // The parent may be a nested widget; window() makes the dialog centre over the whole top-level
    // window, frame included.
    if (QWidget* parent = dialog->parentWidget())
        CentreOver(*dialog, parent->window()->frameGeometry());
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace meeting
