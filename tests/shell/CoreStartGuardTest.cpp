// The core's start after the login window's first frame: never ahead of what the frame's paint
// pass queued, and once only. (A person's first action: LaunchTest.)
#include "shell/start/CoreStartGuard.h"

#include "ShellTestEnv.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace {

// An application filter older than the guard that queues a call when the window paints, and
// tells whether the core had started when the call ran.
class PaintFollowUp final : public QObject
{
public:
    PaintFollowUp(QWidget* window, const bool* started) : m_window(window), m_started(started)
    {
        qApp->installEventFilter(this);
    }
    ~PaintFollowUp() override { qApp->removeEventFilter(this); }
    std::optional<bool> startedWhenRun;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Paint && !m_queued)
        {
            m_queued = true;
            QTimer::singleShot(0, this, [this] { startedWhenRun = *m_started; });
        }
        return false;
    }

private:
    QWidget* m_window;
    const bool* m_started;
    bool m_queued = false;
};

TEST(CoreStartGuardTest, TheCoreStartsAfterWhatTheFirstFramesPassQueued)
{
    QWidget window;
    window.resize(200, 100);
    bool started = false;
    int starts = 0;
    PaintFollowUp followUp(&window, &started);
    new CoreStartGuard(&window, [&] {
        started = true;
        ++starts;
    });
    window.show();
    ASSERT_TRUE(shelltest::RunUntil([&] { return started && followUp.startedWhenRun.has_value(); }));
    EXPECT_FALSE(*followUp.startedWhenRun);
    // Later frames start nothing again.
    window.update();
    shelltest::RunFor(100);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(window.findChild<CoreStartGuard*>(), nullptr);
}

} // namespace
