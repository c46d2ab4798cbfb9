/*
 * Runs one text entry at a time: BeginEditing arms a flag, and Return or loss of focus leads to
 * EndEditing, which disarms it and calls the end closure.
 */
#include "whiteboard/views/WBTextField.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QTextDocument>

#include <limits>

namespace whiteboard {

namespace {
// The document's margin and the box's line on every side, counted in the height the text needs.
constexpr double kMargin = 2.0;
constexpr int kBoxLine = 1;
} // namespace

WBTextField::WBTextField(QWidget* parent) : QPlainTextEdit(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The box shows where the text goes, also while it is empty.
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setLineWidth(kBoxLine);
    document()->setDocumentMargin(kMargin);
    QObject::connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (m_didChange)
            m_didChange();
    });
}

void WBTextField::BeginEditing()
{
    m_editing = true;
    show();
    setFocus(Qt::OtherFocusReason);
}

double WBTextField::HeightForText(const QString& text, const QFont& font, double width)
{
    const QFontMetricsF metrics(font);
    const double inset = kMargin + kBoxLine;
    // The wrap width excludes margin and line on both sides: a width of 100 leaves 100 - 2 * 3 =
    // 94, and 6 is added back to the height. A width under 7 still wraps at 1.
    const QRectF area(0, 0, std::max(1.0, width - 2 * inset), std::numeric_limits<float>::max());
    // Empty text is measured as a space, so the box keeps one line's height.
    const QString measured = text.isEmpty() ? QStringLiteral(" ") : text;
    return metrics.boundingRect(area, Qt::TextWordWrap, measured).height() + 2 * inset;
}

void WBTextField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
    {
        // The key is not passed on, so no line break enters the text.
        EndEditing();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void WBTextField::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    EndEditing();
}

void WBTextField::EndEditing()
{
    if (!m_editing)
        return;
    // Cleared before the closure runs: if that hides the field, the resulting focus loss comes
    // back here and stops at the check above.
    m_editing = false;
    if (m_didEnd)
        m_didEnd();
}

} // namespace whiteboard
