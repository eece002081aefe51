// Pictures the command reads: PNG (libpng), JPEG (libjpeg-turbo) and binary
// PPM / PGM, decoded whole into 8-bit grey or RGB pixels.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kvprint {

struct Image {
  int width = 0;
  int height = 0;
  int channels = 0;             // 1 (grey) or 3 (RGB)
  std::vector<uint8_t> pixels;  // rows top first, width x channels bytes each

  const uint8_t* Row(int y) const {
    return pixels.data() + static_cast<size_t>(y) * width * channels;
  }
};

// A picture that cannot be read; what() names the file and the reason.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads a picture, choosing the decoder from the file's first bytes.
// Truncated or damaged files are refused, never padded.
Image read_image(const std::string& path);

}  // namespace kvprint
