#include "bridge/recording/ConfRecorderAdaptor.h"

#include "bridge/container/BridgeDataContainer.h"

#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "meetingcore/recording/IConfRecorder.h"

namespace
{

// The recorder's answer for a recording that runs; anything else is a failure.
constexpr int32_t kRecordStarted = 1;

} // namespace

ConfRecorderAdaptor& ConfRecorderAdaptor::instance()
{
    static ConfRecorderAdaptor shared(&BridgeDataContainer()->m_confRecorder,
                                      CreateQtRecorderClock());
    return shared;
}

ConfRecorderAdaptor::ConfRecorderAdaptor(IConfRecorder* recorder,
                                         std::unique_ptr<IRecorderClock> clock,
                                         IDisplayReconfigurationSource* displaySource)
    : m_confRecorder(recorder), m_recorderTimer(std::move(clock))
{
    setDisplaySource(displaySource);
}

ConfRecorderAdaptor::~ConfRecorderAdaptor()
{
    stopTimer();
    setDisplaySource(nullptr);
    m_confRecorder = nullptr;
}

void ConfRecorderAdaptor::setDisplaySource(IDisplayReconfigurationSource* source)
{
    if (m_displaySource)
        m_displaySource->RemoveReconfigurationCallback(m_displayCallbackId);
    m_displaySource = source;
    m_displayCallbackId = 0;
    if (m_displaySource)
        m_displayCallbackId =
            m_displaySource->AddReconfigurationCallback([this] { onDisplayReconfiguration(); });
}

void ConfRecorderAdaptor::setTimerLabel(TimerLabel label)
{
    m_tfTimer = std::move(label);
    showTime();
}

qint64 ConfRecorderAdaptor::startRecord()
{
    if (m_isRecording)
        return 0;
    const int32_t result = m_confRecorder ? m_confRecorder->StartRecord() : 0;
    if (result != kRecordStarted)
        return result;
    m_isRecording = true;
    startTimer();
    return result;
}

void ConfRecorderAdaptor::stopRecord()
{
    stopTimer();
    m_hours = 0;
    m_minutes = 0;
    m_seconds = 0;
    m_isRecording = false;
    m_isPause = false;
    showTime();
    if (m_confRecorder)
        m_confRecorder->StopRecord();
}

void ConfRecorderAdaptor::pauseRecord()
{
    if (m_timerRunning)
        m_recorderTimer->Suspend();
    m_isPause = true;
    if (m_confRecorder)
        m_confRecorder->PauseRecord();
}

void ConfRecorderAdaptor::restoreRecord()
{
    --m_seconds;
    if (m_timerRunning)
        m_recorderTimer->Resume();
    m_isPause = false;
    if (m_confRecorder)
        m_confRecorder->RestoreRecord();
}

qint32 ConfRecorderAdaptor::recordError() const
{
    return m_confRecorder ? m_confRecorder->GetRecordError() : 0;
}

quint32 ConfRecorderAdaptor::recordKeptMs() const
{
    return m_confRecorder ? m_confRecorder->GetRecordKeptTime() : 0;
}

QString ConfRecorderAdaptor::recordFilePath() const
{
    return m_confRecorder ? QString::fromStdString(m_confRecorder->GetRecordFilePath()) : QString();
}

void ConfRecorderAdaptor::timeAction()
{
    // A file that takes no more writes is lost whatever follows: the recording ends now, not
    // at the person's stop, minutes later.
    if (m_isRecording && recordError() != 0)
    {
        stopOnItsOwn();
        return;
    }
    if (++m_seconds == 60)
    {
        ++m_minutes;
        m_seconds = 0;
    }
    if (m_minutes == 60)
    {
        ++m_hours;
        m_minutes = 0;
    }
    // A new file at 2:00:00, 4:00:00 and so on; the time goes on across it.
    if (m_hours > 0 && m_hours % 2 == 0 && m_minutes == 0 && m_seconds == 0 && m_isRecording &&
        m_confRecorder)
    {
        m_confRecorder->StopRecord();
        // The part that ended must have been kept before the next one starts over its error.
        if (recordError() != 0 || m_confRecorder->StartRecord() != kRecordStarted)
        {
            stopOnItsOwn();
            return;
        }
    }
    showTime();
}

void ConfRecorderAdaptor::startTimer()
{
    m_recorderTimer->Start([this] { timeAction(); });
    m_timerRunning = true;
}

void ConfRecorderAdaptor::stopTimer()
{
    // A suspended clock is resumed before it goes, as the original clock must be.
    if (!m_timerRunning)
        return;
    m_recorderTimer->Resume();
    m_recorderTimer->Stop();
    m_timerRunning = false;
}

void ConfRecorderAdaptor::showTime()
{
    if (m_tfTimer)
        m_tfTimer(QString::asprintf("%02d:%02d:%02d", m_hours, m_minutes, m_seconds));
}

void ConfRecorderAdaptor::onDisplayReconfiguration()
{
    // The begin and the end of one change: only the second acts.
    if (m_displayChangeCount % 2 != 0)
    {
        ++m_displayChangeCount;
        return;
    }
    if (m_isRecording)
    {
        stopRecord();
        if (recordError() != 0 || startRecord() != kRecordStarted)
        {
            if (m_stopSink)
                m_stopSink(recordError());
        }
    }
    ++m_displayChangeCount;
}

void ConfRecorderAdaptor::stopOnItsOwn()
{
    // The recorder keeps the error of the recording that ended past its stop.
    stopRecord();
    if (m_stopSink)
        m_stopSink(recordError());
}
