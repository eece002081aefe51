// Builders of the Refine engine's halftone resources: dither matrices (new
// form and legacy) and dot-size curves, laid out field by field. Used by the
// stand-in's generator and by tests that need well-formed or broken variants.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "standin/registry.h"

namespace standin {

// Header fields of a new-form dither matrix.
struct MatrixSpec {
  int width = 0;
  int height = 0;
  int entry_bytes = 2;
  int entry_format = 0;
  int copy_flag = 0;
  int geometry_flag = 1;  // byte 9: 1 when the header carries the geometry
  int kind = 3;           // byte 8
  int offset = 100;       // where the entries start
  uint32_t magic = 0x472EF9CF;
  std::vector<std::pair<int, int>> shifts4, shifts6, shifts7;  // (dx, dy) per ink
};

// A new-form matrix: header, then the entries row by row (or, for the copy
// form, exactly as given).
inline Bytes new_form_matrix(const MatrixSpec& s, const std::vector<int32_t>& entries) {
  ByteWriter w;
  w.u32(0).u32(s.magic).u8(s.kind).u8(s.geometry_flag).i16(s.offset).i16(s.width).i16(s.height);
  while (w.size() < 22) w.u8(0);
  w.u8(s.entry_bytes).u8(s.entry_format).u8(0).u8(s.copy_flag).u8(0);
  while (w.size() < 31) w.u8(0);
  auto put_shifts = [&w](const std::vector<std::pair<int, int>>& shifts, size_t inks) {
    for (size_t k = 0; k < inks; ++k) {
      const std::pair<int, int> d = k < shifts.size() ? shifts[k] : std::make_pair(0, 0);
      w.i16(d.first).i16(d.second);
    }
  };
  put_shifts(s.shifts4, 4);  // bytes 31..46
  put_shifts(s.shifts6, 6);  // bytes 47..70
  put_shifts(s.shifts7, 7);  // bytes 71..98
  while (static_cast<int>(w.size()) < s.offset) w.u8(0);
  for (int32_t v : entries) {
    if (s.entry_bytes == 4) {
      w.i32(v);
    } else {
      w.i16(v);
    }
  }
  return w.take();
}

// A legacy matrix: "0123", the entry count, then the entries as given
// (already in row-pair order with the two wrap entries).
inline Bytes legacy_matrix(uint32_t count, const std::vector<int16_t>& entries) {
  ByteWriter w;
  w.u8('0').u8('1').u8('2').u8('3').u32(count).u32(0).u32(0);
  for (int16_t v : entries) w.i16(v);
  return w.take();
}

// Ranks 0..n*n-1 of the recursive Bayer matrix of side n (a power of two),
// row by row: M(2n) = 4 M(n) + M(2) of the cell's quarter, so the lowest
// coordinate bits weigh most and neighbouring ranks lie far apart. Tests
// build small ordered matrices with it.
inline std::vector<int32_t> bayer_ranks(int n) {
  static constexpr int32_t kBayer2[2][2] = {{0, 2}, {3, 1}};  // [y][x]
  std::vector<int32_t> m(static_cast<size_t>(n) * n, 0);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      int32_t rank = 0;
      for (int bit = 1; bit < n; bit <<= 1)
        rank = rank * 4 + kBayer2[(y & bit) != 0][(x & bit) != 0];
      m[static_cast<size_t>(y) * n + x] = rank;
    }
  }
  return m;
}

// Header fields of a dot-size curve.
struct CurveSpec {
  uint32_t version = 3;
  int channels = 3;
  int count = 256;
  int bits = 8;
  int shift = 0;
  int reserved = 0;
  bool signature = true;
};

using DotAmounts = std::array<int, 3>;

// A headered dot-size curve: the 32-byte header, then count x 3 values,
// padded to the length its length word gives.
inline Bytes dot_size_curve(const CurveSpec& s, const std::vector<DotAmounts>& entries) {
  const int value_bytes = s.bits == 16 ? 2 : 1;
  // Readers of other engines ask for at least 3 bytes per entry plus 42.
  const uint32_t values_end = 32 + static_cast<uint32_t>(entries.size()) * 3 * value_bytes;
  const uint32_t floor = static_cast<uint32_t>(entries.size()) * 3 + 42;
  const uint32_t length = values_end > floor ? values_end : floor;
  ByteWriter w;
  w.u32(length).u32(s.signature ? 0xDCF769FBu : 0x12345678u).u32(s.version).u32(0);
  if (s.version == 2) {
    w.u8(s.channels).u8(0).i16(s.count).u8(value_bytes).u8(0);
  } else {
    w.i16(s.channels).i16(s.count).i16(s.bits);
  }
  w.i16(s.shift).i16(s.reserved);
  while (w.size() < 32) w.u8(0);
  for (const DotAmounts& e : entries) {
    for (int v : e) {
      if (value_bytes == 2) {
        w.i16(v);
      } else {
        w.u8(static_cast<unsigned>(v));
      }
    }
  }
  while (w.size() < length) w.u8(0);
  return w.take();
}

// A raw curve: 256 x 3 bytes, no header.
inline Bytes raw_dot_size_curve(const std::vector<DotAmounts>& entries) {
  ByteWriter w;
  for (const DotAmounts& e : entries) {
    for (int v : e) w.u8(static_cast<unsigned>(v));
  }
  return w.take();
}

}  // namespace standin
