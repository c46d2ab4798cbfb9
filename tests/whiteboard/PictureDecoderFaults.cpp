// A picture decoder for tests, built as the real one is (without sanitizers, under the limits the
// client sets): a file that starts with "FAULT:<kind>\n" makes it misbehave that way, any other
// file is decoded as the real decoder does. So one client, one cache, can meet a decoder that
// crashes, allocates without end, spins, hangs or answers nonsense, and then a good picture.
#include "whiteboard/decoder/PictureDecoderRun.h"
#include "whiteboard/shapes/PictureReply.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <csignal>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace {

void Write(const QByteArray& bytes)
{
    const ssize_t put = ::write(1, bytes.constData(), static_cast<size_t>(bytes.size()));
    (void)put;
}

QByteArray PictureReplyOf(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::green);
    whiteboard::PictureReply reply;
    reply.image = image;
    reply.sourceSize = image.size();
    return whiteboard::EncodePictureReply(reply);
}

} // namespace

int main(int argc, char** argv)
{
    char head[32] = {};
    // Read where it lies: the real decoder then reads the file from its start.
    const ssize_t got = ::pread(0, head, sizeof head - 1, 0);
    const QByteArray first(head, got > 0 ? got : 0);
    if (first.startsWith("FAULT:"))
    {
        const QByteArray kind = first.mid(6, first.indexOf('\n') - 6);
        if (kind == "crash")
            std::raise(SIGSEGV);
        if (kind == "allocate")
        {
            // Each block touched, so that it is memory and not a promise; never freed.
            std::vector<char*> blocks;
            for (;;)
            {
                char* block = new char[16 << 20];
                std::memset(block, 1, 16 << 20);
                blocks.push_back(block);
            }
        }
        if (kind == "spin")
        {
            volatile unsigned long turns = 0;
            for (;;)
                turns = turns + 1;
        }
        if (kind == "hang")
            for (;;)
                ::pause();
        if (kind == "oversize")
            Write(PictureReplyOf(4000, 10));
        if (kind == "long")
            Write(PictureReplyOf(4, 4) + QByteArray(100, 'x'));
        if (kind == "cut")
            Write(PictureReplyOf(8, 8).left(40));
        if (kind == "garbage")
            Write(QByteArray(4096, '\xff'));
        return 0;
    }
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return whiteboard::RunPictureDecoder(arguments, 0, 1);
}
