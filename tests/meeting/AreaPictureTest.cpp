// What the video area looks like: in splits 4 and 9 with the fake render manager's test pattern
// in some tiles, the pattern shows in exactly the occupied tiles; compared with stored pictures.
#include "AreaFixture.h"

#include "UiTestImages.h"
#include "meeting/video/VideoSurfaceView.h"

namespace areatest {
namespace {

struct PictureRow
{
    qint32 split;
    std::vector<qint64> users;
    // Positions of the tiles given the videos, in order.
    std::vector<qint64> occupied;
    const char* image;
};

TEST_F(AreaTest, ThePatternShowsInExactlyTheOccupiedTiles)
{
    const std::vector<PictureRow> rows = {
        {4, {kRemote, 602, 603}, {0, 1, 2}, "area-split4"},
        {9, {kRemote, 602, 603, 604, 605}, {0, 1, 2, 3, 4}, "area-split9"},
    };
    for (const PictureRow& row : rows)
    {
        SCOPED_TRACE(row.image);
        SetRoom(16);
        for (qint64 user : row.users)
            if (user != kRemote)
                AddRemote(static_cast<uint32_t>(user));
        MakeArea(360, 270, row.split);
        Place(row.users);
        for (qint64 position : row.occupied)
        {
            TQViewVideoItem& tile = Tile(position);
            tile.setHiddenUserName(true);
            tile.updateViewArea();
            ASSERT_TRUE(Remote().PaintPattern(tile.userRenderID()));
            VideoSurfaceView& surface = *tile.view_VideoParent();
            ASSERT_TRUE(ProcessMainThreadEventsUntil([&surface] { return !surface.LastPicture().isNull(); }));
        }
        const QImage shot = uitest::Grab(*area->view_VideoWidgetArea());
        EXPECT_TRUE(
            uitest::MatchesStoredImage(shot, qEnvironmentVariable("KES_UI_IMAGE_DIR"), QString::fromLatin1(row.image)));
        // The pattern's green bar sits a little left of a tile's middle.
        const qint64 count = static_cast<qint64>(area->data_SplitScreenModel().getSplitScreenCount());
        for (qint64 i = 0; i < count; ++i)
        {
            const QRectF frame = platform::ui::FlipRect(Tile(i).frame(), shot.height());
            const QPoint probe(static_cast<int>(frame.x() + frame.width() * 0.45),
                               static_cast<int>(frame.y() + frame.height() / 2));
            const bool occupied = std::find(row.occupied.begin(), row.occupied.end(), i) != row.occupied.end();
            EXPECT_EQ(shot.pixelColor(probe) == QColor(Qt::green), occupied) << "tile " << i;
        }
        area.reset();
        TearDown();
        SetUp();
    }
}

} // namespace
} // namespace areatest
