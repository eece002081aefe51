// Raster geometry of a page and its line buffer.
#include "weave/raster_geometry.h"

#include <cstddef>

#include "platform/platform.h"

namespace {

constexpr uint32_t kMaxResolution = 0x7FFFFFFF;

bool resolution_ok(uint32_t dpi) { return dpi >= 1 && dpi <= kMaxResolution; }

// Throws unless the value fits the 32-bit field it goes into.
uint32_t narrow(uint64_t value) {
  if (value > UINT32_MAX) throw "Illegal Parameter Exception";
  return static_cast<uint32_t>(value);
}

}  // namespace

RasterGeometry::RasterGeometry(int plane_count, int bits_per_dot, uint32_t left, uint32_t width,
                               ResolutionPair input, ResolutionPair output, uint32_t lines,
                               int allocate_buffer)
    : input_(input),
      output_(output),
      plane_count_(plane_count),
      bits_per_dot_(bits_per_dot),
      left_(left),
      width_(width),
      lines_(lines) {
  if (plane_count < 1) throw "Illegal Parameter Exception";
  if (width == 0) throw "Illegal Parameter Exception";
  // Dot planes hold one or two bits per dot; the resolutions are divisors.
  if (bits_per_dot != 1 && bits_per_dot != 2) throw "Illegal Parameter Exception";
  if (!resolution_ok(input.x) || !resolution_ok(input.y) || !resolution_ok(output.x) ||
      !resolution_ok(output.y)) {
    throw "Illegal Parameter Exception";
  }

  SetScale(static_cast<int32_t>(input.x), static_cast<int32_t>(output.x));
  y_ratio_ = static_cast<uint32_t>(static_cast<int32_t>(output.y) / static_cast<int32_t>(input.y));

  // Every product below is formed in 64 bits so that no size wraps into a
  // buffer smaller than the lines the halftone engines write.
  const uint64_t ratio = x_ratio_;
  if (x_step_ >= 0) {
    out_left_ = narrow(left * ratio);
    out_width_ = narrow(width * ratio);
  } else {
    out_left_ = ToOutputX(left, 0);
    out_width_ = ToOutputX(width, 1);
  }
  const uint32_t bits = static_cast<uint32_t>(bits_per_dot);
  bit_phase_ = out_left_ & 7;
  dot_count_ = narrow(uint64_t{out_width_} + bit_phase_);
  phase_bits_ = bits * bit_phase_;
  line_bits_ = narrow(uint64_t{bits} * dot_count_);
  line_bytes_ = narrow((uint64_t{line_bits_} + 7) / 8);
  pad_bits_ = 8 * line_bytes_ - line_bits_;

  if (allocate_buffer != 0) {
    plane_bytes_ = narrow(uint64_t{static_cast<uint32_t>(plane_count)} * line_bytes_);
    const uint64_t size = uint64_t{plane_bytes_} * lines;
    if (size > SIZE_MAX) throw "Illegal Parameter Exception";
    buffer_size_ = narrow(size);
    buffer_ = static_cast<unsigned char*>(mem_alloc(buffer_size_));
    if (buffer_ == nullptr) throw "Memory Allocation Exception";
  }
}

RasterGeometry::~RasterGeometry() { mem_free(buffer_); }

int32_t RasterGeometry::SetScale(int32_t input_x, int32_t output_x) {
  if (input_x <= 0 || output_x <= 0) throw "Illegal Parameter Exception";
  if (input_x > output_x) {
    const int32_t ratio = input_x / output_x;
    x_ratio_ = static_cast<uint32_t>(ratio);
    x_step_ = -(ratio - 1);
  } else {
    const int32_t ratio = output_x / input_x;
    x_ratio_ = static_cast<uint32_t>(ratio);
    x_step_ = ratio - 1;
  }
  return x_step_;
}

uint32_t RasterGeometry::ToOutputX(uint32_t value, int round_up) const {
  if (x_step_ >= 0) return value * x_ratio_;
  // x ratio is at least 2 here, so the quotient fits 32 bits.
  const uint64_t v = round_up == 1 ? uint64_t{value} + 1 : value;
  return static_cast<uint32_t>(v / x_ratio_);
}

uint32_t RasterGeometry::ToOutputY(uint32_t value) const { return value * y_ratio_; }

void RasterGeometry::ClearBuffer() { mem_zero(buffer_, buffer_size_); }

unsigned char* RasterGeometry::LineBuffer(uint32_t n) const {
  if (buffer_ == nullptr || line_bytes_ == 0 || n >= buffer_size_ / line_bytes_) return nullptr;
  return buffer_ + size_t{n} * line_bytes_;
}
