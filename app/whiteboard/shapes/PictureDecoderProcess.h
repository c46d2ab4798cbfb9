// Decoding of a whiteboard picture in a process of its own. A picture file from a peer can make
// an image reader take any amount of memory and processor time its format allows, and a reader
// that fails to allocate may end the process it runs in. So each picture is decoded by the small
// decoder program (kestrune-picture-decoder) started for it, with the file as its standard input,
// under a limit of address space and of processor time that the kernel enforces and a limit of
// wall-clock time that the caller enforces by ending it. It hands back the picture at the size
// the board shows on its standard output (PictureReply.h); a decoder that breaks a limit, crashes
// or answers nonsense is ended and the picture refused. Nothing of it outlives the call.
#pragma once

#include "whiteboard/shapes/PictureDecoding.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>

namespace whiteboard {

struct DecoderProcessLimits
{
    // The decoder's whole address space, its program and libraries (about 100 MiB) included:
    // room for the largest accepted picture decoded whole (a 4096 x 4096 PNG of 16-bit channels,
    // 128 MiB) or a progressive JPEG's coefficients (StreamLimits), with its scaled copy.
    static constexpr qint64 kDefaultAddressSpaceBytes = qint64{512} << 20;
    // A 4096 x 4096 PNG or an 8192 x 8192 JPEG decodes in well under a second.
    static constexpr int kDefaultCpuSeconds = 8;
    // For a machine so busy that the decoder waits far longer than it works.
    static constexpr std::chrono::milliseconds kDefaultWallClock{30000};

    qint64 addressSpaceBytes = kDefaultAddressSpaceBytes;
    int cpuSeconds = kDefaultCpuSeconds;
    std::chrono::milliseconds wallClock = kDefaultWallClock;
};

struct DecoderRequest
{
    QString program;           // the decoder program (PictureDecoderProgram())
    QStringList testArguments; // after the program's own arguments; for test decoders only
    QString path;              // the picture file
    QSize shown;               // the device pixels it is drawn into; invalid: as the limits allow
    PictureLimits limits;
    DecoderProcessLimits process;
    const std::atomic<bool>* cancel = nullptr; // when set, the decoder is ended soon and refused
};

// What a decode cost the decoder process, as the kernel counted it. (Not its peak memory: the
// kernel's count includes the pages of the client it was forked from, until it started.)
struct DecoderCost
{
    qint64 cpuMicroseconds = 0; // user and system time
};

// The decoder program: beside the running program (as the release tree and an installation have
// it), else where the build made it (the tests' programs live elsewhere in the build tree).
// Empty when there is none.
QString PictureDecoderProgram();

// Decodes the picture in a decoder process; blocks until it is done or ended. Thread-safe.
DecodedPicture DecodeInDecoderProcess(const DecoderRequest& request, DecoderCost* cost = nullptr);

} // namespace whiteboard
