// Ending the application: the event loop ends even while a window refuses to close (one that
// asks its user first), and a handler a test installs takes the request while it lives.
#include "platform/ui/ProcessExit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class RefusesToClose final : public QWidget
{
protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

TEST(ProcessExitTest, TheEventLoopEndsWhileAWindowRefusesToClose)
{
    RefusesToClose window;
    window.show();
    QTimer::singleShot(0, [] { platform::ui::TerminateApplication(); });
    // Only ends a run in which the request was lost.
    QTimer fallback;
    fallback.setSingleShot(true);
    QObject::connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    fallback.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(window.isVisible());
}

TEST(ProcessExitTest, AnInstalledHandlerTakesTheRequestUntilItGoes)
{
    int requests = 0;
    {
        platform::ui::ScopedTerminateHandler handler([&requests] { ++requests; });
        platform::ui::TerminateApplication();
        EXPECT_EQ(requests, 1);
    }
    QTimer::singleShot(0, [] { platform::ui::TerminateApplication(); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(requests, 1);
}

} // namespace
