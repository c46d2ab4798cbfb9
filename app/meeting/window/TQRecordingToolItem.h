// The control that covers the recording item of the meeting tool bar while a local recording
// runs: a pause button that toggles between pause and resume, a stop button and, under them, the
// elapsed-time label that the recorder adaptor writes. It records nothing itself: the buttons run
// the three actions the meeting window gives it. A double click on the pause button counts as
// nothing. Frames are y-up in the control. Main thread only.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRectF>
#include <QWidget>

#include <functional>

class TQRecordingToolItem final : public QWidget
{
public:
    // initWithFrame: a y-up frame in the parent.
    TQRecordingToolItem(const QRectF& frame, QWidget* parent = nullptr);

    void setItemImagePause(const QPixmap& pause, const QPixmap& restore, const QPixmap& stop,
                           const QPixmap& hotPause, const QPixmap& hotRestore, const QPixmap& hotStop);
    void setTextPause(const QString& pause, const QString& stop, const QString& restore);
    void setBackgroundColor(const QColor& color);
    void setPauseBlk(std::function<void()> action) { m_pauseBlk = std::move(action); }
    void setRestoreBlk(std::function<void()> action) { m_restoreBlk = std::move(action); }
    void setStopBlk(std::function<void()> action) { m_stopBlk = std::move(action); }

    // The pause button's action; a click count other than 1 (the second press of a double
    // click) does nothing.
    void pauseRecord(int clickCount = 1);
    // The stop button's action; the meeting window also calls it when a recording has to end.
    void stopRecord();

    bool isPause() const { return m_isPause; }
    QLabel* timePerform() const { return m_timePerform; }
    QPushButton* pauseBtn() const { return m_pauseBtn; }
    QPushButton* stopBtn() const { return m_stopBtn; }
    // The buttons' y-up frames as laid out (the widgets round them to whole pixels).
    const QRectF& pauseFrame() const { return m_pauseFrame; }
    const QRectF& stopFrame() const { return m_stopFrame; }
    // The picture the pause button shows, and shows while pressed.
    const QPixmap& pausePicture() const { return m_pausePicture; }
    const QPixmap& pausePressedPicture() const { return m_pausePressedPicture; }
    const QString& toolTipPause() const { return m_toolTipPause; }
    const QString& toolTipStop() const { return m_toolTipStop; }
    const QString& toolTipRestore() const { return m_toolTipRestore; }

protected:
    // A click beside the buttons does not reach the tool-bar item underneath.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayOut();
    void ShowPause(bool pause);
    static void ShowPicture(QPushButton* button, const QPixmap& normal, const QPixmap& pressed);

    bool m_isPause = false;
    std::function<void()> m_pauseBlk;
    std::function<void()> m_restoreBlk;
    std::function<void()> m_stopBlk;
    QLabel* m_timePerform = nullptr;
    QPushButton* m_pauseBtn = nullptr;
    QPushButton* m_stopBtn = nullptr;
    QPixmap m_pauseImg, m_restoreImg, m_stopImg;
    QPixmap m_pauseImgHot, m_restoreImgHot, m_stopImgHot;
    QPixmap m_pausePicture, m_pausePressedPicture;
    QString m_toolTipPause, m_toolTipStop, m_toolTipRestore;
    QRectF m_pauseFrame;
    QRectF m_stopFrame;
};
