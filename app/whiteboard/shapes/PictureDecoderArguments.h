// The picture decoder program's command line: the picture's limits and the size it is shown at,
// as the client writes them and the program reads them. The file comes on standard input.
#pragma once

#include "whiteboard/shapes/PictureDecoding.h"

#include <QSize>
#include <QStringList>

namespace whiteboard {

QStringList DecoderArguments(const PictureLimits& limits, QSize shown);

// Reads what DecoderArguments wrote; false on anything else.
bool ParseDecoderArguments(const QStringList& arguments, PictureLimits* limits, QSize* shown);

} // namespace whiteboard
