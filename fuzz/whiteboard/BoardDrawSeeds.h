// Seeds of the board drawing target: runs of room messages that put every kind of object on the
// seeded board, with ordinary values and with the extremes a peer may send (the widest line, the
// tallest and the smallest fonts, coordinates at the ends of their range, long strokes, markup
// in a text), then change the page, the zoom, the background and the pointer, modify and delete.
#pragma once

#include "SeedCorpus.h"

void AddBoardDrawSeeds(fuzzseed::SeedCorpus& corpus);
