// The abstract line sink that the page renderer writes finished lines to.
#pragma once

#include <cstdint>

// WriteLines: the first n lines of every plane of the geometry's line buffer
// are finished. SkipLines: n blank lines. Both answer 1 for success, 0 for
// failure.
class RasterSink {
 public:
  virtual ~RasterSink() = default;
  virtual int WriteLines(uint32_t n) = 0;
  virtual int SkipLines(uint32_t n) = 0;
};
