// Colours of a decoded picture made sRGB, the colour space the page raster
// is sent in: through Little CMS from an embedded ICC profile, or from what
// a PNG file's sRGB, gAMA and cHRM chunks say; CMYK pictures become RGB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/print/image_input.h"

namespace kvprint {

// What a picture file says about the colours of its samples.
struct SourceColour {
  std::vector<uint8_t> icc;         // an embedded ICC profile (empty: none)
  bool srgb = false;                // PNG sRGB chunk
  double gamma = 0;                 // PNG gAMA: the file gamma (0.45455 for 1/2.2), 0 when absent
  bool has_chromaticities = false;  // PNG cHRM: white point and primaries (x, y)
  double white[2] = {0, 0}, red[2] = {0, 0}, green[2] = {0, 0}, blue[2] = {0, 0};
};

// Decoded samples before they are sRGB: 1 (grey), 3 (RGB) or 4 (CMYK, ink
// amounts: 0 no ink, 255 full ink) channels.
struct RawPicture {
  int width = 0, height = 0, channels = 0;
  std::vector<uint8_t> pixels;
};

// Converts the samples to 8-bit sRGB: grey stays grey (on the sRGB tone
// curve), RGB and CMYK become RGB. A profile that does not suit the samples
// or cannot be read is passed over (the samples are then taken as sRGB, and
// CMYK by its ink amounts), and why goes to warning.
Image to_srgb(RawPicture raw, const SourceColour& colour, std::string& warning);

}  // namespace kvprint
