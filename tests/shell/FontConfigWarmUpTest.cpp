// The font configuration read ahead of Qt: off the launching thread, ended by the time the
// object goes, and leaving Qt's own fonts as they were.
#include "shell/start/FontConfigWarmUp.h"

#include <QFontDatabase>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

namespace {

TEST(FontConfigWarmUpTest, TheReadRunsBesideTheLaunchAndHasEndedWhenTheObjectGoes)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> ranBeside{false};
    std::atomic<bool> ended{false};
    std::thread::id reader;
    {
        shell::FontConfigWarmUp warmUp([&] {
            reader = std::this_thread::get_id();
            // Released only after the constructor has returned: a read on the launching thread
            // would wait here in vain.
            ranBeside = released.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ended = true;
        });
        release.set_value();
    }
    EXPECT_TRUE(ranBeside);
    EXPECT_TRUE(ended);
    EXPECT_NE(reader, std::this_thread::get_id());
}

TEST(FontConfigWarmUpTest, QtFindsTheDesktopsFontsAfterTheRead)
{
    {
        const shell::FontConfigWarmUp warmUp;
    }
    EXPECT_FALSE(QFontDatabase::families().isEmpty());
}

} // namespace
