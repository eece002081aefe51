// RGB corrections that the pixel adapters apply to three-byte pixels, and the
// HSL saturation helper.
#pragma once

#include <cstdint>

#include "platform/ilp32.h"

// Result codes of the corrections.
enum RgbCorrectionResult : int32_t {
  kRgbCorrectOk = 0,
  kRgbCorrectNoSource = 513,
  kRgbCorrectNoDestination = 514,
  kRgbCorrectNoPixels = 515,
};

// Corrects count three-byte (R, G, B) pixels from source into destination,
// which may be the same line. The strong and the mild form differ only in
// their green and blue curves.
int32_t rgb_correct_strong(const uint8_t* source, uint8_t* destination, uint32_t count);
int32_t rgb_correct_mild(const uint8_t* source, uint8_t* destination, uint32_t count);

// The same correction in place over count pixels of pixel_size bytes whose
// R, G and B bytes start at red_offset (the strong form when strong is
// nonzero); the pixels' other bytes are kept.
int32_t rgb_correct_pixels(int32_t strong, uint8_t* data, uint32_t count, uint32_t pixel_size,
                           uint32_t red_offset);

// HSL saturation of one pixel in 1/256 units (0 for a grey).
KV_EXPORT int32_t hsl_saturation(uint8_t r, uint8_t g, uint8_t b);

// The curves of both corrections, exposed so their runs can be checked.
struct RgbCorrectionCurves {
  const uint8_t* green;  // 256 entries
  const uint8_t* blue;   // 256 entries
};
RgbCorrectionCurves rgb_correction_curves(int strong);
