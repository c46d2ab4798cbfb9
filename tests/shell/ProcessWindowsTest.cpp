// The windows that live as long as the process end through the program's owner, newest first,
// before the application object: a controller made on first use is deleted by ReleaseAll, one
// made again is released once, and windows dropped with deleteLater go too. Without an owner
// nothing is adopted.
#include "shell/start/ProcessWindow.h"
#include "shell/start/ProcessWindows.h"

#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string>& Ended()
{
    static std::vector<std::string> ended;
    return ended;
}

template <int N>
class Controller
{
public:
    ~Controller() { Ended().push_back("controller " + std::to_string(N)); }
    QWidget window;
};

TEST(ProcessWindowsTest, ReleaseAllEndsTheWindowsNewestFirstAndOnce)
{
    Ended().clear();
    {
        shell::ProcessWindows windows;
        Controller<1>& first = ProcessWindow<Controller<1>>::instance();
        ProcessWindow<Controller<2>>::instance();
        EXPECT_EQ(&ProcessWindow<Controller<1>>::instance(), &first);
        // A window dropped for the event loop to delete, which will not run again.
        QPointer<QWidget> dropped = new QWidget;
        dropped->deleteLater();
        windows.ReleaseAll();
        EXPECT_TRUE(dropped.isNull());
        EXPECT_EQ(ProcessWindow<Controller<1>>::existing(), nullptr);
        EXPECT_EQ(ProcessWindow<Controller<2>>::existing(), nullptr);
        EXPECT_EQ(Ended(), (std::vector<std::string>{"controller 2", "controller 1"}));

        // Made again after a release: released once more, and only once.
        ProcessWindow<Controller<1>>::instance();
        static const int slot = 0;
        shell::ProcessWindows::Adopt(&slot, [] { Ended().push_back("slot"); });
        shell::ProcessWindows::Adopt(&slot, [] { Ended().push_back("slot again"); });
    }
    EXPECT_EQ(Ended(), (std::vector<std::string>{"controller 2", "controller 1", "slot again", "controller 1"}));
}

TEST(ProcessWindowsTest, WithoutAnOwnerAControllerIsKept)
{
    Ended().clear();
    Controller<3>& kept = ProcessWindow<Controller<3>>::instance();
    {
        shell::ProcessWindows windows;
        windows.ReleaseAll();
    }
    EXPECT_EQ(ProcessWindow<Controller<3>>::existing(), &kept);
    EXPECT_TRUE(Ended().empty());
}

} // namespace
