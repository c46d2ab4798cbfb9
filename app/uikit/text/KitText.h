// How the UI kit shows text. A label shows its text as plain text unless its maker asks for
// markup: a nickname, a room name or a server's message is shown character for character, and
// never read as markup that could load a file, draw a picture or resize the label. Markup is
// for the program's own strings only, asked for by name. Tool tips are read as markup whenever
// they look like it, so a text from outside goes into one through PlainToolTip.
#pragma once

#include <QLabel>
#include <QString>

namespace uikit {

// A label in parent showing its text in the given format (plain unless asked otherwise).
QLabel* MakeLabel(QWidget* parent, Qt::TextFormat format = Qt::PlainText);

// A tool tip that shows the text as it stands, line breaks kept.
QString PlainToolTip(const QString& text);

} // namespace uikit
