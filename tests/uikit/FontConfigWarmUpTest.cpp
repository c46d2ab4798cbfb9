// The font configuration read ahead of Qt: off the launching thread, ended by the time the
// object goes, waited for by whoever lays out text while it runs (a window's first build above
// all), and leaving Qt's own fonts as they were.
#include "platform/ui/FontConfigWarmUp.h"
#include "uikit/windows/TQWindowController.h"

#include <QFontDatabase>
#include <QWidget>

#include <fontconfig/fontconfig.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A read that runs until released.
struct HeldRead
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> ended{false};

    std::function<void()> Read()
    {
        return [this] {
            released.wait_for(5s);
            ended = true;
        };
    }
};

TEST(FontConfigWarmUpTest, TheReadRunsBesideTheLaunchAndHasEndedWhenTheObjectGoes)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> ranBeside{false};
    std::atomic<bool> ended{false};
    std::thread::id reader;
    {
        platform::ui::FontConfigWarmUp warmUp([&] {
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

TEST(FontConfigWarmUpTest, AWaitEndsWithTheReadAndAtOnceWithoutOne)
{
    // No warm-up alive: nothing to wait for.
    platform::ui::WaitForFontConfig();

    HeldRead held;
    std::optional<platform::ui::FontConfigWarmUp> warmUp(std::in_place, held.Read());
    std::atomic<bool> waited{false};
    std::thread waiter([&] {
        platform::ui::WaitForFontConfig();
        waited = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(waited) << "the wait returned while the read ran";
    held.release.set_value();
    waiter.join();
    EXPECT_TRUE(held.ended);
    // Ended: later waits return at once, and so do they once the object has gone.
    platform::ui::WaitForFontConfig();
    warmUp.reset();
    platform::ui::WaitForFontConfig();
}

// Records whether the read had ended when its window was built.
class FontsCheckingController final : public TQWindowController
{
public:
    explicit FontsCheckingController(const HeldRead& held) : m_held(held) {}
    bool readEndedAtBuild = false;

protected:
    QWidget* loadWindow() override
    {
        readEndedAtBuild = m_held.ended;
        return new QWidget;
    }

private:
    const HeldRead& m_held;
};

TEST(FontConfigWarmUpTest, AWindowBuiltWhileTheReadRunsIsBuiltAfterIt)
{
    HeldRead held;
    const platform::ui::FontConfigWarmUp warmUp(held.Read());
    std::thread releaser([&] {
        std::this_thread::sleep_for(50ms);
        held.release.set_value();
    });
    FontsCheckingController controller(held);
    ASSERT_NE(controller.window(), nullptr);
    releaser.join();
    EXPECT_TRUE(controller.readEndedAtBuild);
}

TEST(FontConfigWarmUpTest, QtFindsTheDesktopsFontsAfterTheRead)
{
    {
        const platform::ui::FontConfigWarmUp warmUp;
    }
    EXPECT_FALSE(QFontDatabase::families().isEmpty());
}

// The font files of a configuration, and of those the ones in Type 1.
struct FontFiles
{
    std::set<std::string> all, type1;
};

FontFiles FilesOf(FcConfig* config)
{
    FontFiles files;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FONTFORMAT, nullptr);
    FcFontSet* fonts = FcFontList(config, pattern, objects);
    for (int i = 0; fonts && i < fonts->nfont; ++i)
    {
        FcChar8* file = nullptr;
        FcChar8* format = nullptr;
        int index = 0;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
            continue;
        FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &index);
        const std::string face = reinterpret_cast<const char*>(file) + std::string("#") + std::to_string(index);
        files.all.insert(face);
        if (FcPatternGetString(fonts->fonts[i], FC_FONTFORMAT, 0, &format) == FcResultMatch &&
            std::string(reinterpret_cast<const char*>(format)) == "Type 1")
            files.type1.insert(face);
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return files;
}

TEST(FontConfigWarmUpTest, TheReadLeavesOutTheType1FontsAndNothingElse)
{
    {
        const platform::ui::FontConfigWarmUp warmUp;
    }
    FcConfig* desktop = FcInitLoadConfigAndFonts();
    ASSERT_NE(desktop, nullptr);
    const FontFiles expected = FilesOf(desktop);
    FcConfigDestroy(desktop);
    const FontFiles read = FilesOf(FcConfigGetCurrent());

    EXPECT_TRUE(read.type1.empty());
    std::set<std::string> wanted;
    for (const std::string& face : expected.all)
        if (!expected.type1.count(face))
            wanted.insert(face);
    EXPECT_EQ(read.all, wanted);
}

} // namespace
