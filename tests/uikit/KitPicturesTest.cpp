// The kit's pictures as the program finds them: its own SVGs compiled in, the plain symbols
// from the icon theme the store names.
#include "platform/ui/PictureStore.h"

#include <gtest/gtest.h>

namespace {

using platform::ui::PictureSource;
using platform::ui::PictureStore;

TEST(KitPictures, EveryPictureTheKitAndTheEntryWindowsNameIsFound)
{
    struct Case
    {
        const char* name;
        PictureSource source;
    };
    const Case cases[] = {
        {"img-login-titlebar", PictureSource::Svg},
        {"img-selectroom-titlebar", PictureSource::Svg},
        {"img-titlebar-close-normal", PictureSource::IconTheme},
        {"img-titlebar-min-hot", PictureSource::IconTheme},
        {"img-fullscreen-close-press", PictureSource::IconTheme},
        {"img-cmb-normal", PictureSource::IconTheme},
        {"img-cmb-press", PictureSource::IconTheme},
        {"img-loading", PictureSource::IconTheme},
    };
    PictureStore& store = PictureStore::Default();
    for (const Case& c : cases)
    {
        EXPECT_EQ(store.SourceOf(c.name), c.source) << c.name;
        EXPECT_FALSE(store.Picture(c.name).isNull()) << c.name;
    }
}

} // namespace
