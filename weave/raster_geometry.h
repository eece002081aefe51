// Raster layout of a page's output lines and the line buffer that the
// halftone engines write their dot planes into.
#pragma once

#include <cstdint>

#include "platform/ilp32.h"

// Dots per inch, passed by value.
struct ResolutionPair {
  uint32_t x;
  uint32_t y;
};
KV_ILP32_SIZE(ResolutionPair, 8);

// Line buffer layout: plane-major. Line n of plane k starts at
// buffer + (k x lines + n) x line bytes; each line starts bit phase dots
// before its first dot (at the byte boundary below it) and is padded to
// whole bytes after its last dot.
class RasterGeometry {
 public:
  // Throws "Illegal Parameter Exception" for a plane count below 1, a width
  // of 0, bits per dot other than 1 or 2, a resolution that is not a positive
  // 32-bit value, or sizes that do not fit 32 bits; "Memory Allocation
  // Exception" when a buffer was asked for and none could be had.
  RasterGeometry(int plane_count, int bits_per_dot, uint32_t left, uint32_t width,
                 ResolutionPair input, ResolutionPair output, uint32_t lines, int allocate_buffer);
  virtual ~RasterGeometry();

  RasterGeometry(const RasterGeometry&) = delete;
  RasterGeometry& operator=(const RasterGeometry&) = delete;

  // Sets x ratio and x step from the two horizontal resolutions and returns
  // the x step. Throws "Illegal Parameter Exception" unless both are positive.
  int32_t SetScale(int32_t input_x, int32_t output_x);
  // Input pixels to output dots. With a coarser output, round up adds 1
  // before dividing (a true ceiling for ratio 2 only).
  uint32_t ToOutputX(uint32_t value, int round_up) const;
  // Input lines to output lines.
  uint32_t ToOutputY(uint32_t value) const;

  // Zeroes the whole line buffer.
  void ClearBuffer();
  // Line n of the buffer counted from its start (buffer + n x line bytes);
  // NULL without a buffer or past its end.
  unsigned char* LineBuffer(uint32_t n) const;

  ResolutionPair GetInputRes() const { return input_; }
  ResolutionPair GetOutputRes() const { return output_; }
  int32_t GetXStep() const { return x_step_; }
  uint32_t GetXRatio() const { return x_ratio_; }
  uint32_t GetYRatio() const { return y_ratio_; }
  int32_t PlaneCount() const { return plane_count_; }
  int32_t GetBitsPerDot() const { return bits_per_dot_; }
  uint32_t GetLeft() const { return left_; }
  uint32_t GetWidth() const { return width_; }
  uint32_t GetOutLeft() const { return out_left_; }
  uint32_t GetOutWidth() const { return out_width_; }
  uint32_t GetBitPhase() const { return bit_phase_; }
  uint32_t GetDotNum() const { return dot_count_; }
  uint32_t GetPhaseBits() const { return phase_bits_; }
  uint32_t GetPadBits() const { return pad_bits_; }
  uint32_t GetLineBits() const { return line_bits_; }
  uint32_t GetLineBytes() const { return line_bytes_; }
  uint32_t GetLineNum() const { return lines_; }
  uint32_t GetPlaneBytes() const { return plane_bytes_; }
  uint32_t GetBufferSize() const { return buffer_size_; }
  unsigned char* GetBuffer() const { return buffer_; }

 private:
  ResolutionPair input_;
  ResolutionPair output_;
  int32_t plane_count_;
  int32_t bits_per_dot_;
  uint32_t left_;
  uint32_t width_;
  uint32_t lines_;
  int32_t x_step_ = 0;
  uint32_t x_ratio_ = 1;
  uint32_t y_ratio_ = 0;
  uint32_t out_left_ = 0;
  uint32_t out_width_ = 0;
  uint32_t bit_phase_ = 0;
  uint32_t dot_count_ = 0;
  uint32_t phase_bits_ = 0;
  uint32_t pad_bits_ = 0;
  uint32_t line_bits_ = 0;
  uint32_t line_bytes_ = 0;
  uint32_t plane_bytes_ = 0;
  uint32_t buffer_size_ = 0;
  unsigned char* buffer_ = nullptr;
};
// The vtable pointer, then the 21 fields (the two resolution pairs 8 bytes each).
KV_ILP32_SIZE(RasterGeometry, 96);
