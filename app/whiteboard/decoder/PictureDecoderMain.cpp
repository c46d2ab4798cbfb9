// kestrune-picture-decoder: decodes one whiteboard picture for the client that started it
// (PictureDecoderRun.h).
#include "whiteboard/decoder/PictureDecoderRun.h"

#include <QString>

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return whiteboard::RunPictureDecoder(arguments, 0, 1);
}
