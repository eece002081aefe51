// Input pixel adapters: convert one line of source pixels in place into what
// the halftone engine (or the renderer's grey expansion) takes.
#pragma once

#include <cstdint>

// Pixel format codes shared by the bands' source pixels and the engines.
enum PixelFormat : int32_t {
  kPixelGrey = 0,      // one grey byte
  kPixelRgb = 1,       // R, G, B
  kPixelBgr = 2,       // B, G, R
  kPixelXRgb = 3,      // extra byte, R, G, B
  kPixelFourByte = 4,  // four bytes, a grey value in byte 3
  kPixelRgbX = 7,      // R, G, B, extra byte
};

// Bytes per pixel of a format code; 0 for the refused codes (5, 6, above 7).
uint32_t pixel_format_size(int32_t format);

// Correction modes of an adapter.
enum RgbCorrectionMode : int32_t {
  kCorrectionNone = 0,
  kCorrectionStrong = 1,
  kCorrectionMild = 2,
};

// The plain adapter: applies the RGB correction of its mode to the R, G and
// B bytes of count source pixels and nothing else. The source format says
// where those bytes lie: bytes 0..2 of three-byte pixels (byte 0 taken as
// red, also for B, G, R), bytes 1..3 for format 3, bytes 0..2 for format 7.
// Grey pixels and format 4 carry no RGB bytes and are not corrected.
class PixelAdapter {
 public:
  explicit PixelAdapter(int32_t mode, int32_t source_format = kPixelRgb)
      : mode_(mode), source_format_(source_format) {}
  virtual ~PixelAdapter() = default;

  // Converts count pixels in place; the result is the correction's code.
  virtual int32_t Convert(uint8_t* data, uint32_t count);

  int32_t mode() const { return mode_; }
  int32_t source_format() const { return source_format_; }

 private:
  int32_t mode_;
  int32_t source_format_;
};

// Adds nothing to the base conversion; no combination of formats creates it.
class PlainAdapter : public PixelAdapter {
 public:
  using PixelAdapter::PixelAdapter;
  int32_t Convert(uint8_t* data, uint32_t count) override;
};

// B, G, R to R, G, B: corrects first (taking byte 0 as red), then swaps bytes 0 and 2.
class SwapRBAdapter : public PixelAdapter {
 public:
  using PixelAdapter::PixelAdapter;
  int32_t Convert(uint8_t* data, uint32_t count) override;
};

// Four-byte pixels to one grey byte each from the first three bytes, written
// from the start of the line, then a 255 terminator at index count.
class GreyAdapter : public PixelAdapter {
 public:
  using PixelAdapter::PixelAdapter;
  int32_t Convert(uint8_t* data, uint32_t count) override;
};

// (b0, b1, b2, b3) to (b3, b0, b1, b2): R, G, B, x to x, R, G, B.
class RotateAdapter : public PixelAdapter {
 public:
  using PixelAdapter::PixelAdapter;
  int32_t Convert(uint8_t* data, uint32_t count) override;
};

// Four-byte pixels to their byte 3, written from the start of the line, then
// a 0 terminator at index count.
class FourthByteAdapter : public PixelAdapter {
 public:
  using PixelAdapter::PixelAdapter;
  int32_t Convert(uint8_t* data, uint32_t count) override;
};

// Grey value of a four-byte pixel from its first three bytes.
uint8_t four_byte_grey(const uint8_t* pixel);
