// The busy indicator.
#include "uikit/windows/TQLoading.h"

#include "uikit/KitPainting.h"

#include "platform/ui/Geometry.h"
#include "platform/ui/PictureStore.h"

#include <QPainter>

namespace {

const QString kStepName = QStringLiteral("changeAngle");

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

TQLoading::~TQLoading() = default;

void TQLoading::Initialise(platform::ui::IUiClock* clock)
{
    if (!clock)
    {
        m_ownClock = platform::ui::CreateQtUiClock();
        clock = m_ownClock.get();
    }
    m_timers = std::make_unique<platform::ui::NamedTimers>(*clock);
    m_img = platform::ui::PictureStore::Default().Picture(QStringLiteral("img-loading"));
}

void TQLoading::ScheduleStep()
{
    // Scheduling the name again replaces a pending step, so there is never more than one.
    m_timers->CallAfter(kStepName, kStepMs, [this] { changeAngle(); });
}

void TQLoading::startLoading()
{
    if (m_animating)
        return;
    m_animating = true;
    ScheduleStep();
}

void TQLoading::stopLoading()
{
    if (!m_animating)
        return;
    m_animating = false;
    m_timers->Cancel(kStepName);
}

void TQLoading::changeAngle()
{
    if (!m_animating)
        return;
    m_timers->Cancel(kStepName);
    m_angle = m_angle > m_subNumber ? m_angle - m_subNumber : 360;
    ScheduleStep();
    repaint();
}

QPixmap TQLoading::rotateImage() const
{
    if (m_img.isNull() || m_img.width() == 0 || m_img.height() == 0)
        return {};
    QPixmap turned(m_img.size());
    turned.fill(Qt::transparent);
    QPainter painter(&turned);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(m_img.width() / 2.0, m_img.height() / 2.0);
    painter.translate(centre);
    // A positive angle turns counter-clockwise with the y axis up, so clockwise on Qt's y-down
    // grid it is negated.
    painter.rotate(-static_cast<qreal>(m_angle % 360));
    painter.translate(-centre);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawPixmap(0, 0, m_img);
    return turned;
}

void TQLoading::paintEvent(QPaintEvent*)
{
    const QPixmap picture = rotateImage();
    if (picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    uikit::DrawStretched(painter, picture, rect());
}
