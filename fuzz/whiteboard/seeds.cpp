// Seeds of the whiteboard picture target: pictures in every format the whiteboard accepts, as
// Qt's own writers make them (GIF, which Qt only reads, and the cursor form of an icon are made
// by hand), at sizes within the target's limits and above them. Byte 0 of each picks the limits.
// The board drawing target's seeds come from BoardDrawSeeds.cpp.
#include "BoardDrawSeeds.h"
#include "SeedCorpus.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

using fuzzseed::Bytes;

namespace {

QImage Picture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(30, 120, 200));
    QPainter painter(&image);
    painter.setPen(QColor(250, 250, 0, 128));
    painter.drawLine(0, 0, width - 1, height - 1);
    painter.drawEllipse(width / 4, height / 4, width / 2, height / 2);
    return image;
}

// The picture in the format, empty when Qt has no writer for it here.
Bytes Encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format))
        return {};
    return Bytes(bytes.begin(), bytes.end());
}

Bytes Prefixed(uint8_t first, const Bytes& rest)
{
    Bytes input = {first};
    input.insert(input.end(), rest.begin(), rest.end());
    return input;
}

// A 1 x 1 GIF89a: a two-colour table, a graphic control extension (colour 0 transparent) and one
// image block.
const Bytes kGif = {'G',  'I',  'F',  '8',  '9',  'a',  1,    0,    1,    0,    0x80, 0,    0,    0,    0,
                    0,    0xFF, 0xFF, 0xFF, 0x21, 0xF9, 4,    1,    0,    0,    0,    0,    0x2C, 0,    0,
                    0,    0,    1,    0,    1,    0,    0,    2,    2,    0x44, 1,    0,    0x3B};

} // namespace

int main(int argc, char** argv)
{
    fuzzseed::SeedCorpus corpus(argc, argv);
    int qtArgc = 1;
    char name[] = "seeds";
    char* qtArgv[] = {name, nullptr};
    QCoreApplication application(qtArgc, qtArgv);
    const char* target = "fuzz_picture_decode";
    int written = 0;
    // Byte 0 = 3: at most 64 x 64 pixels, 96 a side. 40 x 30 fits; 90 x 90 is too many pixels
    // (JPEG decodes it scaled down, the others are refused); 120 x 8 has too long a side.
    for (const char* format : {"png", "jpeg", "bmp", "ico"})
        for (const QImage& image : {Picture(40, 30), Picture(90, 90), Picture(120, 8)})
        {
            const Bytes bytes = Encoded(image, format);
            if (bytes.empty())
            {
                std::fprintf(stderr, "seeds: Qt writes no %s here\n", format);
                continue;
            }
            corpus.Add(target, Prefixed(3, bytes));
            // The decoder process's path: the same files, shown at 16 x 16 or as the limits allow.
            corpus.Add("fuzz_picture_decoder", Prefixed(0x07, bytes));
            corpus.Add("fuzz_picture_decoder", Prefixed(0x13, bytes));
            ++written;
        }
    corpus.Add(target, Prefixed(3, kGif));
    // The cursor form: an icon directory of type 2, whose entries carry a hot spot in place of
    // the planes and bit count.
    Bytes cursor = Encoded(Picture(16, 16), "ico");
    if (cursor.size() > 4)
    {
        cursor[2] = 2;
        corpus.Add(target, Prefixed(3, cursor));
    }
    // The small limits (32 x 32 pixels, 48 a side), and a file of no accepted format.
    corpus.Add(target, Prefixed(0, Encoded(Picture(40, 30), "jpeg")));
    corpus.Add(target, Prefixed(0, fuzzseed::BytesOf("<svg xmlns=\"http://www.w3.org/2000/svg\"/>")));
    // A decoder's reply read as the client reads it (byte 0 with 0x80): a 1 x 1 picture.
    corpus.Add("fuzz_picture_decoder", Bytes{0x80, 'K', 'P', 'I', 'C', 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                                             1,    0,   0,   0,   1, 0, 0, 0, 0, 0, 0xFF, 0xFF});
    AddBoardDrawSeeds(corpus);
    return written > 0 ? corpus.Write() : 1;
}
