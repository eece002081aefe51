// Small picture files written by the tests: PNG through libpng, JPEG
// through libjpeg, binary PPM / PGM by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

// Pixels top row first, channels 1 (grey), 3 (RGB) or, for PNG, 4 (RGBA).
struct Picture {
  int width = 0, height = 0, channels = 3;
  std::vector<uint8_t> pixels;
};

// A picture whose left half is white and right half black.
Picture halves_picture(int width, int height, int channels);

// A busy RGB picture (a pattern of every value), whose compressed data is
// most of its file.
Picture busy_picture(int width, int height);

bool write_png(const std::string& path, const Picture& p);
// Reads a PNG file as 8-bit RGB; false when it cannot.
bool read_png(const std::string& path, Picture& p);
bool write_jpeg(const std::string& path, const Picture& p, int quality);
bool write_pnm(const std::string& path, const Picture& p);

// Cuts a file to its first bytes.
bool truncate_file(const std::string& path, long bytes);
long file_size(const std::string& path);

}  // namespace kvtest
