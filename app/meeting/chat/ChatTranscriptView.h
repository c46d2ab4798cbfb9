// The chat's transcript: a read-only rich-text view whose names are links. A link is a
// character format carrying the link's text and, beside it, the id of the participant it names;
// a click on one goes to the owner, which alone decides what it means: the view never opens a
// link. The view follows the transcript's end: a new line shows whole, and a resize or a new
// layout of the panel (which lays the text out anew) keeps the end in view, until the user
// scrolls up to read; scrolling back down to the end follows it again. Main thread only.
#pragma once

#include <QTextCharFormat>
#include <QTextEdit>

#include <functional>

class ChatTranscriptView final : public QTextEdit
{
public:
    // The character format property that carries a link's participant id.
    static constexpr int kLinkUserID = QTextFormat::UserProperty + 1;

    struct Link
    {
        QString value;
        quint64 userID = 0;
        qint64 index = -1; // the character's position in the document
    };
    // Told of a click on a link; answers whether it handled it.
    using LinkHandler = std::function<bool(const Link& link)>;

    explicit ChatTranscriptView(QWidget* parent = nullptr);

    void setLinkHandler(LinkHandler handler) { m_linkHandler = std::move(handler); }
    // A link's character format: the value, the participant and the colour.
    static QTextCharFormat LinkFormat(const QString& value, quint64 userID, const QColor& color);
    // The link under a point of the viewport, if any (index -1 otherwise).
    Link linkAt(const QPoint& viewportPoint) const;
    // Shows the end of the transcript and follows it from now on.
    void ScrollToEnd();
    bool followsEnd() const { return m_followsEnd; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    LinkHandler m_linkHandler;
    bool m_followsEnd = true;
};
