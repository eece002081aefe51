// The rows of the page raster the command sends: a picture fitted to the
// page (or taken as it is), or the generated test chart.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tools/print/image_input.h"

namespace kvprint {

// Produces the page raster row by row, top first: width pixels of 3 bytes
// (R, G, B) or 1 byte (grey).
class PageSource {
 public:
  PageSource(int width, int length, int channels)
      : width_(width), length_(length), channels_(channels) {}
  virtual ~PageSource() = default;
  int width() const { return width_; }
  int length() const { return length_; }
  int channels() const { return channels_; }
  virtual void Row(int y, uint8_t* out) = 0;
  // The attribute plane of a row for automatic colour matching: 1 marks
  // graphics (the graphics colour table), 0 photographs. Default: all photo.
  virtual void Attributes(int y, uint8_t* out);

 private:
  int width_, length_, channels_;
};

// The picture scaled to fit inside width x length, keeping its aspect ratio,
// centred on white paper.
std::unique_ptr<PageSource> fitted_picture(const Image& image, int width, int length, int channels);

// The picture's own pixels from its top left corner, cut to width x length;
// rows and columns beyond the picture are white.
std::unique_ptr<PageSource> picture_as_is(const Image& image, int width, int length, int channels);

// The test chart, drawn to fill width x length: gradients, colour patches,
// fine lines and a photo-like scene.
std::unique_ptr<PageSource> test_chart(int width, int length, int channels);

}  // namespace kvprint
