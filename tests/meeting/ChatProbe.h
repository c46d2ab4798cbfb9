// Reading and clicking the chat panel as a test does: its transcript piece by piece (plain text
// as it stands, a link as <text|value|id>, the time as [T]), its target entries as "title:id",
// and a click on a name link where a person clicks it.
#pragma once

#include "meeting/chat/TQViewChatCtrl.h"

#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace chatprobe {

inline int End(const TQViewChatCtrl& chat)
{
    return chat.textView_Chat()->document()->characterCount() - 1;
}

// The transcript from the character position `from` on.
inline QString Lines(const TQViewChatCtrl& chat, int from)
{
    QString out;
    const QTextDocument* document = chat.textView_Chat()->document();
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next())
    {
        for (auto it = block.begin(); !it.atEnd(); ++it)
        {
            const QTextFragment piece = it.fragment();
            if (piece.position() + piece.length() <= from)
                continue;
            const QTextCharFormat format = piece.charFormat();
            out += format.isAnchor() ? QStringLiteral("<%1|%2|%3>")
                                           .arg(piece.text(), format.anchorHref())
                                           .arg(format.property(ChatTranscriptView::kLinkUserID).toULongLong())
                                     : piece.text();
        }
        if (block.next().isValid() && block.next().position() > from)
            out += QLatin1Char('\n');
    }
    static const QRegularExpression time(QStringLiteral("\\[\\d\\d:\\d\\d:\\d\\d\\]"));
    return out.replace(time, QStringLiteral("[T]"));
}

inline QStringList Entries(const TQViewChatCtrl& chat)
{
    QStringList entries;
    for (int i = 0; i < chat.popBtn_ChatUser()->count(); ++i)
        entries.append(
            QStringLiteral("%1:%2").arg(chat.popBtn_ChatUser()->itemText(i)).arg(chat.popBtn_ChatUser()->itemData(i).toULongLong()));
    return entries;
}

inline QString Selected(const TQViewChatCtrl& chat)
{
    return QStringLiteral("%1:%2").arg(chat.popBtn_ChatUser()->currentText()).arg(chat.popBtn_ChatUser()->currentData().toULongLong());
}

// Selects the entry "title:id".
inline void Select(TQViewChatCtrl& chat, const QString& entry)
{
    const qsizetype at = Entries(chat).indexOf(entry);
    ASSERT_GE(at, 0) << entry.toStdString();
    chat.popBtn_ChatUser()->setCurrentIndex(static_cast<int>(at));
}

// Clicks the last link with that value and id in the transcript; the panel is shown for it.
inline void ClickLink(TQViewChatCtrl& chat, const QString& value, quint64 id)
{
    QWidget* view = chat.view();
    if (!view->isVisible())
    {
        view->resize(360, 600);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    }
    ChatTranscriptView* transcript = chat.textView_Chat();
    int position = -1;
    for (QTextBlock block = transcript->document()->firstBlock(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
        {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor() && format.anchorHref() == value &&
                format.property(ChatTranscriptView::kLinkUserID).toULongLong() == id)
                position = it.fragment().position();
        }
    ASSERT_GE(position, 0) << "no link " << value.toStdString();
    QTextCursor cursor(transcript->document());
    cursor.setPosition(position + 1);
    transcript->setTextCursor(cursor);
    transcript->ensureCursorVisible();
    const QRect at = transcript->cursorRect(cursor);
    QTest::mouseClick(transcript->viewport(), Qt::LeftButton, {}, QPoint(at.left() - 2, at.center().y()));
    // A middle click on the title, where it does nothing, so that the program's next left click
    // is not taken for the second of a double click.
    QTest::mouseClick(chat.lab_Title(), Qt::MiddleButton);
}

} // namespace chatprobe
