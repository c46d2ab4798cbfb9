// The chooser's item: button, caption and in-force mark.
#include "meeting/layout/TQViewLayoutItemArea.h"

#include "uikit/buttons/TQImageStateButton.h"
#include "uikit/text/KitText.h"

#include <QFont>
#include <QLabel>

TQViewLayoutItemArea::TQViewLayoutItemArea(QWidget* parent) : QWidget(parent)
{
    // 150 wide and 112 + 20 = 132 high: the button with the caption's row below it.
    setFixedSize(static_cast<int>(kBtnWidth), static_cast<int>(kBtnHeight) + kCaptionHeight);
    m_imgBtn = new TQImageStateButton(this);
    m_imgBtn->setObjectName(QStringLiteral("imgBtn"));
    m_imgBtn->setGeometry(0, 0, static_cast<int>(kBtnWidth), static_cast<int>(kBtnHeight));
    m_imgBtn->setStateButtonType(1);
    m_imgBtn->setEnabled(true);
    QObject::connect(m_imgBtn, &QPushButton::clicked, this, [this] { btnAction(); });
    // The mark frames the button; clicks go through to it.
    m_imgView = uikit::MakeLabel(this);
    m_imgView->setObjectName(QStringLiteral("imgView"));
    m_imgView->setGeometry(m_imgBtn->geometry());
    m_imgView->setStyleSheet(QStringLiteral("border: 3px solid #2f80ed;"));
    m_imgView->setAttribute(Qt::WA_TransparentForMouseEvents);
    // An explicit hide keeps the mark down when the item is shown; Qt shows children along with
    // their parent unless a call has hidden them.
    m_imgView->hide();
    m_label = uikit::MakeLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setAlignment(Qt::AlignCenter);
    QFont font = m_label->font();
    font.setPixelSize(static_cast<int>(kLabFontHeight));
    m_label->setFont(font);
    m_label->setGeometry(0, static_cast<int>(kBtnHeight), static_cast<int>(kBtnWidth), kCaptionHeight);
}

// Only stores what the item stands for; the mark does not follow until setIsChanged is called.
void TQViewLayoutItemArea::bandLayout(qint32 layoutMode, quint64 split)
{
    m_layoutMode = layoutMode;
    m_split = split;
}

void TQViewLayoutItemArea::setIsChanged(bool changed)
{
    m_isChanged = changed;
    m_imgView->setVisible(changed);
    update();
}

// Tests the mark's own hidden flag rather than isVisible, which would also be false while the
// chooser itself is not shown. The item does not mark itself: the delegate gets the click, and the
// mark changes through setIsChanged. Without a delegate the click does nothing.
void TQViewLayoutItemArea::btnAction()
{
    // The layout in force is not chosen again.
    if (m_imgView->isHidden() && m_delegate)
        m_delegate->itemChange(this);
}
