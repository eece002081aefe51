// Input pixel adapters.
#include "render/pixel_adapter.h"

#include "render/rgb_correction.h"

// Each derived adapter runs the base correction first, while the bytes still lie where the source
// format puts them, and then, except for the plain one, rearranges the same buffer. The
// correction's code is returned at the end and does not stop the rearrangement.
uint32_t pixel_format_size(int32_t format) {
  switch (format) {
    case kPixelGrey:
      return 1;
    case kPixelRgb:
    case kPixelBgr:
      return 3;
    case kPixelXRgb:
    case kPixelFourByte:
    case kPixelRgbX:
      return 4;
    default:
      return 0;
  }
}

int32_t PixelAdapter::Convert(uint8_t* data, uint32_t count) {
  // Other modes leave the data alone and return 0, even for a count of 0, which the correction
  // itself answers with 515.
  if (mode_ != kCorrectionStrong && mode_ != kCorrectionMild) return 0;
  const int32_t strong = mode_ == kCorrectionStrong ? 1 : 0;
  switch (source_format_) {
    case kPixelRgb:
    case kPixelBgr:
      return rgb_correct_pixels(strong, data, count, 3, 0);
    case kPixelXRgb:
      return rgb_correct_pixels(strong, data, count, 4, 1);
    case kPixelRgbX:
      return rgb_correct_pixels(strong, data, count, 4, 0);
    default:
      return 0;
  }
}

int32_t PlainAdapter::Convert(uint8_t* data, uint32_t count) {
  return PixelAdapter::Convert(data, count);
}

int32_t SwapRBAdapter::Convert(uint8_t* data, uint32_t count) {
  const int32_t code = PixelAdapter::Convert(data, count);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* p = data + 3 * static_cast<size_t>(i);
    const uint8_t first = p[0];
    p[0] = p[2];
    p[2] = first;
  }
  return code;
}

uint8_t four_byte_grey(const uint8_t* pixel) {
  const int b0 = pixel[0];
  const int b1 = pixel[1];
  const int b2 = pixel[2];
  if (b0 == 0 && b1 == 0 && b2 == 0) return 0;
  if (b0 == 255 && b1 == 255 && b2 == 255) return 255;
  // The weights add up to 100 and the division truncates: (10, 20, 30) gives 1810 / 100 = 18.
  return static_cast<uint8_t>((30 * b0 + 59 * b1 + 11 * b2) / 100);
}

// Pixel i is read at 4i before byte i is written (i <= 4i), so the line
// shrinks in place without losing a pixel.
int32_t GreyAdapter::Convert(uint8_t* data, uint32_t count) {
  const int32_t code = PixelAdapter::Convert(data, count);
  if (count == 0) return code;
  for (uint32_t i = 0; i < count; ++i) data[i] = four_byte_grey(data + 4 * static_cast<size_t>(i));
  // Index count still lies within the source pixels, since count is below 4 * count once it is at
  // least 1.
  data[count] = 255;
  return code;
}

int32_t RotateAdapter::Convert(uint8_t* data, uint32_t count) {
  const int32_t code = PixelAdapter::Convert(data, count);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* p = data + 4 * static_cast<size_t>(i);
    // Saved before the shift, which fills from the top byte down so that each byte is copied
    // before it is overwritten.
    const uint8_t last = p[3];
    p[3] = p[2];
    p[2] = p[1];
    p[1] = p[0];
    p[0] = last;
  }
  return code;
}

int32_t FourthByteAdapter::Convert(uint8_t* data, uint32_t count) {
  const int32_t code = PixelAdapter::Convert(data, count);
  if (count == 0) return code;
  // The read at 4i + 3 stays ahead of the write at i, so no unread pixel is lost.
  for (uint32_t i = 0; i < count; ++i) data[i] = data[4 * static_cast<size_t>(i) + 3];
  data[count] = 0;
  return code;
}
