// The display-change sources: every change is a begin and an end to each callback, from the fake
// when the test says so and from Qt's screen signals under the test display.
#include "platform/ui/DisplayChangeSource.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using platform::ui::DisplayChangePhase;
using platform::ui::IDisplayChangeSource;

// Writes down "<name> begin" / "<name> end" for each call.
IDisplayChangeSource::Callback Recorder(std::vector<std::string>& heard, const std::string& name)
{
    return [&heard, name](DisplayChangePhase phase)
    { heard.push_back(name + (phase == DisplayChangePhase::Begin ? " begin" : " end")); };
}

TEST(DisplayChangeSource, AChangeIsOneBeginThenOneEndToEveryCallbackInOrder)
{
    platform::ui::FakeDisplayChangeSource source;
    std::vector<std::string> heard;
    const uint64_t a = source.AddCallback(Recorder(heard, "a"));
    const uint64_t b = source.AddCallback(Recorder(heard, "b"));
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    source.Change();
    EXPECT_EQ(heard, (std::vector<std::string>{"a begin", "b begin", "a end", "b end"}));

    heard.clear();
    source.RemoveCallback(a);
    source.RemoveCallback(12345);
    source.Change();
    EXPECT_EQ(heard, (std::vector<std::string>{"b begin", "b end"}));
}

TEST(DisplayChangeSource, ACallbackThatRemovesItselfOrAnotherIsSafe)
{
    platform::ui::FakeDisplayChangeSource source;
    std::vector<std::string> heard;
    uint64_t self = 0;
    uint64_t other = 0;
    self = source.AddCallback(
        [&](DisplayChangePhase)
        {
            heard.push_back("self");
            source.RemoveCallback(self);
            source.RemoveCallback(other);
        });
    other = source.AddCallback(Recorder(heard, "other"));
    source.Change();
    EXPECT_EQ(heard, std::vector<std::string>{"self"});
    EXPECT_EQ(source.CallbackCount(), 0u);
}

TEST(DisplayChangeSource, QtScreenSignalsEachReportOneChange)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    std::vector<std::string> heard;
    {
        auto source = platform::ui::CreateQtDisplayChangeSource();
        source->AddCallback(Recorder(heard, "qt"));
        Q_EMIT screen->geometryChanged(screen->geometry());
        EXPECT_EQ(heard, (std::vector<std::string>{"qt begin", "qt end"}));
        heard.clear();
        Q_EMIT qGuiApp->primaryScreenChanged(screen);
        EXPECT_EQ(heard, (std::vector<std::string>{"qt begin", "qt end"}));
        heard.clear();
    }
    // The source is gone: its connections went with it.
    Q_EMIT screen->geometryChanged(screen->geometry());
    Q_EMIT qGuiApp->primaryScreenChanged(screen);
    EXPECT_TRUE(heard.empty());
}

} // namespace
