// Operations shared by the Refine engine's screening kernels: row pointers,
// plane addresses, the walk through the dither matrix, and the ink table
// lookup with random rounding to the grid points.
#pragma once

#include <cstdint>

#include "halftone/refine/halftone_context.h"

// Ink tables of one line call: the one for attribute 1 and the one for any
// other attribute; and the engine's dot limits for the one-bit vector
// kernels (NULL: they screen as the plain kernels do).
struct KernelTables {
  const uint32_t* attr_one;
  const uint32_t* other;
  const int16_t* dot_limits = nullptr;
};

// RGB rows A and B, attribute rows A and B.
struct LinePointers {
  const uint8_t* rgb[2];
  const uint8_t* attr[2];
};

// Output addresses of every ink plane, index 2k + i for ink k and row i.
constexpr int kPlaneSlots = 14;

// Each cell takes four matrix entries (two dot columns of a row pair).
constexpr int32_t kCellEntries = 4;

LinePointers init_line_pointers(const uint8_t* const* arranged, int32_t rows);
void plane_offsets(uint8_t* const* rows_out, uint32_t plane_stride, int32_t rows, int32_t ink_count,
                   uint8_t** out);
// Index of the even-row entry of cell (x, y) in a row-pair matrix of w x h
// (powers of two), shifted by (dx, dy). A step of one matrix width to the
// right continues two rows lower, as the row pairs lie in memory.
int32_t matrix_cell_index(int64_t x, int64_t y, int32_t w, int32_t h, int32_t dx, int32_t dy);
// The seven per-ink offsets, one cell before the first cell of the call.
void matrix_start_offsets(const MatrixGeometry& g, int32_t start, int32_t line_no,
                          int32_t* offsets);

inline void advance_matrix_offsets(int32_t* offsets, int32_t mask) {
  for (int k = 0; k < 7; ++k) offsets[k] = (offsets[k] + kCellEntries) & mask;
}

// The same for the first n offsets only: the kernels' planes.
template <int kCount>
inline void advance_plane_offsets(int32_t* offsets, int32_t mask) {
#pragma GCC unroll 7
  for (int k = 0; k < kCount; ++k) offsets[k] = (offsets[k] + kCellEntries) & mask;
}

inline void advance_line_pointers(LinePointers& lines, int32_t n) {
  lines.rgb[0] += 3 * n;
  lines.rgb[1] += 3 * n;
  lines.attr[0] += n;
  lines.attr[1] += n;
}

// Grid index of a channel value, rounded up to the next grid point when the
// random threshold reaches the value's weight.
inline int32_t grid_round(const GridWeight* grid, int32_t value, uint32_t threshold) {
  const GridWeight& g = grid[value];
  return g.index + (static_cast<int32_t>(threshold) >= g.weight ? 1 : 0);
}

// Entry of a colour (R, G, B) in an ink table with words_per_entry words.
inline const uint32_t* lookup_entry(const GridWeight* grid, const uint32_t* table,
                                    int words_per_entry, int32_t r, int32_t g, int32_t b,
                                    uint32_t threshold) {
  const int32_t i = grid_round(grid, r, threshold);
  const int32_t j = grid_round(grid, g, threshold);
  const int32_t k = grid_round(grid, b, threshold);
  return table + ((i * kLutPoints + j) * kLutPoints + k) * words_per_entry;
}

// Word and bit position of channel byte c of an unpacked entry: channels 0..3
// in the first word, most significant first; channel 5 the top byte of the
// second word, then 4, 6, 7.
constexpr int channel_word(int channel) { return channel < 4 ? 0 : 1; }
constexpr int channel_shift(int channel) {
  return channel < 4    ? 24 - 8 * channel
         : channel == 5 ? 24
         : channel == 4 ? 16
         : channel == 6 ? 8
                        : 0;
}

// Channel byte c of an unpacked entry.
inline int32_t entry_channel(const uint32_t* entry, int channel) {
  return static_cast<int32_t>((entry[channel_word(channel)] >> channel_shift(channel)) & 0xFF);
}

// Which table channel feeds each ink plane, and the entry width, per ink count.
template <int kInks>
struct InkLayout;
template <>
struct InkLayout<4> {
  static constexpr int kWords = 1;
  static constexpr int kOrder[4] = {0, 1, 2, 3};
};
template <>
struct InkLayout<6> {
  static constexpr int kWords = 2;
  static constexpr int kOrder[6] = {0, 2, 4, 5, 1, 3};
};
template <>
struct InkLayout<7> {
  static constexpr int kWords = 2;
  static constexpr int kOrder[7] = {0, 2, 4, 5, 1, 3, 6};
};

// The plane that is never smoothed (channel 2 for 4 inks, channel 4 for 6 and 7).
constexpr int kUnsmoothedPlane = 2;

// |a - b| <= limit, for values far from the int32 limits (channel bytes and
// the like): one subtraction and one unsigned comparison.
inline bool within(int32_t a, int32_t b, int32_t limit) {
  return static_cast<uint32_t>(a - b + limit) <= static_cast<uint32_t>(2 * limit);
}

// The kernels; they rely on the checks of the line dispatch.
int32_t halftone_1bit_4ink(HalftoneContext* ctx, const KernelTables& tables);
int32_t halftone_1bit_6ink(HalftoneContext* ctx, const KernelTables& tables);
int32_t halftone_1bit_7ink(HalftoneContext* ctx, const KernelTables& tables);
int32_t halftone_2bit_4ink_quad(HalftoneContext* ctx, const KernelTables& tables);
int32_t halftone_2bit_6ink_quad(HalftoneContext* ctx, const KernelTables& tables);
int32_t halftone_2bit_7ink_quad(HalftoneContext* ctx, const KernelTables& tables);
int32_t halftone_2bit_4ink_diag(HalftoneContext* ctx, const KernelTables& tables);
int32_t halftone_2bit_6ink_diag(HalftoneContext* ctx, const KernelTables& tables);
int32_t halftone_2bit_7ink_diag(HalftoneContext* ctx, const KernelTables& tables);
