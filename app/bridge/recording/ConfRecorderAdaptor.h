// The local recording of the meeting as the meeting window drives it: start, stop, pause and
// restore through the data container's recorder (IConfRecorder), the elapsed time shown as
// "hh:mm:ss" in a text sink (the window's label), a fresh file every two hours, and a restart
// when the display configuration changes.
//
// A recording is reported only while it runs: startRecord marks the adaptor recording and starts
// the clock only when the recorder's StartRecord answers 1 (every other answer is a failure), and
// a restart that fails (the two-hour file, a display change) leaves the adaptor idle as stopRecord
// does. A recording whose file can no longer be written (a full disk) is stopped at the next tick
// of the clock. Whenever the adaptor stops a recording of its own accord it tells the stop sink,
// so that the window can say why. Main thread only: the clock ticks and the display-change
// callbacks arrive there.
#pragma once

#include "bridge/recording/DisplayReconfigurationSource.h"
#include "bridge/recording/RecorderClock.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class IConfRecorder;

class ConfRecorderAdaptor
{
public:
    using TimerLabel = std::function<void(const QString& text)>;
    // The recording stopped without the person's stop: error is recordError() then (0 when the
    // file was kept and only the next one could not start).
    using StopSink = std::function<void(qint32 error)>;

    // The shared adaptor, made on first use over the data container's recorder with a Qt clock.
    static ConfRecorderAdaptor& instance();

    // Neither the recorder nor the source is owned; both outlive the adaptor. A null source
    // registers nothing.
    ConfRecorderAdaptor(IConfRecorder* recorder, std::unique_ptr<IRecorderClock> clock,
                        IDisplayReconfigurationSource* displaySource = nullptr);
    ~ConfRecorderAdaptor();
    ConfRecorderAdaptor(const ConfRecorderAdaptor&) = delete;
    ConfRecorderAdaptor& operator=(const ConfRecorderAdaptor&) = delete;

    // Moves the display-reconfiguration callback to another source (null: none). The call count
    // goes on: the first call of the adaptor's life is the one ignored.
    void setDisplaySource(IDisplayReconfigurationSource* source);

    bool isRecording() const { return m_isRecording; }
    bool isPause() const { return m_isPause; }
    IConfRecorder* confRecorder() const { return m_confRecorder; }

    // Keeps the label and shows the current time in it.
    void setTimerLabel(TimerLabel label);
    void setStopSink(StopSink sink) { m_stopSink = std::move(sink); }
    // 0 when already recording; otherwise the recorder's StartRecord result, recording only on 1.
    qint64 startRecord();
    // Stops the clock, clears the time, shows 00:00:00, then the recorder's StopRecord; also when
    // idle.
    void stopRecord();
    void pauseRecord();
    // The seconds go back by one before the clock resumes, so the next tick shows the time the
    // pause showed.
    void restoreRecord();
    QString recordFilePath() const;
    // The recorder's GetRecordError: 0, or the errno of a write of the file that failed (after
    // a stop or a failed start: the file was not kept).
    qint32 recordError() const;
    // The recorder's GetRecordKeptTime: after a stop with a record error, the milliseconds of
    // recording kept in the file (cut back to what plays); 0 when the file is gone.
    quint32 recordKeptMs() const;
    // One tick of the clock (the clock calls it; public for the window's own use as well).
    void timeAction();

private:
    void startTimer();
    void stopTimer();
    void showTime();
    void onDisplayReconfiguration();
    // Stops, then tells the stop sink.
    void stopOnItsOwn();

    IConfRecorder* m_confRecorder;
    std::unique_ptr<IRecorderClock> m_recorderTimer;
    bool m_timerRunning = false;
    TimerLabel m_tfTimer;
    StopSink m_stopSink;
    bool m_isRecording = false;
    bool m_isPause = false;
    qint32 m_hours = 0;
    qint32 m_minutes = 0;
    qint32 m_seconds = 0;
    // Odd calls are ignored: with the count starting at 1, the 2nd, 4th, 6th... act.
    qint32 m_displayChangeCount = 1;
    IDisplayReconfigurationSource* m_displaySource = nullptr;
    quint64 m_displayCallbackId = 0;
};
