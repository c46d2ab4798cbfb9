// A picture button of the annotation tools: it carries a tag (which tool or choice it stands
// for) and shows a named picture of the picture store, whose name it keeps so that the owner
// and tests can tell which picture is on show.
#pragma once

#include <QString>
#include <QToolButton>

namespace whiteboard {

class MarkToolButton final : public QToolButton
{
public:
    MarkToolButton(qint64 tag, const QString& imageName, QWidget* parent = nullptr);

    qint64 tag() const { return m_tag; }
    // The picture of that name (the empty name: no picture).
    void setImage(const QString& imageName);
    const QString& imageName() const { return m_imageName; }

    // The button of that tag among the widget's descendants, or null.
    static MarkToolButton* FindByTag(const QWidget& within, qint64 tag);

private:
    qint64 m_tag;
    QString m_imageName;
};

} // namespace whiteboard
