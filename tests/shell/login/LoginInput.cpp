/*
 * Feeds mouse and key events to a form's widgets: typing goes to the inner editor that Editor
 * finds, a click to the control itself.
 */
#include "LoginInput.h"

#include "uikit/text/TQPsdTextEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

namespace logintest {

namespace {

QWidget* Editor(QWidget* field)
{
    // Null when the combo box is not editable.
    if (auto* box = qobject_cast<QComboBox*>(field))
        return box->lineEdit();
    if (auto* password = dynamic_cast<TQPsdTextEdit*>(field))
        return password->psdEdit();
    return field;
}

} // namespace

void ClickControl(QWidget* control)
{
    // A check box answers on its box and its title, which start at its left edge.
    const QPoint where = qobject_cast<QCheckBox*>(control) ? QPoint(8, control->height() / 2) : control->rect().center();
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, where);
    // Handles events the click posted before the caller checks the result.
    QCoreApplication::processEvents();
}

void TypeInto(QWidget* field, const QString& text)
{
    QTest::keyClicks(Editor(field), text);
}

void RetypeInto(QWidget* field, const QString& text)
{
    // Only a line edit is emptied first; another widget keeps its content.
    QWidget* editor = Editor(field);
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->clear();
    // Typed key by key, so a validator can refuse single characters.
    QTest::keyClicks(editor, text);
}

} // namespace logintest
