// The meeting recorder adaptor over the data container's recorder, which records through the
// fake screen recorder: the clock stepped by hand, display changes from the user interface's
// fake display-change source.
#include "ManualRecorderClock.h"
#include "MediaAdaptorFixture.h"
#include "QStringPrinter.h"

#include "bridge/recording/ConfRecorderAdaptor.h"
#include "meetingcore/recording/IConfRecorder.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace recorderadaptortest
{

using recordtest::ClockState;
using recordtest::Tick;

// Passes every call on to the container's recorder and writes down what the adaptor asked.
class WatchedRecorder final : public IConfRecorder
{
public:
    explicit WatchedRecorder(IConfRecorder& inner) : m_inner(inner) {}
    // The inner recorder runs first because the entry carries its result, such as "Start=1" for a
    // recording that began.
    int32_t StartRecord() override
    {
        const int32_t result = m_inner.StartRecord();
        calls.push_back("Start=" + std::to_string(result));
        return result;
    }
    // Stop, pause and restore give no result, so they are written down before being passed on.
    void StopRecord() override
    {
        calls.push_back("Stop");
        m_inner.StopRecord();
    }
    void PauseRecord() override
    {
        calls.push_back("Pause");
        m_inner.PauseRecord();
    }
    void RestoreRecord() override
    {
        calls.push_back("Restore");
        m_inner.RestoreRecord();
    }
    // The queries are passed on without an entry, so an expected list of calls holds only starts,
    // stops, pauses and restores, however often the adaptor asks for state.
    int32_t GetRecordState() override { return m_inner.GetRecordState(); }
    // The reserved calls are neither passed on nor written down.
    void Reserved1() override {}
    void Reserved2() override {}
    void UpdateRecordStream(uint32_t userId, uint8_t mediaType, uint8_t mediaId, bool add,
                            uint32_t value) override
    {
        m_inner.UpdateRecordStream(userId, mediaType, mediaId, add, value);
    }
    std::string GetRecordFilePath() override { return m_inner.GetRecordFilePath(); }
    uint32_t GetRecordTime() override { return m_inner.GetRecordTime(); }
    int32_t GetRecordError() override { return m_inner.GetRecordError(); }
    uint32_t GetRecordKeptTime() override { return m_inner.GetRecordKeptTime(); }

    // Filled in call order and emptied by the fixture's TakeCalls, so each check sees only what
    // was asked since the one before.
    std::vector<std::string> calls;

private:
    // Held by reference: the wrapped recorder has to outlive this object.
    IConfRecorder& m_inner;
};

// Puts the adaptor under test on top of a chain: adaptor, WatchedRecorder, the container's
// recorder, the fake screen recorder. Tests drive it from the side through the clock state and the
// display source, then compare labels, recorder calls and screen recorder calls.
class ConfRecorderAdaptorTest : public mediatest::MediaAdaptorTest
{
protected:
    void SetUp() override
    {
        mediatest::MediaAdaptorTest::SetUp();
        Create();
        // The watcher comes before the adaptor, which is given a pointer to it.
        recorder.emplace(container.m_confRecorder);
        // The adaptor takes ownership of the manual clock, while the test keeps the shared
        // ClockState. That is how a test can tick the clock and look at onTick and starts from
        // outside.
        adaptor.emplace(&*recorder, std::make_unique<recordtest::ManualRecorderClock>(clock),
                        &link);
        adaptor->setTimerLabel([this](const QString& text) { labels.push_back(text); });
        // Drops whatever setting the label sink may have delivered, so that a test can take an
        // empty list to mean that nothing was shown since SetUp.
        labels.clear();
    }
    void TearDown() override
    {
        // The adaptor goes first, while the watcher, the display link and the base fixture it
        // works with are still in place.
        adaptor.reset();
        mediatest::MediaAdaptorTest::TearDown();
    }
    // The screen recorders' starts and stops, in order.
    std::vector<std::string> ScreenCalls() const
    {
        std::vector<std::string> out;
        for (const std::string& call : CallsOf({"ScreenRecorder"}))
        {
            // Takes the text between the first dot and the first bracket:
            // "ScreenRecorder.StartRecord(1)" has them at 14 and 26, so 11 characters from 15 on
            // give "StartRecord".
            const std::string op =
                call.substr(call.find('.') + 1, call.find('(') - call.find('.') - 1);
            if (op == "StartRecord" || op == "StopRecord")
                out.push_back(op);
        }
        return out;
    }
    // Takes effect for starts made after this call; clearing the settings' results undoes it.
    void FailScreenRecorderStarts()
    {
        components.settings.results["ScreenRecorder"]["StartRecord"] = E_FAIL;
    }
    // Hands out the collected calls and leaves an empty list behind. Calling it without using the
    // result just discards the calls so far.
    std::vector<std::string> TakeCalls() { return std::exchange(recorder->calls, {}); }
    // The last text shown, or a null QString when none was. Null compares equal to "", so a step
    // that expects "" also matches when no label has been set.
    QString Label() const { return labels.empty() ? QString() : labels.back(); }

    std::shared_ptr<ClockState> clock = std::make_shared<ClockState>();
    platform::ui::FakeDisplayChangeSource display;
    // The link refers to the display source and so is declared after it.
    recordtest::DisplaySourceLink link{display};
    std::optional<WatchedRecorder> recorder;
    std::optional<ConfRecorderAdaptor> adaptor;
    std::vector<QString> labels;
};

// Walks one adaptor through a whole session. The rows depend on each other: each starts from the
// state the row before left, and its list of calls covers that row alone.
TEST_F(ConfRecorderAdaptorTest, StatesLabelsAndRecorderCallsFollowEachStep)
{
    // A row is an action and what has to hold right after it: the two state flags, the last label
    // shown and the recorder calls made meanwhile.
    struct Step
    {
        const char* what;
        std::function<void(ConfRecorderAdaptor&)> act;
        bool recording;
        bool paused;
        const char* label;
        std::vector<std::string> calls;
    };
    // Two rows are easy to misread. The second start answers 0 and never reaches the recorder. The
    // first tick after a restore shows 00:00:03 again, and only the next one moves on to 00:00:04.
    const std::vector<Step> steps = {
        {"start",
         [](ConfRecorderAdaptor& a) { EXPECT_EQ(a.startRecord(), 1); },
         true,
         false,
         "",
         {"Start=1"}},
        {"three ticks",
         [this](ConfRecorderAdaptor&) { Tick(*clock, 3); },
         true,
         false,
         "00:00:03",
         {}},
        {"second start",
         [](ConfRecorderAdaptor& a) { EXPECT_EQ(a.startRecord(), 0); },
         true,
         false,
         "00:00:03",
         {}},
        {"pause",
         [](ConfRecorderAdaptor& a) { a.pauseRecord(); },
         true,
         true,
         "00:00:03",
         {"Pause"}},
        {"ticks while paused",
         [this](ConfRecorderAdaptor&) { Tick(*clock, 5); },
         true,
         true,
         "00:00:03",
         {}},
        {"restore",
         [](ConfRecorderAdaptor& a) { a.restoreRecord(); },
         true,
         false,
         "00:00:03",
         {"Restore"}},
        {"tick after restore",
         [this](ConfRecorderAdaptor&) { Tick(*clock); },
         true,
         false,
         "00:00:03",
         {}},
        {"tick", [this](ConfRecorderAdaptor&) { Tick(*clock); }, true, false, "00:00:04", {}},
        {"pause again",
         [](ConfRecorderAdaptor& a) { a.pauseRecord(); },
         true,
         true,
         "00:00:04",
         {"Pause"}},
        {"stop while paused",
         [](ConfRecorderAdaptor& a) { a.stopRecord(); },
         false,
         false,
         "00:00:00",
         {"Stop"}},
        {"ticks when idle",
         [this](ConfRecorderAdaptor&) { Tick(*clock, 2); },
         false,
         false,
         "00:00:00",
         {}},
        {"start again",
         [](ConfRecorderAdaptor& a) { EXPECT_EQ(a.startRecord(), 1); },
         true,
         false,
         "00:00:00",
         {"Start=1"}},
        {"tick", [this](ConfRecorderAdaptor&) { Tick(*clock); }, true, false, "00:00:01", {}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.act(*adaptor);
        EXPECT_EQ(adaptor->isRecording(), step.recording);
        EXPECT_EQ(adaptor->isPause(), step.paused);
        EXPECT_EQ(Label(), QString::fromUtf8(step.label));
        EXPECT_EQ(TakeCalls(), step.calls);
    }
    // The entries come from the first start, the stop while paused and the start after it. Pausing
    // and restoring reach the container's recorder but start or stop no screen recorder.
    EXPECT_EQ(ScreenCalls(),
              (std::vector<std::string>{"StartRecord", "StopRecord", "StartRecord"}));
    // Checked first, because two empty paths would also pass the comparison below.
    EXPECT_FALSE(adaptor->recordFilePath().isEmpty());
    EXPECT_EQ(adaptor->recordFilePath().toStdString(),
              container.m_confRecorder.GetRecordFilePath());
}

// A start that fails must leave no trace: no running clock, no label, no recording flag, and no
// bar to a later start.
TEST_F(ConfRecorderAdaptorTest, AFailedStartStaysIdleAtZero)
{
    FailScreenRecorderStarts();
    const qint64 result = adaptor->startRecord();
    EXPECT_NE(result, 1);
    // The failure code itself is left open. What counts is that the adaptor returns the very value
    // the recorder gave, after a single start and with no stop following it.
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"Start=" + std::to_string(result)});
    EXPECT_FALSE(adaptor->isRecording());
    EXPECT_FALSE(clock->onTick) << "no clock runs for a recording that does not";
    EXPECT_TRUE(labels.empty());
    // The window may try again: nothing refuses it as "already recording".
    components.settings.results.clear();
    EXPECT_EQ(adaptor->startRecord(), 1);
    EXPECT_TRUE(adaptor->isRecording());
}

// At 7200 seconds the adaptor stops and starts the recorder, yet the label keeps counting across
// the two files.
TEST_F(ConfRecorderAdaptorTest, TwoHoursStartANewFileAndThreeDoNot)
{
    ASSERT_EQ(adaptor->startRecord(), 1);
    TakeCalls();
    // 7199 seconds are 1 h 59 min 59 s, the last tick before the change of file.
    Tick(*clock, 7199);
    EXPECT_EQ(Label(), QStringLiteral("01:59:59"));
    EXPECT_TRUE(TakeCalls().empty());
    Tick(*clock);
    EXPECT_EQ(Label(), QStringLiteral("02:00:00"));
    // Exactly one tick causes both calls, and the stop has to come first so that the old file ends
    // before the new one begins.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"Stop", "Start=1"}));
    Tick(*clock);
    EXPECT_EQ(Label(), QStringLiteral("02:00:01"));
    // 7200 + 1 + 3599 = 10800 seconds, three hours. No call is made on the way, so the change of
    // file does not recur at each full hour.
    Tick(*clock, 3599);
    EXPECT_EQ(Label(), QStringLiteral("03:00:00"));
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_TRUE(adaptor->isRecording());
    EXPECT_EQ(ScreenCalls(),
              (std::vector<std::string>{"StartRecord", "StopRecord", "StartRecord"}));
}

// When the start at two hours fails, the adaptor stops the recorder a second time, ends its clock
// and sets the label back to zero.
TEST_F(ConfRecorderAdaptorTest, AFailedTwoHourRestartGoesIdle)
{
    ASSERT_EQ(adaptor->startRecord(), 1);
    Tick(*clock, 7199);
    // Clears the first start from the list, so that index 0 below is the stop made at the two-hour
    // tick.
    TakeCalls();
    FailScreenRecorderStarts();
    Tick(*clock);
    const std::vector<std::string> calls = TakeCalls();
    // Fatal on purpose: the indexes below would run past a shorter list. More than three calls are
    // allowed.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "Stop");
    EXPECT_NE(calls[1], "Start=1");
    EXPECT_EQ(calls[2], "Stop");
    EXPECT_FALSE(adaptor->isRecording());
    EXPECT_FALSE(clock->onTick);
    EXPECT_EQ(Label(), QStringLiteral("00:00:00"));
}

// A disk that fills under a running recording: the next tick stops it, the window's stop sink
// hears why, and the recorder says what of the file it kept.
TEST_F(ConfRecorderAdaptorTest, ARecordingWhoseWritesFailStopsAndSaysWhy)
{
    std::vector<qint32> stops;
    adaptor->setStopSink([&](qint32 error) { stops.push_back(error); });
    ASSERT_EQ(adaptor->startRecord(), 1);
    // With no write error set, the ticks find error 0 and the recording goes on.
    Tick(*clock, 5);
    EXPECT_TRUE(adaptor->isRecording());
    EXPECT_EQ(adaptor->recordError(), 0);
    TakeCalls();

    // The recorder made from now on reports its writes as failed: a recording that starts on a
    // full disk, or one whose file filled it (the display change restarts onto a new recorder).
    components.settings.results["ScreenRecorder"]["GetWriteError"] = ENOSPC;
    // This value has to come out of recordKeptMs unchanged at the end of the test.
    components.settings.results["ScreenRecorder"]["GetKeptTime"] = 112000;
    display.Change();
    ASSERT_EQ(TakeCalls(), (std::vector<std::string>{"Stop", "Start=1"}));
    ASSERT_TRUE(adaptor->isRecording());
    // A restart after a display change is not reported as a stop; the sink stays silent until the
    // recording really ends.
    EXPECT_TRUE(stops.empty());

    Tick(*clock);
    // Only a stop: unlike a display change or the two-hour mark, a write error brings no new
    // start.
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"Stop"});
    EXPECT_FALSE(adaptor->isRecording());
    EXPECT_FALSE(clock->onTick);
    EXPECT_EQ(Label(), QStringLiteral("00:00:00"));
    // Compares the whole list, so a second report of the same stop would fail here as well.
    EXPECT_EQ(stops, std::vector<qint32>{ENOSPC});
    // The error and the kept time can still be read after the recorder has stopped, which is when
    // the window needs them.
    EXPECT_EQ(adaptor->recordError(), ENOSPC) << "the file was not finished";
    EXPECT_EQ(adaptor->recordKeptMs(), 112000u);
}

// The first tick after a restore repeats the last label, here on a full minute: tick 60 shows
// 00:01:00, the tick after the restore shows it again, and the next one gives 00:01:01.
TEST_F(ConfRecorderAdaptorTest, PausingAtOneMinuteAndRestoringShowsOneMinuteAgain)
{
    ASSERT_EQ(adaptor->startRecord(), 1);
    Tick(*clock, 60);
    EXPECT_EQ(Label(), QStringLiteral("00:01:00"));
    adaptor->pauseRecord();
    adaptor->restoreRecord();
    Tick(*clock);
    EXPECT_EQ(Label(), QStringLiteral("00:01:00"));
    Tick(*clock);
    EXPECT_EQ(Label(), QStringLiteral("00:01:01"));
}

// One Change() of the fake source makes two calls. The odd call is ignored and the even one
// restarts, so each change of the display gives a single restart.
TEST_F(ConfRecorderAdaptorTest, EverySecondDisplayCallRestartsARunningRecording)
{
    // The first call of the adaptor's life is ignored, even while recording.
    ASSERT_EQ(adaptor->startRecord(), 1);
    Tick(*clock, 5);
    TakeCalls();
    display.Change(); // calls 1 (ignored) and 2 (restart)
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"Stop", "Start=1"}));
    // A restart for the display begins the label at zero again, whereas the one at two hours lets
    // it run on.
    EXPECT_EQ(Label(), QStringLiteral("00:00:00"));
    Tick(*clock, 2);
    EXPECT_EQ(Label(), QStringLiteral("00:00:02"));
    display.Change(); // calls 3 and 4
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"Stop", "Start=1"}));
    EXPECT_TRUE(adaptor->isRecording());
    // One start by startRecord and one for each of the two restarts: the clock is started anew
    // each time.
    EXPECT_EQ(clock->starts, 3);

    // Idle, a change does nothing; a restart that fails leaves it idle.
    adaptor->stopRecord();
    TakeCalls();
    // The pair of calls made while idle leaves an even number delivered, so the next change again
    // begins with a call to ignore.
    display.Change();
    EXPECT_TRUE(TakeCalls().empty());
    ASSERT_EQ(adaptor->startRecord(), 1);
    TakeCalls();
    FailScreenRecorderStarts();
    display.Change();
    const std::vector<std::string> calls = TakeCalls();
    // Exactly two calls: after a failed display restart no second stop follows, unlike the failed
    // start at two hours.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "Stop");
    EXPECT_NE(calls[1], "Start=1");
    EXPECT_FALSE(adaptor->isRecording());
    EXPECT_FALSE(clock->onTick);
}

// Uses a source that reports one call at a time, because the fake's pairs cannot show which of the
// two calls acts.
TEST_F(ConfRecorderAdaptorTest, TheFirstCallOfTheAdaptorsLifeNeverRestarts)
{
    ASSERT_EQ(adaptor->startRecord(), 1);
    TakeCalls();
    // A source that reports single calls: the first is ignored, the second acts.
    std::vector<IDisplayReconfigurationSource::Callback> callbacks;
    struct SingleCalls final : IDisplayReconfigurationSource
    {
        explicit SingleCalls(std::vector<Callback>& list) : callbacks(list) {}
        // The returned number is the list's size, so the first registration gets 1.
        quint64 AddReconfigurationCallback(Callback callback) override
        {
            callbacks.push_back(std::move(callback));
            return callbacks.size();
        }
        // Ignores the number and empties the list, which is enough while the adaptor registers one
        // callback.
        void RemoveReconfigurationCallback(quint64) override { callbacks.clear(); }
        std::vector<Callback>& callbacks;
    } single(callbacks);
    // Moves the adaptor to the new source during a recording. No call has come yet, so the next
    // one is the first of its life.
    adaptor->setDisplaySource(&single);
    EXPECT_EQ(display.CallbackCount(), 0u) << "the earlier source lets go of the callback";
    ASSERT_EQ(callbacks.size(), 1u);
    // The same callback is called three times: ignored, restart, ignored.
    callbacks[0]();
    EXPECT_TRUE(TakeCalls().empty());
    callbacks[0]();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"Stop", "Start=1"}));
    callbacks[0]();
    EXPECT_TRUE(TakeCalls().empty());
    // Has to happen inside the test: the source is a local object and would be gone by the time
    // TearDown destroys the adaptor. The reset there then finds nothing left to do.
    adaptor.reset();
    EXPECT_TRUE(callbacks.empty()) << "the adaptor's end removes its callback";
}

// Stopping is not guarded by the recording state: the label is set to zero once and the recorder
// still gets its stop.
TEST_F(ConfRecorderAdaptorTest, StopWhenIdleShowsZeroAndStillStopsTheRecorder)
{
    adaptor->stopRecord();
    EXPECT_EQ(labels, std::vector<QString>{QStringLiteral("00:00:00")});
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"Stop"});
    EXPECT_FALSE(adaptor->isRecording());
}

} // namespace recorderadaptortest

namespace recorderclocktest
{

// The product's clock: a main-thread QTimer. One real second per tick, so only its contract is
// checked: it ticks, a suspended clock does not, and a tick may stop it (a failed restart does).
TEST(QtRecorderClock, TicksOnTheMainThreadAndMayBeStoppedFromItsOwnTick)
{
    auto clock = CreateQtRecorderClock();
    int ticks = 0;
    bool onMain = true;
    // The callback stops the clock that is calling it, so the clock has to stay usable while its
    // own tick is still running.
    clock->Start(
        [&]
        {
            ++ticks;
            onMain = onMain && QThread::currentThread() == qApp->thread();
            clock->Stop();
        });
    // The tick arrives through the main thread's event loop, so the test has to process events
    // while it waits.
    ASSERT_TRUE(ProcessMainThreadEventsUntil([&] { return ticks == 1; }));
    EXPECT_TRUE(onMain);
    // If this pair revived the stopped clock, the first callback would run again and the count of
    // ticks checked at the end would exceed 1.
    clock->Suspend();
    clock->Resume(); // nothing to resume once stopped

    int restarted = 0;
    // The same clock takes a new callback after a stop; from here on only the new counter may
    // grow.
    clock->Start([&] { ++restarted; });
    clock->Suspend();
    clock->Resume();
    // A resume has to let ticks through again, otherwise this wait ends without one.
    ASSERT_TRUE(ProcessMainThreadEventsUntil([&] { return restarted == 1; }));
    EXPECT_EQ(ticks, 1);
    // Stopped while the counters its callbacks refer to still exist; the clock is declared before
    // them and so is destroyed after them.
    clock->Stop();
}

} // namespace recorderclocktest
