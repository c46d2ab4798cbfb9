/*
 * Lays out and runs the recording control. A press on a picture button is counted as single or
 * double, and its click goes on to pauseRecord or stopRecord, which keep m_isPause, the pause
 * button's picture and its tooltip in step and run the action stored for them. Pictures and texts
 * are kept from the setters and chosen again at each toggle, so they should be set before the
 * control is used.
 */
#include "meeting/window/TQRecordingToolItem.h"

#include "platform/ui/Geometry.h"
#include "uikit/text/KitText.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

namespace {

// A borderless button whose picture fills it, darker while pressed, and that tells a single
// click from the second press of a double click.
class PictureButton final : public QPushButton
{
public:
    PictureButton(QWidget* parent, std::function<void(int)> clicked) : QPushButton(parent)
    {
        setFlat(true);
        setFocusPolicy(Qt::NoFocus);
        // The count is read when the click fires, on release, so it is that of the press just
        // before it.
        connect(this, &QPushButton::clicked, this, [this, clicked = std::move(clicked)] { clicked(m_clickCount); });
    }
    void SetPictures(const QPixmap& normal, const QPixmap& pressed)
    {
        m_normal = normal;
        m_pressed = pressed;
        update();
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        m_clickCount = 1;
        QPushButton::mousePressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        // Qt sends this event in place of the second press. The first click of the pair has
        // already gone out with a count of 1.
        m_clickCount = 2;
        // Calls the button's press handling directly, so that it goes down and clicks on release.
        // Going through this class's own mousePressEvent would set the count back to 1.
        QPushButton::mousePressEvent(event);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Without a pressed picture the normal one stays while the button is down.
        const QPixmap& picture = isDown() && !m_pressed.isNull() ? m_pressed : m_normal;
        if (!picture.isNull())
            painter.drawPixmap(rect(), picture);
    }

private:
    QPixmap m_normal;
    QPixmap m_pressed;
    int m_clickCount = 1;
};

constexpr qreal kLabelHeight = 18;
constexpr qreal kButtonHeight = 35;
constexpr qreal kMargin = 10;

} // namespace

TQRecordingToolItem::TQRecordingToolItem(const QRectF& frame, QWidget* parent) : QWidget(parent)
{
    platform::ui::SetFrame(*this, frame);
    m_pauseBtn = new PictureButton(this, [this](int clicks) { pauseRecord(clicks); });
    m_stopBtn = new PictureButton(this, [this](int) { stopRecord(); });
    m_timePerform = uikit::MakeLabel(this);
    m_timePerform->setAlignment(Qt::AlignCenter);
    // 13 layout units, as every size here: in points it would outgrow the 18-unit label.
    QFont font = m_timePerform->font();
    font.setPixelSize(13);
    m_timePerform->setFont(font);
    QPalette palette = m_timePerform->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_timePerform->setPalette(palette);
    m_timePerform->setAutoFillBackground(false);
    // Comes last because it places the label and both buttons, which have to exist by then.
    LayOut();
}

void TQRecordingToolItem::LayOut()
{
    const qreal w = width();
    // Two equal buttons with a margin at each side and 1 unit between them. A width of 101 gives
    // 40 each: pause from 10 to 50, stop from 51 to 91.
    const qreal b = (w - 2 * kMargin - 1) / 2;
    m_pauseFrame = QRectF(kMargin, kLabelHeight, b, kButtonHeight);
    m_stopFrame = QRectF(b + kMargin + 1, kLabelHeight, b, kButtonHeight);
    platform::ui::SetFrame(*m_timePerform, QRectF(0, 0, w, kLabelHeight));
    platform::ui::SetFrame(*m_pauseBtn, m_pauseFrame);
    platform::ui::SetFrame(*m_stopBtn, m_stopFrame);
}

void TQRecordingToolItem::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayOut();
}

void TQRecordingToolItem::setItemImagePause(const QPixmap& pause, const QPixmap& restore, const QPixmap& stop,
                                            const QPixmap& hotPause, const QPixmap& hotRestore,
                                            const QPixmap& hotStop)
{
    m_pauseImg = pause;
    m_restoreImg = restore;
    m_stopImg = stop;
    m_pauseImgHot = hotPause;
    m_restoreImgHot = hotRestore;
    m_stopImgHot = hotStop;
    ShowPicture(m_pauseBtn, m_pauseImg, m_pauseImgHot);
    m_pausePicture = m_pauseImg;
    m_pausePressedPicture = m_pauseImgHot;
    ShowPicture(m_stopBtn, m_stopImg, m_stopImgHot);
}

void TQRecordingToolItem::setTextPause(const QString& pause, const QString& stop, const QString& restore)
{
    m_toolTipPause = pause;
    m_toolTipStop = stop;
    m_toolTipRestore = restore;
    m_pauseBtn->setToolTip(m_toolTipPause);
    m_stopBtn->setToolTip(m_toolTipStop);
}

void TQRecordingToolItem::setBackgroundColor(const QColor& color)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, color);
    setPalette(palette);
    // Without this the widget would not fill itself with the palette's Window colour.
    setAutoFillBackground(true);
    update();
}

void TQRecordingToolItem::pauseRecord(int clickCount)
{
    // The first click of a double click has toggled already; acting on the second would toggle
    // straight back.
    if (clickCount != 1)
        return;
    // State and picture change before the action runs, so an action that asks isPause() gets the
    // new state.
    const bool wasPaused = m_isPause;
    m_isPause = !wasPaused;
    // Resuming shows the pause picture again; pausing shows the resume picture.
    ShowPause(wasPaused);
    const std::function<void()>& action = wasPaused ? m_restoreBlk : m_pauseBlk;
    if (action)
        action();
}

void TQRecordingToolItem::stopRecord()
{
    if (m_stopBlk)
        m_stopBlk();
    // Reset after the action, so that the next recording starts unpaused and with the pause
    // picture.
    m_isPause = false;
    ShowPause(true);
}

void TQRecordingToolItem::ShowPause(bool pause)
{
    m_pausePicture = pause ? m_pauseImg : m_restoreImg;
    m_pausePressedPicture = pause ? m_pauseImgHot : m_restoreImgHot;
    ShowPicture(m_pauseBtn, m_pausePicture, m_pausePressedPicture);
    m_pauseBtn->setToolTip(pause ? m_toolTipPause : m_toolTipRestore);
}

void TQRecordingToolItem::ShowPicture(QPushButton* button, const QPixmap& normal, const QPixmap& pressed)
{
    // The unchecked cast holds because the constructor makes both buttons as PictureButton. The
    // header knows them only as QPushButton, since that class is local to this file.
    static_cast<PictureButton*>(button)->SetPictures(normal, pressed);
}

void TQRecordingToolItem::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void TQRecordingToolItem::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}
