/*
 * Builds one tab and passes its clicks on to the delegate, which decides what selecting or closing
 * means. The constructor fits the width to the title and lays out the background, close button and
 * label from that width. Afterwards the state callbacks swap the background picture, and
 * customOperate refreshes the right to close from the tab bar. The delegate may delete the tab
 * during a click or close call, so both paths check that the tab still exists before touching it
 * again.
 */
#include "meeting/data/TQTabBarItemButton.h"

#include "meeting/data/TQViewMeetingDataTabBarCtrl.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/PictureStore.h"
#include "uikit/buttons/TQImageStateButton.h"
#include "uikit/text/KitText.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {

// Shared by every tab, loaded when the first tab is made.
struct TabPictures
{
    QPixmap closedNormal;
    QPixmap closedDisable;
    QPixmap backgroundNormal;
    QPixmap backgroundChanged;
};

const TabPictures& TabItemPictures()
{
    // A QPixmap needs a running GUI application, so the pictures load on first use and not during
    // static initialisation.
    static const TabPictures pictures = [] {
        platform::ui::PictureStore& store = platform::ui::PictureStore::Default();
        return TabPictures{store.Picture(QStringLiteral("img-meetingdata-tabbaritem-closed-normal")),
                           store.Picture(QStringLiteral("img-meetingdata-tabbaritem-closed-disable")),
                           store.Picture(QStringLiteral("img-meetingdata-tabbaritem-background-normal")),
                           store.Picture(QStringLiteral("img-meetingdata-tabbaritem-background-changed"))};
    }();
    return pictures;
}

// The widest a tab grows for its title.
constexpr qreal kMaxWidth = 240;
// Room for the label's own margins, so that a title that fits is never cut by a pixel.
constexpr qreal kTitleSlack = 4;

// Drops the fraction so that centred children start on a whole pixel: a 16 high button in a 27
// high tab gives 5.5 and is placed at 5.
qreal Trunc(qreal value)
{
    return std::trunc(value);
}

} // namespace

TQTabBarItemButton::TQTabBarItemButton(const QString& title, const QSizeF& size, MainSpeakerQuery mainSpeaker,
                                       QWidget* parent)
    : TQWidgetButtonArrayItem(QRectF(QPointF(0, 0), size), parent), m_isMainSpeaker(std::move(mainSpeaker))
{
    const qreal buttonW = m_sizeImgBtn.width();
    const qreal buttonH = m_sizeImgBtn.height();
    QFont titleFont = font();
    titleFont.setPixelSize(static_cast<int>(m_titleFontHeight));
    // The tab grows to its title, up to a limit: a title is cut only where it is really long,
    // not in a tab of the smallest size beside a bar with room to spare.
    const qreal fitted = std::ceil(m_paddingLeft + buttonW + m_space + QFontMetricsF(titleFont).horizontalAdvance(title) +
                                   m_paddingRight + kTitleSlack);
    // The fixed parts add up to 40 (10 + 16 + 5 + 5 + 4). With a given width of 100, a title 30
    // wide needs 70 and stays at 100, one of 90 gets 130, and one of 300 is held at 240. The upper
    // bound is never below the given width, as std::clamp requires.
    const qreal w = std::clamp(fitted, size.width(), std::max(size.width(), kMaxWidth));
    const qreal h = size.height();
    // The base class already received the given size, so the frame is set again only when the tab
    // has grown.
    if (w != size.width())
        platform::ui::SetFrame(*this, QRectF(0, 0, w, h));
    const TabPictures& pictures = TabItemPictures();

    // Made first so that it lies beneath the button and the title, since Qt stacks later siblings
    // on top.
    m_imgViewBackground = uikit::MakeLabel(this);
    m_imgViewBackground->setScaledContents(true);
    platform::ui::SetFrame(*m_imgViewBackground, QRectF(0, 0, w, h));
    ShowBackground(false);

    m_imgBtnClosed = new TQImageStateButton(
        QRectF(m_paddingLeft, Trunc((h - buttonH) * 0.5), buttonW, buttonH), this);
    m_imgBtnClosed->setObjectName(QStringLiteral("imgBtn_Closed"));
    m_imgBtnClosed->setStateButtonType(1);
    m_imgBtnClosed->setDisableImage(pictures.closedDisable);
    m_imgBtnClosed->setStateImage(1, pictures.closedNormal);
    m_imgBtnClosed->setFocusPolicy(Qt::NoFocus);
    // The button shows a picture only once its state changes.
    m_imgBtnClosed->setButtonState(0);
    // The query is asked only here; later changes of the right arrive through customOperate.
    m_enableClosed = isMainSpeaker();
    m_imgBtnClosed->setEnabled(m_enableClosed);
    QObject::connect(m_imgBtnClosed, &QPushButton::clicked, this, [this] { onClosedAction(); });

    const qreal titleH = m_titleFontHeight + 4;
    m_labTitle = uikit::MakeLabel(this);
    m_labTitle->setObjectName(QStringLiteral("lab_Title"));
    // The label gets the width less 36, so in the tab of 130 it has 94 for a title of 90, and the
    // slack of 4 is left over.
    platform::ui::SetFrame(*m_labTitle,
                           QRectF(m_paddingLeft + buttonW + m_space, Trunc((h - titleH) * 0.5),
                                  w - m_paddingLeft - m_space - buttonW - m_paddingRight, titleH));
    m_labTitle->setFont(titleFont);
    m_labTitle->setAlignment(Qt::AlignCenter);
    m_labTitle->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    // Elided at the tail when it does not fit.
    m_labTitle->setText(m_labTitle->fontMetrics().elidedText(title, Qt::ElideRight, m_labTitle->width()));
    // The tooltip carries the whole title, as the label may show a shortened one.
    m_labTitle->setToolTip(uikit::PlainToolTip(title));
    // Clicks on the title pass through to the tab, whose mousePressEvent selects it.
    m_labTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Without a query the answer is false and the close button starts disabled.
bool TQTabBarItemButton::isMainSpeaker() const
{
    return m_isMainSpeaker && m_isMainSpeaker();
}

TQViewMeetingDataTabBarCtrl* TQTabBarItemButton::tabBarCtrl() const
{
    // The QPointer turns null when the bar is destroyed but the raw pointer beside it does not, so
    // the raw one is handed out only while the QPointer is set.
    return m_tabBarObject ? m_tabBarCtrl : nullptr;
}

void TQTabBarItemButton::setTabBarCtrl(TQViewMeetingDataTabBarCtrl* tabBar)
{
    m_tabBarCtrl = tabBar;
    m_tabBarObject = tabBar;
}

void TQTabBarItemButton::onClosedAction()
{
    if (!enable() || !m_enableClosed)
        return;
    // The delegate may delete this tab while closing it, so hide() runs only if the tab is still
    // there.
    const QPointer<TQTabBarItemButton> self(this);
    if (TQWidghtButtonArrayItemDelegate* bar = delegate_Item())
        bar->onItemClosed(this);
    if (self)
        hide();
}

void TQTabBarItemButton::onNormalState()
{
    ShowBackground(false);
}

void TQTabBarItemButton::onChangedState()
{
    ShowBackground(true);
}

void TQTabBarItemButton::customOperate(quint64 operation)
{
    if (operation != 1)
        return;
    const TQViewMeetingDataTabBarCtrl* tabBar = tabBarCtrl();
    // Without a living tab bar the right to close is withdrawn.
    m_enableClosed = tabBar && tabBar->bDataState();
    m_imgBtnClosed->setEnabled(m_enableClosed);
}

void TQTabBarItemButton::mousePressEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
    {
        if (!enable())
        {
            event->accept();
            return;
        }
        const QPointer<TQTabBarItemButton> self(this);
        if (TQWidghtButtonArrayItemDelegate* bar = delegate_Item())
            bar->onItemClicked(this);
        // The tab was deleted by the click handler, so not even the base class may be called on
        // it.
        if (!self)
            return;
    }
    TQWidgetButtonArrayItem::mousePressEvent(event);
}

void TQTabBarItemButton::ShowBackground(bool selected)
{
    m_showingSelected = selected;
    const TabPictures& pictures = TabItemPictures();
    m_imgViewBackground->setPixmap(selected ? pictures.backgroundChanged : pictures.backgroundNormal);
}
