// The busy indicator: a picture that turns clockwise by subNumber degrees every tenth of a
// second from startLoading to stopLoading, one full turn in 2.4 s at the default step. The
// steps are named delayed calls on the main thread; stopping cancels the pending one and
// leaves the last picture showing (hiding the indicator is the owner's business).
#pragma once

#include "platform/ui/NamedTimers.h"
#include "platform/ui/UiClock.h"

#include <QPixmap>
#include <QWidget>

#include <memory>

class TQLoading : public QWidget
{
public:
    static constexpr int64_t kStepMs = 100;

    // Loaded from a layout file. The steps run on the clock given (not owned; it must outlive
    // the indicator), or on the event loop's without one.
    explicit TQLoading(QWidget* parent = nullptr, platform::ui::IUiClock* clock = nullptr);
    // Created in code at a y-up frame in its parent.
    TQLoading(const QRectF& frame, QWidget* parent, platform::ui::IUiClock* clock = nullptr);
    ~TQLoading() override;

    // Nothing while already turning, so two starts schedule one step.
    void startLoading();
    void stopLoading();
    // One step: the next angle, the next step scheduled, the view drawn at once.
    void changeAngle();
    // The picture turned by the current angle, the size of the stored one; null when there is
    // no picture or it is empty.
    QPixmap rotateImage() const;
    // Stored; no redraw.
    void setLoadingImage(const QPixmap& picture) { m_img = picture; }

    const QPixmap& img() const { return m_img; }
    bool bAnimating() const { return m_animating; }
    qint64 angle() const { return m_angle; }
    void setAngle(qint64 angle) { m_angle = angle; }
    qint64 subNumber() const { return m_subNumber; }
    void setSubNumber(qint64 step) { m_subNumber = step; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Initialise(platform::ui::IUiClock* clock);
    void ScheduleStep();

    QPixmap m_img;
    bool m_animating = false;
    qint64 m_angle = 360;
    qint64 m_subNumber = 15;
    // The event loop's clock when none was given; declared before the timers that use it.
    std::unique_ptr<platform::ui::IUiClock> m_ownClock;
    std::unique_ptr<platform::ui::NamedTimers> m_timers;
};
