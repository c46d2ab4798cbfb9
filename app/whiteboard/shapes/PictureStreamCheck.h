// The first look at a picture file's bytes, before any image reader sees them. The readers cost
// what the file asks, not what its header's size promises: a PNG's text chunks are each inflated
// (up to megabytes apiece, in any number), and a JPEG's decoder walks every block of the picture
// once for each of its scans, and keeps all their coefficients when there is more than one scan.
// So a PNG loses its text chunks (the board shows pixels, never a picture's text), and a JPEG is
// refused when it has more scans than an encoder makes or coefficients above a bound. This is
// a first line only: the decoder process's limits hold whatever gets through.
#pragma once

#include <QByteArray>
#include <QString>

namespace whiteboard {

struct StreamLimits
{
    // Progressive encoders make about ten scans; a few dozen with every refinement step.
    static constexpr int kDefaultMaxJpegScans = 100;
    // The coefficients a multi-scan JPEG keeps: 2 bytes per pixel and component at full size.
    // 192 MiB lets a progressive 8192 x 8192 colour photo with half-size colour (the usual
    // sampling) through; the same at full-size colour (384 MiB) or in CMYK (512 MiB) does not.
    static constexpr qint64 kDefaultMaxJpegCoefficientBytes = qint64{192} << 20;

    int maxJpegScans = kDefaultMaxJpegScans;
    qint64 maxJpegCoefficientBytes = kDefaultMaxJpegCoefficientBytes;
};

// Drops from the bytes of a file of format ("png", "jpeg" as AcceptedPictureFormat names them)
// what the board never uses, in place, before a reader looks even at the picture's size (a PNG's
// reader inflates the text chunks before its data while it reads the size).
void StripPictureText(const QByteArray& format, QByteArray& bytes);

// Why the bytes of a file of format would cost a reader too much, or an empty text.
QString CheckPictureCost(const QByteArray& format, const QByteArray& bytes, const StreamLimits& limits = StreamLimits());

} // namespace whiteboard
