// The picture decoder program's work: it reads the picture file on its standard input, decodes it
// within the limits and at the size its arguments give, and writes one reply on its standard
// output (whiteboard/shapes/PictureReply.h). The client started it with limits of address space
// and processor time already set, so whatever the file makes its readers do ends there.
#pragma once

#include <QStringList>

namespace whiteboard {

// Answers the program's exit status: 0 once a reply (picture or refusal) is written, 2 for
// arguments it does not know, 3 when the reply could not be written.
int RunPictureDecoder(const QStringList& arguments, int input, int output);

} // namespace whiteboard
