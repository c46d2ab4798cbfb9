// The busy indicator: a picture that turns clockwise by subNumber degrees every tenth of a
// second from startLoading to stopLoading, one full turn in 2.4 s at the default step. Every
// indicator on one clock steps with the others on one shared timer (LoadingTicker), and only
// while it is on screen: a hidden one costs nothing until it shows again. Its turned pictures
// are drawn once and shared by all indicators of a picture and size (LoadingFrames). One given
// a still picture stops turning on its own once it has waited that long and shows the still
// picture until stopped. Stopping leaves the last picture showing (hiding the indicator is the
// owner's business).
#pragma once

#include "platform/ui/UiClock.h"

#include <QPixmap>
#include <QWidget>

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

    // Nothing while already turning (or still), so two starts step once a tenth.
    void startLoading();
    void stopLoading();
    // One step: the next angle, the view drawn at once.
    void changeAngle();
    // The picture turned by the current angle, the size of the stored one; null when there is
    // no picture or it is empty.
    QPixmap rotateImage() const;
    // Stored; no redraw.
    void setLoadingImage(const QPixmap& picture) { m_img = picture; }

    // After waitMs from startLoading the indicator stops turning and shows still (centred, at
    // its own size) until stopLoading; a start after that waits anew. 0 (the default): it turns
    // until stopped.
    void setStillAfter(qint64 waitMs, const QPixmap& still);
    // Waited long enough: shows the still picture and takes no steps.
    bool isStill() const { return m_still; }

    // How many indicators step on the shared timer of that clock (null: the event loop's).
    static int SteppingOn(platform::ui::IUiClock* clock);

    const QPixmap& img() const { return m_img; }
    bool bAnimating() const { return m_animating; }
    qint64 angle() const { return m_angle; }
    void setAngle(qint64 angle) { m_angle = angle; }
    qint64 subNumber() const { return m_subNumber; }
    void setSubNumber(qint64 step) { m_subNumber = step; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Initialise(platform::ui::IUiClock* clock);
    // Joins the shared timer while turning on screen, leaves it otherwise.
    void FollowSteps(bool onScreen);
    // A tick of the shared timer: still once the wait is over, else the next angle.
    void Step();

    QPixmap m_img;
    bool m_animating = false;
    qint64 m_angle = 360;
    qint64 m_subNumber = 15;
    platform::ui::IUiClock* m_clock = nullptr;
    qint64 m_startedMs = 0;
    qint64 m_stillAfterMs = 0;
    QPixmap m_stillImg;
    bool m_still = false;
};
