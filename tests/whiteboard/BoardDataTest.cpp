/*
 * Checks the defaults of the board's data records, the cutting of an image region into TIFF bytes,
 * and the lookup of the whiteboard folder and of a picture in it. The cutting tests decode the
 * result again with ReadTiff and so judge sizes and pixels, not bytes. The folder tests set up a
 * WhiteboardTestHome first, because the answers depend on what exists on disk.
 */
#include "whiteboard/shapes/SaveWhiteBoard.h"
#include "whiteboard/shapes/WBBoardData.h"
#include "whiteboard/shapes/WhiteBoardFolder.h"

#include "WhiteboardTestHome.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <gtest/gtest.h>

using namespace whiteboard;

namespace {

TEST(BoardData, Defaults)
{
    const WBStatusData status;
    EXPECT_EQ(status.m_page, 1);
    EXPECT_EQ(status.m_zoom, -1);
    EXPECT_EQ(status.m_rotationangle, 0);
    EXPECT_EQ(status.m_bkcolor_index, 0);
    EXPECT_EQ(status.m_bkcolor, 0);
    EXPECT_EQ(status.m_indicator_point, QPointF(0, 0));
    EXPECT_EQ(status.m_lefttop_position, QPointF(0, 0));
    EXPECT_TRUE(status.m_name.isEmpty());
    // Qt tells an empty string from a null one, and a default-constructed QString is null, so the
    // record has to set this itself.
    EXPECT_FALSE(status.m_name.isNull());

    const WBDocData document;
    EXPECT_EQ(document.m_page_count, 0);
    EXPECT_EQ(document.m_page_size, QSizeF(800, 1024));
    EXPECT_EQ(document.m_doc_type, 1);
    EXPECT_FALSE(document.m_is_save_stream_in_page);
    for (const QString* text : {&document.m_file_guid, &document.m_file_path, &document.m_file_name, &document.m_filext_name})
    {
        EXPECT_TRUE(text->isEmpty());
        EXPECT_FALSE(text->isNull());
    }
    EXPECT_TRUE(document.m_page_vector.isEmpty());

    const WBPageData page;
    EXPECT_EQ(page.m_page_index, 0);
    EXPECT_EQ(page.m_page_size, QSizeF(800, 1024));
    EXPECT_FALSE(page.m_is_save_bgstream);
    ASSERT_TRUE(page.m_bg);
    EXPECT_EQ(page.m_bg->m_obj_type, kTypePicture);
    EXPECT_TRUE(page.m_bg->m_point.isEmpty());
    EXPECT_TRUE(page.m_graphicsobj_list.isEmpty());

    const WBData data;
    ASSERT_TRUE(data.m_status);
    ASSERT_TRUE(data.m_document);
    EXPECT_EQ(data.m_status->m_page, 1);
    const WBData other;
    // Each record makes its own document; with a shared one, a change to one board would show in
    // the other.
    EXPECT_NE(data.m_document, other.m_document);
}

// Data that cannot be decoded gives a null image, which the callers' size checks catch. The buffer
// must get its data before it is opened.
QImage ReadTiff(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "tiff");
    return reader.read();
}

TEST(SaveWhiteBoard, CutsTheRectangleOutAsTiff)
{
    QImage image(200, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    image.setPixelColor(10, 10, Qt::red);   // the cut's first pixel
    image.setPixelColor(109, 59, Qt::blue); // its last
    // Just past the far corner: the cut covers x 10 to 109 and y 10 to 59. If it were shifted by
    // one pixel each way, this green would land at (99, 49).
    image.setPixelColor(110, 60, Qt::green);

    SaveWhiteBoard saver;
    saver.setCutImageRect(QRectF(10, 10, 100, 50));
    const std::optional<QByteArray> data = saver.doFilter(image);
    ASSERT_TRUE(data);
    const QImage cut = ReadTiff(*data);
    ASSERT_EQ(cut.size(), QSize(100, 50));
    EXPECT_EQ(cut.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(cut.pixelColor(99, 49), QColor(Qt::blue));
    EXPECT_EQ(cut.pixelColor(50, 25), QColor(Qt::white));
}

TEST(SaveWhiteBoard, ARectangleOutsideTheImageGivesNothing)
{
    QImage image(200, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    SaveWhiteBoard saver;
    // One rectangle lies beyond the far corner, one ends at x = -10, left of the image, and one
    // has no area.
    for (const QRectF& rect : {QRectF(300, 300, 50, 50), QRectF(-60, 0, 50, 50), QRectF(10, 10, 0, 0)})
    {
        saver.setCutImageRect(rect);
        EXPECT_FALSE(saver.doFilter(image)) << rect.x();
    }
    // Only partly inside: the cut is clipped to pixels 150 to 199 each way, hence 50 x 50.
    saver.setCutImageRect(QRectF(150, 150, 100, 100));
    const std::optional<QByteArray> data = saver.doFilter(image);
    ASSERT_TRUE(data);
    EXPECT_EQ(ReadTiff(*data).size(), QSize(50, 50));
    // The rectangle set above is still in force, so it is the null image that gives nothing.
    EXPECT_FALSE(saver.doFilter(QImage()));
}

TEST(SaveWhiteBoard, ABitmapBecomesAnImageOfItsPixelSize)
{
    // Unequal sides would show a swap of width and height; (6, 2) is the last pixel.
    QImage bitmap(7, 3, QImage::Format_RGB32);
    bitmap.fill(Qt::yellow);
    const QImage image = SaveWhiteBoard::imageFromCGImageRef(bitmap);
    EXPECT_EQ(image.size(), QSize(7, 3));
    EXPECT_EQ(image.pixelColor(6, 2), QColor(Qt::yellow));
}

TEST(WhiteBoardFolder, OnlyAnExistingFolderCounts)
{
    WhiteboardTestHome home;
    EXPECT_TRUE(WhiteBoardFolder().isNull());

    // A plain file at the folder's path must not count as the folder. It is removed again so that
    // the folder can take its place.
    QFile file(home.Whiteboard());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(WhiteBoardFolder().isNull());
    ASSERT_TRUE(QFile::remove(home.Whiteboard()));

    home.MakeFolder(QString());
    EXPECT_EQ(WhiteBoardFolder(), home.Whiteboard());
}

TEST(WhiteBoardFolder, APictureIsLookedUpByItsBracedGuidAndItsFilesLastComponent)
{
    WhiteboardTestHome home;
    WBPictureGraphics picture;
    picture.m_file_guid = QStringLiteral("0a0b0c0d-0e0f-1011-1213-141516171819");
    picture.m_file_name = QStringLiteral("/some/where/else/page1.png");
    // No path is given while the whiteboard folder is absent. Once it exists, the path is the
    // folder, the guid in braces and page1.png without its leading directories; the test itself
    // writes no such picture.
    EXPECT_TRUE(picture.PicturePath().isNull());
    home.MakeFolder(QString());
    EXPECT_EQ(picture.PicturePath(), home.Whiteboard() + QStringLiteral("/{0a0b0c0d-0e0f-1011-1213-141516171819}/page1.png"));
}

} // namespace
