// The busy indicator.
#include "uikit/windows/TQLoading.h"

#include "uikit/KitPainting.h"
#include "uikit/windows/LoadingFrames.h"
#include "uikit/windows/LoadingTicker.h"

#include "platform/ui/Geometry.h"
#include "platform/ui/PictureStore.h"

#include <QPainter>

#include <memory>

namespace {

// One event-loop clock for every indicator made without one, so that they share one timer.
platform::ui::IUiClock& EventLoopClock()
{
    // Made on the first call and kept until the program ends, so the reference handed out stays
    // valid for the indicators that store its address.
    static const std::unique_ptr<platform::ui::IUiClock> clock = platform::ui::CreateQtUiClock();
    return *clock;
}

} // namespace

TQLoading::TQLoading(QWidget* parent, platform::ui::IUiClock* clock) : QWidget(parent)
{
    Initialise(clock);
}

TQLoading::TQLoading(const QRectF& frame, QWidget* parent, platform::ui::IUiClock* clock)
    : QWidget(parent)
{
    platform::ui::SetFrame(*this, frame);
    Initialise(clock);
}

TQLoading::~TQLoading()
{
    // The callback given to Join captures this, so the indicator has to be off the timer before it
    // is gone.
    uikit::LoadingTicker::Leave(*m_clock, this);
}

void TQLoading::Initialise(platform::ui::IUiClock* clock)
{
    m_clock = clock ? clock : &EventLoopClock();
    m_img = platform::ui::PictureStore::Default().Picture(QStringLiteral("img-loading"));
}

int TQLoading::SteppingOn(platform::ui::IUiClock* clock)
{
    return uikit::LoadingTicker::Members(clock ? *clock : EventLoopClock());
}

void TQLoading::FollowSteps(bool onScreen)
{
    if (m_animating && !m_still && onScreen)
        uikit::LoadingTicker::Join(*m_clock, this, kStepMs, [this] { Step(); });
    else
        uikit::LoadingTicker::Leave(*m_clock, this);
}

void TQLoading::startLoading()
{
    if (m_animating)
        return;
    m_animating = true;
    // Cleared on a start and not on a stop, so a still picture remains the last one showing after
    // stopLoading.
    m_still = false;
    // The wait counts from here even while hidden: with a wait of 5000 ms, an indicator first
    // shown after 6000 ms turns still on its first tick.
    m_startedMs = m_clock->NowMs();
    FollowSteps(isVisible());
}

void TQLoading::stopLoading()
{
    if (!m_animating)
        return;
    m_animating = false;
    FollowSteps(isVisible());
}

void TQLoading::setStillAfter(qint64 waitMs, const QPixmap& still)
{
    m_stillAfterMs = waitMs;
    m_stillImg = still;
}

void TQLoading::Step()
{
    if (m_stillAfterMs > 0 && m_clock->NowMs() - m_startedMs >= m_stillAfterMs)
    {
        // Set before FollowSteps, which reads it and then leaves the timer. m_animating stays
        // true, so startLoading does nothing until stopLoading has been called.
        m_still = true;
        FollowSteps(isVisible());
        repaint();
        return;
    }
    changeAngle();
}

void TQLoading::changeAngle()
{
    if (!m_animating || m_still)
        return;
    // Counts down and wraps before reaching 0: with a step of 15 it goes 360, 345, ... 30, 15, and
    // then 360 again, which is 24 steps a turn.
    m_angle = m_angle > m_subNumber ? m_angle - m_subNumber : 360;
    repaint();
}

QPixmap TQLoading::rotateImage() const
{
    return uikit::TurnedPicture(m_img, m_angle);
}

void TQLoading::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_still && !m_stillImg.isNull())
    {
        uikit::DrawCentred(painter, m_stillImg, rect());
        return;
    }
    // A frame made for this size on this screen: copied as it is, without a transform.
    const qreal ratio = devicePixelRatioF();
    // The frame is asked for in device pixels: a 32 by 32 widget at ratio 2 needs one of 64 by 64.
    const QPixmap frame = uikit::LoadingFrame(m_img, (QSizeF(size()) * ratio).toSize(), ratio, m_angle);
    if (!frame.isNull())
        painter.drawPixmap(QPointF(0, 0), frame);
}

void TQLoading::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FollowSteps(true);
}

void TQLoading::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    FollowSteps(false);
}
