#include "meeting/chat/ChatTranscriptView.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextCursor>

ChatTranscriptView::ChatTranscriptView(QWidget* parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    QScrollBar* bar = verticalScrollBar();
    // The range changes as text is added and whenever the text is laid out for a new width; a
    // panel hidden or moved by a layout change passes through small ranges that pull the value
    // to the top. Following the end survives both.
    QObject::connect(bar, &QAbstractSlider::rangeChanged, this, [this, bar](int, int maximum) {
        if (m_followsEnd)
            bar->setValue(maximum);
    });
    // Only a view that can show its text decides: a hidden or collapsed one never scrolls.
    QObject::connect(bar, &QAbstractSlider::valueChanged, this, [this, bar](int value) {
        if (isVisible() && viewport()->height() > 0)
            m_followsEnd = value >= bar->maximum();
    });
}

void ChatTranscriptView::ScrollToEnd()
{
    m_followsEnd = true;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QTextCharFormat ChatTranscriptView::LinkFormat(const QString& value, quint64 userID, const QColor& color)
{
    QTextCharFormat format;
    format.setAnchor(true);
    format.setAnchorHref(value);
    format.setForeground(color);
    format.setProperty(kLinkUserID, userID);
    return format;
}

ChatTranscriptView::Link ChatTranscriptView::linkAt(const QPoint& viewportPoint) const
{
    const QPointF inDocument = viewportPoint + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const int position = document()->documentLayout()->hitTest(inDocument, Qt::ExactHit);
    if (position < 0)
        return {};
    QTextCursor cursor(document());
    cursor.setPosition(position);
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    const QTextCharFormat format = cursor.charFormat();
    if (!format.isAnchor())
        return {};
    return {format.anchorHref(), format.property(kLinkUserID).toULongLong(), position};
}

void ChatTranscriptView::mouseReleaseEvent(QMouseEvent* event)
{
    // A drag that selected text is no click.
    const bool click = event->button() == Qt::LeftButton && !textCursor().hasSelection();
    QTextEdit::mouseReleaseEvent(event);
    if (!click || !m_linkHandler)
        return;
    const Link link = linkAt(event->position().toPoint());
    if (link.index >= 0)
        m_linkHandler(link);
}
