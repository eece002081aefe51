// Pictures the command reads: PNG (libpng), JPEG (libjpeg-turbo) and binary
// PPM / PGM, read once from a file or standard input and decoded whole into
// 8-bit sRGB grey or RGB pixels.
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

// A decoded picture as it is stored, with what its file says of it.
struct Picture {
  Image image;  // sRGB, as stored (not yet turned upright)
  // The EXIF orientation (1 to 8, see orientation.h): how the stored
  // pixels are turned to stand upright.
  int orientation = 1;
  // What was passed over while reading (an unusable colour profile).
  std::vector<std::string> warnings;
};

// Reads a picture from path ("-": standard input), reading it once and
// choosing the decoder from its first bytes. Colours are converted to sRGB
// from an embedded ICC profile (JPEG APP2, PNG iCCP) or PNG's sRGB, gAMA
// and cHRM chunks. Truncated or damaged files are refused, never padded.
Picture read_picture(const std::string& path);

// The picture of read_picture, turned upright as its orientation says.
Image read_image(const std::string& path);

}  // namespace kvprint
