// What the video tiles draw, written down for the benchmarks that measure what a meeting costs
// the program as its participants are added. With KES_DRAW_PROBE naming a file at the start,
// every tile's paint of a marked synthetic camera's picture appends a line
// "TAG NUMBER STAMP NOW": the picture's sender mark, frame number and capture time (the low 16
// bits of the sender's steady-clock milliseconds) and the steady clock's milliseconds as it was
// drawn, so that frames drawn per tile and the camera-to-screen delay can be counted outside.
// Without it, nothing is read or written. Main thread only.
#pragma once

class QImage;

namespace drawprobe {

void Drawn(const QImage& picture);

} // namespace drawprobe
