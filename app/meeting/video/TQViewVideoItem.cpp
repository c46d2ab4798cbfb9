// The tile's views: building and laying them out, what each state shows, the labels and the
// button strip, the mouse, and moving video between tiles. Stream control is in
// TQViewVideoItemStream.cpp.
#include "meeting/video/TQViewVideoItem.h"

#include "meeting/video/VideoSurfaceView.h"

#include "bridge/UserMgrAdaptor.h"
#include "bridge/media/VideoRenderManagerAdaptor.h"
#include "bridge/objects/RoomUserInfoObj.h"
#include "meeting/hosts/MeetingAdaptors.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/PictureStore.h"
#include "uikit/buttons/TQImageButton.h"
#include "uikit/text/KitText.h"
#include "uikit/windows/TQLoading.h"
#include "uikit/windows/TQWidgetView.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>

#include <algorithm>
#include <utility>

using platform::ui::Frame;
using platform::ui::SetFrame;

namespace {

// In layout units, shared by the strip's background and its two buttons.
constexpr double kStripHeight = 24;
// How long a tile waits for its first picture turning.
constexpr qint64 kLoadingStillAfterMs = 5000;

// The tile's pictures, loaded once for the class.
struct Pictures
{
    // Stretched behind the name and the figures, as the info area's background.
    QPixmap userName;
    // On the open/close button in states 3 and 4; the next picture is used in the other states.
    QPixmap noVideo;
    QPixmap video;
    QPixmap more;
    QPixmap functionArea;
    QPixmap noVideoBg;
    QPixmap noVideoLogo;
    QPixmap loading;
    QPixmap pauseBg;
    QPixmap pauseLogo;
};

// The pictures are loaded on the first call, not at program start, because a QPixmap needs the
// application object to exist.
const Pictures& TilePictures()
{
    static const Pictures pictures = [] {
        platform::ui::PictureStore& store = platform::ui::PictureStore::Default();
        auto get = [&store](const char* name) { return store.Picture(QString::fromLatin1(name)); };
        // The values are matched to the fields by position, so a picture added to the struct has
        // to be added here at the same place.
        return Pictures{get("img-video-item-username"),       get("img-video-item-novideo"),
                        get("img-video-item-video"),          get("img-video-item-more"),
                        get("img-video-item-functionArea"),   get("img-video-item-novedio-bg"),
                        get("img-video-item-novedio-logo"),   get("img-video-item-novedio-loading"),
                        get("img-video-item-pausevedio-bg"),  get("img-video-item-pausevedio-logo")};
    }();
    return pictures;
}

// A picture view; mouse presses go through it to the tile.
QLabel* MakeImageView(QWidget* parent, const QRectF& frame, const QPixmap& picture, bool scalesToFill)
{
    auto* view = uikit::MakeLabel(parent);
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    view->setPixmap(picture);
    // With scalesToFill the picture takes the size of the view, as backgrounds need. Without it
    // the picture keeps its own size and the centre alignment below places it.
    view->setScaledContents(scalesToFill);
    view->setAlignment(Qt::AlignCenter);
    SetFrame(*view, frame);
    return view;
}

// Layers let the mouse through, so that presses on them reach the tile and can start a drag.
TQWidgetView* MakeLayer(QWidget* parent, const QRectF& frame)
{
    auto* layer = new TQWidgetView(frame, parent);
    layer->setAttribute(Qt::WA_TransparentForMouseEvents);
    return layer;
}

QLabel* MakeLabel(QWidget* parent, const QRectF& frame)
{
    auto* label = uikit::MakeLabel(parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // 11 layout units high, as the frames are: a label sized to fit then stays inside the
    // background the info area draws behind it.
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    label->setPalette(palette);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Labels start hidden; updateItemInfoArea decides when they show.
    label->setHidden(true);
    SetFrame(*label, frame);
    return label;
}

// For an area of 160 by 90 and a side of 36, the view goes to x 62 and y 27.
void CentreIn(QWidget& view, const QSizeF& area, double side)
{
    SetFrame(view, QRectF((area.width() - side) / 2, (area.height() - side) / 2, side, side));
}

void SetButtonPictures(TQImageButton& button, const QPixmap& picture)
{
    // The same picture fills all four slots, so the look changes only when updatePauseBtn sets
    // another one.
    button.setImage(picture, picture, picture, picture);
}

} // namespace

// Keeps the top-left corner and takes the size from the current text and font, so it has to be
// called after the text is set.
void TQViewVideoItem::SizeToFit(QLabel& label)
{
    const QRectF frame = Frame(label);
    const QSize fit = label.sizeHint();
    SetFrame(label, QRectF(frame.x(), frame.y(), fit.width(), fit.height()));
}

TQViewVideoItem::TQViewVideoItem(const QRectF& frame, QWidget* parent, platform::ui::IUiClock* clock)
    : QWidget(parent)
{
    // The link stands in for the tile wherever a render has to report to it; the destructor clears
    // the pointer.
    m_link->item = this;
    // A clock from the caller is used but not owned. Without one the tile makes its own, and this
    // has to be done before the timers are built on it.
    if (!clock)
    {
        m_ownClock = platform::ui::CreateQtUiClock();
        clock = m_ownClock.get();
    }
    m_timers = std::make_unique<platform::ui::NamedTimers>(*clock);
    // The frame comes first because BuildViews reads width() and height() to lay out the children.
    SetFrame(*this, frame);
    BuildViews();
    setHiddenFunctionArea(true);
    // Needs all the views to exist, and brings them into line with the tile's first state.
    updateViewArea();
}

TQViewVideoItem::~TQViewVideoItem()
{
    // Whoever still holds the link after this finds no tile there instead of a pointer to a
    // deleted one.
    m_link->item = nullptr;
    m_timers->CancelAll();
    // The render drawing into this tile's surface goes before the surface does.
    m_viewVideoParent->RemoveBoundRender();
    // A render adaptor that another tile took over (setVideoViewWithOther) stays with it.
    if (m_videoRender && m_videoRender.use_count() == 1)
        m_videoRender->destroy();
}

// Qt draws later siblings over earlier ones, so the order of creation is the stacking: no-video
// layer, pause layer, video layer, info background, labels, strip, buttons. Moving a block changes
// what covers what.
void TQViewVideoItem::BuildViews()
{
    const Pictures& pictures = TilePictures();
    const double w = width();
    const double h = height();
    const QRectF all(0, 0, w, h);
    // The starting point from which resizeEvent works out the change in width.
    m_lastWidth = w;

    m_viewNoVideo = MakeLayer(this, all);
    m_imgViewNoVideoBg = MakeImageView(m_viewNoVideo, all, pictures.noVideoBg, true);
    m_imgViewNoVideoLogo = MakeImageView(m_viewNoVideo, QRectF((w - 36) / 2, (h - 36) / 2, 36, 36), pictures.noVideoLogo,
                                         false);
    // The animation keeps to the event loop's clock: a test clock wakes one timer set only,
    // which is the tile's.
    m_imgViewNoVideoLoading = new TQLoading(QRectF((w - 40) / 2, (h - 40) / 2, 40, 40), m_viewNoVideo);
    m_imgViewNoVideoLoading->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_imgViewNoVideoLoading->setLoadingImage(pictures.loading);
    // A participant whose camera sends nothing would keep the tile turning for the whole
    // meeting: after a while it shows the still no-video picture instead, at no cost.
    m_imgViewNoVideoLoading->setStillAfter(kLoadingStillAfterMs, pictures.noVideoLogo);
    m_imgViewNoVideoLoading->setHidden(true);

    m_viewPauseVideo = MakeLayer(this, all);
    m_imgViewPauseVideoBg = MakeImageView(m_viewPauseVideo, all, pictures.pauseBg, true);
    m_imgViewPauseVideoLogo = MakeImageView(m_viewPauseVideo, QRectF((w - 46) / 2, (h - 46) / 2, 46, 46),
                                            pictures.pauseLogo, false);

    m_viewVideoData = MakeLayer(this, all);
    m_viewVideoData->setHidden(true);
    // The surface is a child of the video layer and both are hidden by themselves, so
    // updateViewArea switches the two together.
    m_viewVideoParent = new VideoSurfaceView(m_viewVideoData);
    m_viewVideoParent->setAttribute(Qt::WA_TransparentForMouseEvents);
    SetFrame(*m_viewVideoParent, all);
    m_viewVideoParent->setHidden(true);

    // Made before the two labels, so that it lies behind them.
    m_imgViewInfoBg = MakeImageView(this, QRectF(4, h - 22, 44, 28), pictures.userName, true);
    m_imgViewInfoBg->setHidden(true);
    m_labUserName = MakeLabel(this, QRectF(6, h - 20, 40, 12));
    m_labVideoInfo = MakeLabel(this, QRectF(6, h - 32, 120, 12));

    m_imgViewFunctionArea = MakeImageView(this, QRectF(0, 0, w, kStripHeight), pictures.functionArea, true);
    // The buttons are not transparent to the mouse as the pictures are, so they take their own
    // clicks. Each covers half of the strip.
    m_btnOpenVideo = new TQImageButton(this);
    SetFrame(*m_btnOpenVideo, QRectF(0, 0, w / 2, kStripHeight));
    SetButtonPictures(*m_btnOpenVideo, pictures.noVideo);
    QObject::connect(m_btnOpenVideo, &TQImageButton::clicked, this, [this] { onOpenOrClosedVideo(); });
    m_btnMore = new TQImageButton(this);
    SetFrame(*m_btnMore, QRectF(w / 2, 0, w / 2, kStripHeight));
    SetButtonPictures(*m_btnMore, pictures.more);
    QObject::connect(m_btnMore, &TQImageButton::clicked, this, [this] { onMoreMenu(); });
}

void TQViewVideoItem::resizeEvent(QResizeEvent*)
{
    // Qt keeps each child's top-left corner, which already keeps the labels at the top-left
    // corner; the layers follow the tile, the pictures stay centred and the strip stays at the
    // bottom with the width change added.
    const QRectF all(0, 0, width(), height());
    for (QWidget* layer : {static_cast<QWidget*>(m_viewNoVideo), static_cast<QWidget*>(m_imgViewNoVideoBg),
                           static_cast<QWidget*>(m_viewPauseVideo), static_cast<QWidget*>(m_imgViewPauseVideoBg),
                           static_cast<QWidget*>(m_viewVideoData), static_cast<QWidget*>(m_viewVideoParent)})
        SetFrame(*layer, all);
    CentreIn(*m_imgViewNoVideoLogo, all.size(), 36);
    CentreIn(*m_imgViewNoVideoLoading, all.size(), 40);
    CentreIn(*m_imgViewPauseVideoLogo, all.size(), 46);
    const QRectF strip = Frame(*m_imgViewFunctionArea);
    // The change is added instead of taking the tile's width, so a strip set by
    // resizeFunctionWidth keeps its difference: a strip of 100 in a tile growing from 160 to 200
    // becomes 140. It cannot go below 0.
    const double stripWidth = std::max(0.0, strip.width() + (width() - m_lastWidth));
    // Updated after the difference is taken; the next resize counts from here.
    m_lastWidth = width();
    SetFrame(*m_imgViewFunctionArea, QRectF(0, 0, stripWidth, strip.height()));
    SetFrame(*m_btnOpenVideo, QRectF(0, 0, stripWidth / 2, strip.height()));
    SetFrame(*m_btnMore, QRectF(stripWidth / 2, 0, stripWidth / 2, strip.height()));
}

// Sets the visibility of every view from m_state and the flags. Code that changes the state or the
// user has to call it before the tile shows the change.
void TQViewVideoItem::updateViewArea()
{
    // A tile without a user is put back to state 0, whatever state it was in.
    if (m_userID == 0)
        m_state = 0;
    // What each state shows: the no-video layer, its logo (or the waiting animation), the pause
    // layer, the video layer and surface; the labels and the strip follow their flags in states
    // 1 to 4, but for the figures in state 4.
    bool noVideo = true;
    bool loading = false;
    bool pause = false;
    bool video = false;
    bool labelsAndStrip = true;
    bool hideFigures = m_isHideVideoInfo;
    switch (m_state)
    {
    // The waiting state uses the no-video layer, with the animation in place of the logo.
    case 1:
        loading = true;
        break;
    case 2:
        noVideo = false;
        video = true;
        break;
    // The no-video layer stays visible in this state too; the pause layer was made later and lies
    // over it.
    case 3:
        pause = true;
        break;
    case 4:
        hideFigures = true;
        break;
    default:
        labelsAndStrip = false;
        break;
    }
    m_viewNoVideo->setHidden(!noVideo);
    setHiddenLoading(!loading);
    if (labelsAndStrip)
    {
        setHiddenUserNameAndVideoInfo(m_isHideUserName, hideFigures);
        // This shows the strip whenever the tile may have one, even if the pointer is elsewhere;
        // the next leave event hides it again.
        setHiddenFunctionArea(!m_isShowFunctionArea);
    }
    else
    {
        setHiddenUserNameAndVideoInfo(true, true);
        setHiddenFunctionArea(true);
    }
    m_viewVideoData->setHidden(!video);
    m_viewVideoParent->setHidden(!video);
    m_viewPauseVideo->setHidden(!pause);
    // The button's picture depends on the state, so it is refreshed with the rest.
    updatePauseBtn();
}

void TQViewVideoItem::setHiddenUserName(bool hidden)
{
    m_isHideUserName = hidden;
    updateItemInfoArea();
}

// The two values are stored, not just applied. updateViewArea passes true for both in state 0, so
// after that the labels stay hidden until the flags are set again.
void TQViewVideoItem::setHiddenUserNameAndVideoInfo(bool hideUserName, bool bHideVideoInfo)
{
    m_isHideUserName = hideUserName;
    m_isHideVideoInfo = bHideVideoInfo;
    updateItemInfoArea();
}

void TQViewVideoItem::updateItemInfoArea()
{
    // An empty tile has nothing to label, so both flags are forced to hidden here, even if a
    // caller has just asked for the name.
    if (m_userID == 0)
    {
        m_isHideUserName = true;
        m_isHideVideoInfo = true;
    }
    m_labUserName->setHidden(m_isHideUserName);
    m_labVideoInfo->setHidden(m_isHideVideoInfo);
    // With both labels hidden there is nothing to measure, and the background goes too.
    if (m_isHideUserName && m_isHideVideoInfo)
    {
        m_imgViewInfoBg->setHidden(true);
        return;
    }
    m_imgViewInfoBg->setHidden(false);
    const QRectF name = Frame(*m_labUserName);
    const QRectF figures = Frame(*m_labVideoInfo);
    QRectF background = Frame(*m_imgViewInfoBg);
    if (!m_isHideUserName && !m_isHideVideoInfo)
    {
        // QRectF::setY moves the top edge and keeps the bottom one, which changes the height. The
        // height therefore has to be set after it.
        background.setY(figures.y() - 2);
        // Room for two lines and a margin of 2 above and below. With labels 12 high at h - 32 and
        // h - 20, the background runs from h - 34 to h - 6.
        background.setHeight(figures.height() * 2 + 4);
    }
    else
    {
        // One line only: the background starts 2 above whichever label is showing.
        background.setY((m_isHideVideoInfo ? name.y() : figures.y()) - 2);
        background.setHeight(figures.height() + 4);
    }
    // The wider visible label sets the width. Hidden figures do not count, or the background would
    // reach past the name.
    const bool figuresWider = !m_isHideVideoInfo && figures.width() > name.width();
    background.setWidth((figuresWider ? figures.width() : name.width()) + 4);
    SetFrame(*m_imgViewInfoBg, background);
}

void TQViewVideoItem::updatePauseBtn()
{
    const Pictures& pictures = TilePictures();
    SetButtonPictures(*m_btnOpenVideo, m_state == 3 || m_state == 4 ? pictures.noVideo : pictures.video);
    m_btnOpenVideo->update();
}

// The logo and the animation share the same place, so one shows when the other does not. The
// animation is also stopped, so that it does not run while hidden.
void TQViewVideoItem::setHiddenLoading(bool hidden)
{
    m_imgViewNoVideoLogo->setHidden(!hidden);
    m_imgViewNoVideoLoading->setHidden(hidden);
    if (hidden)
        m_imgViewNoVideoLoading->stopLoading();
    else
        m_imgViewNoVideoLoading->startLoading();
}

// Changes the views and leaves m_isShowFunctionArea alone. That flag says whether the tile may
// have a strip; this says whether it is visible now.
void TQViewVideoItem::setHiddenFunctionArea(bool hidden)
{
    m_imgViewFunctionArea->setHidden(hidden);
    m_btnOpenVideo->setHidden(hidden);
    m_btnMore->setHidden(hidden);
}

bool TQViewVideoItem::isFunctionHidden() const
{
    return m_imgViewFunctionArea->isHidden();
}

bool TQViewVideoItem::isInFunctionArea(const QPointF& point) const
{
    // Tests the strip's frame whether or not the strip is visible.
    return Frame(*m_imgViewFunctionArea).contains(point);
}

// Gives the strip a width of its own, apart from the tile's. Later resizes add the tile's change
// in width to it.
void TQViewVideoItem::resizeFunctionWidth(qint64 stripWidth)
{
    const double height = Frame(*m_imgViewFunctionArea).height();
    SetFrame(*m_imgViewFunctionArea, QRectF(0, 0, static_cast<double>(stripWidth), height));
    const double half = static_cast<double>(stripWidth) / 2;
    SetFrame(*m_btnOpenVideo, QRectF(0, 0, half, height));
    SetFrame(*m_btnMore, QRectF(half, 0, half, height));
}

void TQViewVideoItem::updateFuctionAreaForCoverItem(bool hidden)
{
    // The list holds QPointers, which turn null when a tile is deleted, so such entries are passed
    // over. Tiles in state 0 are skipped because they show no strip.
    for (const QPointer<TQViewVideoItem>& cover : m_arrayCoverItem)
        if (cover && cover->state() != 0)
            cover->setHiddenFunctionArea(hidden);
}

// A count of 0 leaves the old name in place.
void TQViewVideoItem::setUserName(const QString& name, qint64 videoCount)
{
    if (videoCount == 0)
        return;
    QRectF frame = Frame(*m_labUserName);
    frame.setWidth(40);
    SetFrame(*m_labUserName, frame);
    // A user with one video gets the plain name. With more, the number counts from 1: media id 0
    // gives "name [1]", so the media id has to be set before this call.
    m_labUserName->setText(videoCount == 1 ? name : QStringLiteral("%1 [%2]").arg(name).arg(m_mediaID + 1));
    SizeToFit(*m_labUserName);
    const QRectF fitted = Frame(*m_labUserName);
    // Widens the background at once for a name longer than the figures. updateItemInfoArea works
    // out the exact size again when the labels change.
    if (fitted.width() > Frame(*m_labVideoInfo).width())
    {
        QRectF background = Frame(*m_imgViewInfoBg);
        background.setWidth(fitted.width() + 4);
        SetFrame(*m_imgViewInfoBg, background);
    }
}

QString TQViewVideoItem::getVideoInfo() const
{
    return m_labVideoInfo->text();
}

QRectF TQViewVideoItem::frame() const
{
    return Frame(*this);
}

// Besides the widget, the render's picture area has to follow. Callers should use this and not
// SetFrame alone for a tile with running video.
void TQViewVideoItem::setFrame(const QRectF& newFrame)
{
    SetFrame(*this, newFrame);
    PlaceSurface();
}

void TQViewVideoItem::PlaceSurface()
{
    // Does nothing until the tile has a user, a render id and a render. The area starts at 0, 0
    // because it is measured within the tile, not the window.
    if (m_userID != 0 && m_userRenderID != 0 && m_videoRender)
        m_videoRender->setRenderPos(m_userRenderID, QRectF(0, 0, width(), height()));
}

// Mouse. Qt delivers the second press of a double-click as a double-click event; the release
// that follows it is the double-click's mouse-up.

QPointF TQViewVideoItem::WindowPoint(const QPointF& local) const
{
    // The delegate gets points in window coordinates with y counted from the bottom edge: in a
    // window 600 high, a point 100 below the top has y 500.
    const QWidget* top = window();
    const QPointF inWindow = mapTo(top, local);
    return QPointF(inWindow.x(), top->height() - inWindow.y());
}

void TQViewVideoItem::mouseDownAt(QMouseEvent* event)
{
    const QPointF point = WindowPoint(event->position());
    // The right button opens the menu and does not begin a drag.
    if (event->button() == Qt::RightButton)
    {
        rightMouseDown(point);
        return;
    }
    // A press with Control held asks for the menu as well, and then goes on to report the start of
    // a drag.
    if (event->modifiers() & Qt::ControlModifier)
        rightMouseDown(point);
    if (TQViewVideoItemDelegate* delegate = m_viewDelegate.Get())
        delegate->onVideoItemBeginDrag(this, point);
}

bool TQViewVideoItem::OnButton(const QPointF& local) const
{
    // A press a button let through is the button's, as a button's mouse-down is nobody else's.
    const QWidget* child = childAt(local.toPoint());
    // childAt finds visible children only, so where the strip is hidden a press belongs to the
    // tile.
    return child && (child == m_btnOpenVideo || child == m_btnMore);
}

void TQViewVideoItem::mousePressEvent(QMouseEvent* event)
{
    // Each new press clears the mark, so a double-click whose release did not arrive cannot colour
    // a later click.
    m_doubleClick = false;
    if (!OnButton(event->position()))
        mouseDownAt(event);
}

void TQViewVideoItem::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends the second press of a double-click first, then this.
    m_doubleClick = event->button() == Qt::LeftButton;
}

void TQViewVideoItem::rightMouseDown(const QPointF& windowPoint)
{
    // The menu depends on the flag, not on the strip being visible at this moment. Empty tiles
    // have no menu.
    if (m_userID == 0 || !m_isShowFunctionArea)
        return;
    if (TQViewVideoItemDelegate* delegate = m_viewDelegate.Get())
        delegate->onMenuPopup(this, windowPoint);
}

void TQViewVideoItem::mouseMoveEvent(QMouseEvent* event)
{
    // A move event names no button of its own, so the held buttons are tested. Moves without the
    // left button are no drag.
    if (!(event->buttons() & Qt::LeftButton))
        return;
    if (TQViewVideoItemDelegate* delegate = m_viewDelegate.Get())
        delegate->onVideoItemDragIng(WindowPoint(event->position()));
}

void TQViewVideoItem::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || OnButton(event->position()))
        return;
    // Reads the mark and clears it in one step, so it counts for this release only.
    const bool doubleClick = std::exchange(m_doubleClick, false);
    // In states 1 and 2 a double-click ends here and no end of drag is reported. In the other
    // states the release is treated like that of a single click.
    if (doubleClick && (m_state == 1 || m_state == 2))
    {
        const QPointF local(event->position().x(), height() - event->position().y());
        if (!isInFunctionArea(local))
            if (TQViewVideoItemDelegate* delegate = m_viewDelegate.Get())
                delegate->onDoubleClicked(this);
        return;
    }
    if (TQViewVideoItemDelegate* delegate = m_viewDelegate.Get())
        delegate->onVideoItemEndDrag(this, WindowPoint(event->position()));
}

// Shows this tile's strip and hides the strips of the tiles in its cover list, so that they do not
// show together. leaveEvent does the reverse.
void TQViewVideoItem::enterEvent(QEnterEvent*)
{
    if (m_state != 0 && m_isShowFunctionArea)
        setHiddenFunctionArea(false);
    updateFuctionAreaForCoverItem(true);
}

void TQViewVideoItem::leaveEvent(QEvent*)
{
    if (m_state != 0 && m_isShowFunctionArea)
        setHiddenFunctionArea(true);
    updateFuctionAreaForCoverItem(false);
}

void TQViewVideoItem::onMoreMenu()
{
    const QRectF more = Frame(*m_btnMore);
    const QPointF local(more.x(), height() - more.y());
    if (TQViewVideoItemDelegate* delegate = m_viewDelegate.Get())
        delegate->onMenuPopup(this, WindowPoint(local));
}

void TQViewVideoItem::onOpenOrClosedVideo()
{
    TQViewVideoItemDelegate* delegate = m_viewDelegate.Get();
    // When the single-video tile is clicked, the tile its video came from is handled first and
    // this tile after it. The test against this keeps the call from running into itself.
    if (delegate && delegate->singleVideoItem() == this)
        if (TQViewVideoItem* origin = delegate->theOriginVideoItem(); origin && origin != this)
            origin->onOpenOrClosedVideo();
    std::shared_ptr<UserMgrAdaptor> users = meeting::MeetingUserMgr();
    if (!users)
        return;
    auto local = std::make_shared<RoomUserInfoObj>();
    // Without the local user's data, or with user right 1, the click has no effect on this tile.
    if (!users->getLocalUser(local) || local->bUserRight == 1)
        return;
    // One of four conditions is enough: user right 3, data state 2, the tile showing the local
    // user's own video, or no data user in the meeting.
    if (local->bUserRight == 3 || local->bDataState == 2 || static_cast<qint64>(local->dwUserID) == m_userID ||
        !users->hasDataUser())
        removeVideo();
}

// Moving video between tiles.

void TQViewVideoItem::swapWithOther(TQViewVideoItem* other)
{
    // Exchanges places, not videos: each tile keeps its user and render and takes the other's
    // index, cover list and frame. The caller must swap the entries in its own list of tiles.
    if (!other || other == this)
        return;
    std::swap(m_index, other->m_index);
    std::swap(m_arrayCoverItem, other->m_arrayCoverItem);
    // After the exchange a tile can find itself in its new cover list. If B's list held A, A now
    // has that list, and the entry is changed to B so that it names the other tile again.
    auto pointSelfTo = [](TQViewVideoItem* item, TQViewVideoItem* replacement) {
        for (QPointer<TQViewVideoItem>& cover : item->m_arrayCoverItem)
            if (cover == item)
                cover = replacement;
    };
    pointSelfTo(this, other);
    pointSelfTo(other, this);
    // Both frames are read before either is set, or the second tile would be given its own frame
    // back.
    const QRectF mine = frame();
    const QRectF theirs = other->frame();
    // The indexes are already exchanged here, so the tile with the lower new index is moved first.
    // The final frames are the same either way.
    if (m_index <= other->m_index)
    {
        setFrame(theirs);
        other->setFrame(mine);
    }
    else
    {
        other->setFrame(mine);
        setFrame(theirs);
    }
    updateViewArea();
    other->updateViewArea();
}

// Lets this tile take over the video of the other while its render keeps running. The user, state
// and flags are copied, the delegates and surfaces exchanged. No layers are switched here; that
// takes a call to updateViewArea.
void TQViewVideoItem::setVideoViewWithOther(TQViewVideoItem* other)
{
    if (!other || other == this)
        return;
    m_userID = other->m_userID;
    m_mediaID = other->m_mediaID;
    m_audioID = other->m_audioID;
    m_state = other->m_state;
    m_isHideUserName = other->m_isHideUserName;
    m_isHideVideoInfo = other->m_isHideVideoInfo;
    m_isShowFunctionArea = other->m_isShowFunctionArea;
    m_labVideoInfo->setText(other->m_labVideoInfo->text());
    // The text changed, so the label is fitted again; the info background takes its size from this
    // label.
    SizeToFit(*m_labVideoInfo);

    TQViewVideoItemDelegate* mine = m_viewDelegate.Get();
    // The delegates are exchanged, not copied, so the other tile does not go on reporting to the
    // delegate it had.
    m_viewDelegate.Set(other->m_viewDelegate.Get());
    other->m_viewDelegate.Set(mine);

    // From here both tiles hold the same render adaptor. That is why the destructor looks at the
    // use count before it destroys one.
    m_videoRender = other->m_videoRender;
    m_userRenderID = other->m_userRenderID;

    // The render keeps drawing into the same surface, which now lies in this tile.
    VideoSurfaceView* taken = other->m_viewVideoParent;
    VideoSurfaceView* given = m_viewVideoParent;
    // Both states are read before setParent, which hides the widget and would lose them.
    const bool takenHidden = taken->isHidden();
    const bool givenHidden = given->isHidden();
    // The surfaces change parents in both directions, so each tile still has one. In Qt the parent
    // deletes its children, so ownership moves along with them.
    taken->setParent(m_viewVideoData);
    given->setParent(other->m_viewVideoData);
    // The two tiles may differ in size, so each surface is fitted to the layer it now lies in.
    SetFrame(*taken, QRectF(0, 0, m_viewVideoData->width(), m_viewVideoData->height()));
    SetFrame(*given, QRectF(0, 0, other->m_viewVideoData->width(), other->m_viewVideoData->height()));
    m_viewVideoParent = taken;
    other->m_viewVideoParent = given;
    // Qt hides a widget that changes parents; each surface keeps what it showed.
    taken->setHidden(takenHidden);
    given->setHidden(givenHidden);
}

// Points the other tile's render at this tile, which the takeover in setVideoViewWithOther does
// not do. This tile's own render is not involved, and without a render in the other tile nothing
// happens.
void TQViewVideoItem::setVideoInfoCallBackFromOther(TQViewVideoItem* other)
{
    if (!other || !other->m_videoRender)
        return;
    // The render is given the link and not the tile, so it can notice when the tile is gone.
    other->m_videoRender->setTarget(m_link);
}
