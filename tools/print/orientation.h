// Turning pictures upright and onto the page: the orientation an EXIF
// block records (read with libexif), the eight turns and mirrors it names,
// and the quarter turn that lays a landscape picture along a portrait page.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/print/image_input.h"

namespace kvprint {

// The orientation value of an EXIF block (the APP1 payload of a JPEG,
// starting with "Exif\0\0"): 1 (upright) to 8; 1 when the block holds none
// or cannot be read.
int exif_orientation(const uint8_t* data, size_t size);

// EXIF orientation values: how the stored pixels are turned to stand
// upright.
enum Orientation : int {
  kUpright = 1,
  kMirrored = 2,          // mirrored left to right
  kHalfTurn = 3,          // turned by 180 degrees
  kFlipped = 4,           // mirrored top to bottom
  kTransposed = 5,        // mirrored along the top-left to bottom-right diagonal
  kQuarterClockwise = 6,  // turned 90 degrees clockwise to stand upright
  kTransverse = 7,        // mirrored along the other diagonal
  kQuarterCounter = 8,    // turned 90 degrees counter-clockwise to stand upright
};

// The picture turned as its orientation says, then (turn_quarter) turned a
// further 90 degrees counter-clockwise, in one pass over the pixels.
Image oriented(Image image, int orientation, bool turn_quarter);

// true when a picture stored as width x height, stood upright as its
// orientation says, lies across a printable area of page_width x
// page_length (one is landscape, the other portrait), so that a quarter
// turn lets it fill more of the page. Square shapes never do.
bool lies_across(int width, int height, int orientation, int page_width, int page_length);

}  // namespace kvprint
