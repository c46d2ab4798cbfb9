/*
 * Builds a fixed-size, flat tool button whose icon comes from the shared picture store by name.
 */
#include "whiteboard/palette/MarkToolButton.h"

#include "platform/ui/PictureStore.h"

namespace whiteboard {

namespace {

constexpr int kButtonSide = 30;
constexpr int kPictureSide = 24;

} // namespace

MarkToolButton::MarkToolButton(qint64 tag, const QString& imageName, QWidget* parent) : QToolButton(parent), m_tag(tag)
{
    setFixedSize(kButtonSide, kButtonSide);
    setIconSize(QSize(kPictureSide, kPictureSide));
    setAutoRaise(true);
    // Clicking a tool must not take the keyboard focus from the widget being worked in.
    setFocusPolicy(Qt::NoFocus);
    setImage(imageName);
}

void MarkToolButton::setImage(const QString& imageName)
{
    m_imageName = imageName;
    setIcon(imageName.isEmpty() ? QIcon() : QIcon(platform::ui::PictureStore::Default().Picture(imageName)));
}

MarkToolButton* MarkToolButton::FindByTag(const QWidget& within, qint64 tag)
{
    // The search covers nested children too; with duplicate tags the first one found wins.
    for (MarkToolButton* button : within.findChildren<MarkToolButton*>())
        if (button->tag() == tag)
            return button;
    return nullptr;
}

} // namespace whiteboard
