// Small picture files written by the tests: PNG through libpng, JPEG
// through libjpeg, binary PPM / PGM by hand; with the EXIF blocks and
// colour profiles a camera or phone puts in them.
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

// What a picture file carries besides its pixels.
struct FileExtras {
  std::vector<uint8_t> exif;  // EXIF block: the JPEG APP1 payload, or the PNG eXIf chunk
  std::vector<uint8_t> icc;   // ICC profile: JPEG APP2 markers, PNG iCCP
  double gamma = 0;           // PNG gAMA (the file gamma; 0: none)
  bool full_chroma = false;   // JPEG colour without chroma subsampling
};

// A picture whose left half is white and right half black.
Picture halves_picture(int width, int height, int channels);

// A busy RGB picture (a pattern of every value), whose compressed data is
// most of its file.
Picture busy_picture(int width, int height);

// An RGB picture of 8 x 8 blocks, each of one colour from colours (in
// order, row by row, repeating), columns x rows blocks.
Picture block_picture(int columns, int rows, const std::vector<std::vector<uint8_t>>& colours);

// Colour spaces pictures come in, with ICC profiles built by Little CMS
// from their published primaries: Adobe RGB (1998) (a camera's, gamma
// 563/256) and Display P3 (a phone's, the sRGB tone curve), both white D65.
enum class Space { kAdobeRgb, kDisplayP3 };
std::vector<uint8_t> profile_of(Space space);
// An sRGB RGB picture's pixels in the space.
Picture in_space(const Picture& srgb, Space space);

// The picture turned a quarter clockwise or counter-clockwise.
Picture turned(const Picture& p, bool clockwise);

bool write_png(const std::string& path, const Picture& p, const FileExtras& extras = {});
// Reads a PNG file as 8-bit RGB; false when it cannot.
bool read_png(const std::string& path, Picture& p);
bool write_jpeg(const std::string& path, const Picture& p, int quality,
                const FileExtras& extras = {});
bool write_pnm(const std::string& path, const Picture& p);

// Cuts a file to its first bytes.
bool truncate_file(const std::string& path, long bytes);
long file_size(const std::string& path);

}  // namespace kvtest
