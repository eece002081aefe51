// Two-bit screening kernels for 4, 6 and 7 inks: cells of two dot positions by
// two output rows; nearly uniform cells are looked up once from their mean
// colour and smoothed along the row, other cells sample by sample; dot codes
// 0..3 come from the dot-size curve's cumulative thresholds.
#include "halftone/refine/kernel_ops.h"
#include "halftone/refine/ops_2bit.h"
#include "halftone/refine/refine_tables.h"

namespace {

enum class BlockRule { kQuad, kDiagonal };

constexpr int kA0 = 0, kA1 = 1, kB0 = 2, kB1 = 3;
// Sum of the twelve colour bytes of a white cell.
constexpr int32_t kWhiteSum = 3060;
constexpr int32_t kUniformSpread = 23;

enum class CellKind { kWhite, kUniform, kVaries };

inline int32_t pixel_sum(const uint8_t* px) { return px[0] + px[1] + px[2]; }

// Classifies the cell at the row pointers: white when its twelve colour bytes
// add up to kWhiteSum, uniform when every channel passes the rule's spread
// tests, in which case mean receives its mean colour. In a one-pixel cell
// A1 = A0 and B1 = B0, so the twelve bytes are twice the six of the two
// pixels, both rules come down to |A - B| and the quad mean (2A + 2B) >> 2 is
// (A + B) >> 1.
template <bool kOnePixel, BlockRule kRule>
inline CellKind classify_cell(const LinePointers& cell, int32_t* mean) {
  const uint8_t* a0 = cell.rgb[0];
  const uint8_t* b0 = cell.rgb[1];
  if (kOnePixel) {
    if (pixel_sum(a0) + pixel_sum(b0) == kWhiteSum / 2) return CellKind::kWhite;
    for (int c = 0; c < 3; ++c) {
      if (!within(a0[c], b0[c], kUniformSpread)) return CellKind::kVaries;
    }
    for (int c = 0; c < 3; ++c) mean[c] = (a0[c] + b0[c]) >> 1;
    return CellKind::kUniform;
  }
  const uint8_t* a1 = a0 + 3;
  const uint8_t* b1 = b0 + 3;
  if (pixel_sum(a0) + pixel_sum(a1) + pixel_sum(b0) + pixel_sum(b1) == kWhiteSum)
    return CellKind::kWhite;
  for (int c = 0; c < 3; ++c) {
    if (!within(a0[c], b1[c], kUniformSpread)) return CellKind::kVaries;
    if (kRule == BlockRule::kQuad &&
        (!within(a1[c], a0[c], kUniformSpread) || !within(a1[c], b0[c], kUniformSpread)))
      return CellKind::kVaries;
  }
  for (int c = 0; c < 3; ++c) {
    mean[c] =
        kRule == BlockRule::kDiagonal ? (a0[c] + b1[c]) >> 1 : (a0[c] + a1[c] + b0[c] + b1[c]) >> 2;
  }
  return CellKind::kUniform;
}

// The next position's shift in a four-byte group: 6, 4, 2, 0, 14, 12, ...
inline int32_t next_shift(int32_t shift) { return (shift & 7) == 0 ? shift + 14 : shift - 2; }

// The codes of a cell's two positions in one row, placed at the second
// position's shift. A cell's positions always share a byte (cells start at
// even positions), so the first lies two bits above the second.
inline uint32_t code_pair(uint32_t first, uint32_t second, int32_t shift) {
  return (first << 2 | second) << shift;
}

// Screens the four samples of a cell, each with its own value, into the rows:
// A0 against entry 0 and A1 against entry 2 into row A, B0 and B1 against
// entries 1 and 3 into row B; shift is the second position's.
template <int kInks>
inline void screen_entries_cell(const uint32_t* const entries[4], const DotThresholds* dt,
                                const int16_t* m, const int32_t* offsets, int32_t shift,
                                uint32_t* acc) {
  using Layout = InkLayout<kInks>;
#pragma GCC unroll 7
  for (int k = 0; k < kInks; ++k) {
    const int16_t* mk = m + offsets[k];
    const int ch = Layout::kOrder[k];
    const int32_t a0 = 2 * entry_channel(entries[kA0], ch);
    const int32_t a1 = 2 * entry_channel(entries[kA1], ch);
    const int32_t b0 = 2 * entry_channel(entries[kB0], ch);
    const int32_t b1 = 2 * entry_channel(entries[kB1], ch);
    acc[2 * k] |= code_pair(dot_code(dt[a0], mk[0]), dot_code(dt[a1], mk[2]), shift);
    acc[2 * k + 1] |= code_pair(dot_code(dt[b0], mk[1]), dot_code(dt[b1], mk[3]), shift);
  }
}

template <int kInks>
inline void lookup_sample_entries(const SampleBlock& s, const GridWeight* grid,
                                  const KernelTables& tables, uint32_t r,
                                  const uint32_t* entries[4]) {
  for (int n = 0; n < 4; ++n) {
    const uint32_t* table = s.attr[n] == 1 ? tables.attr_one : tables.other;
    entries[n] = lookup_entry(grid, table, InkLayout<kInks>::kWords, s.r[n], s.g[n], s.b[n], r);
  }
}

// Writes bytes [0, n) of every accumulator at the byte index, row B before row A.
template <int kInks>
void write_partial_group(uint8_t* const* addr, const uint32_t* acc, uint32_t byte_index, int n) {
  for (int k = 0; k < kInks; ++k) {
    for (int i = 1; i >= 0; --i) {
      uint8_t* out = addr[2 * k + i] + byte_index;
      for (int byte = 0; byte < n; ++byte)
        out[byte] = static_cast<uint8_t>(acc[2 * k + i] >> (8 * byte));
    }
  }
}

// Writes the four bytes of every accumulator at the byte index, row B before
// row A, and clears the accumulators.
template <int kInks>
inline void write_group(uint8_t* const* addr, uint32_t* acc, uint32_t byte_index) {
  for (int k = 0; k < kInks; ++k) {
    for (int i = 1; i >= 0; --i) {
      uint8_t* out = addr[2 * k + i] + byte_index;
      const uint32_t word = acc[2 * k + i];
      out[0] = static_cast<uint8_t>(word);
      out[1] = static_cast<uint8_t>(word >> 8);
      out[2] = static_cast<uint8_t>(word >> 16);
      out[3] = static_cast<uint8_t>(word >> 24);
    }
  }
  for (int slot = 0; slot < 2 * kInks; ++slot) acc[slot] = 0;
}

template <int kInks, BlockRule kRule>
int32_t halftone_2bit(HalftoneContext* ctx, const KernelTables& tables) {
  using Layout = InkLayout<kInks>;
  MtState* mt = &ctx->mt;
  const MatrixGeometry geometry = ctx->geometry;
  RAND(mt);

  int32_t offsets[7];
  matrix_start_offsets(geometry, ctx->start, ctx->line_no, offsets);
  uint8_t* addr[kPlaneSlots];
  plane_offsets(ctx->rows_out, ctx->plane_stride, ctx->rows, kInks, addr);
  const int32_t mask = geometry.width * geometry.height - 1;
  LinePointers lines = init_line_pointers(ctx->rows_in, ctx->rows);
  const int32_t* pattern = step_pattern_row(ctx->step_mode);
  int pattern_index = 0;
  const int16_t* m = ctx->matrix;
  const DotThresholds* dt = ctx->dot_thresholds;
  const GridWeight* grid = ctx->grid;

  const uint32_t lead_r = RAND(mt) & 0xFEu;
  int32_t shift = 6;
  int32_t x = ctx->start;
  const int32_t end = ctx->start + ctx->count;
  const int32_t phase = ctx->phase;

  uint32_t acc[kPlaneSlots] = {};
  if (phase == 1 || phase == 3) {
    SampleBlock s;
    fill_block_one(s, lines);
    advance_line_pointers(lines, 1);
    const HalftoneOps2bit ops = select_ops_2bit(kInks, ctx->ratio);
    int32_t values[kSampleValues];
    DotThresholds thresholds[kSampleValues];
    ops.lookup_samples(&s, grid, tables, values, lead_r);
    ops.fetch_sample_thresholds(values, thresholds, dt);
    advance_matrix_offsets(offsets, mask);
    const int32_t shifts[2] = {phase == 1 ? 6 : 2, phase == 1 ? 4 : 0};
    ops.screen_sample_cell(thresholds, offsets, m, acc, shifts);
    shift = phase == 1 ? 2 : 14;
    x += 1;
  } else if (phase == 2) {
    shift = 2;
  }
  if (phase > 0) merge_lead_byte_2bit(acc, addr, phase, dot_shift_table, ctx->rows, kInks);

  uint32_t byte_index = 0;
  bool need_word = true;
  uint32_t r = 0;
  int32_t rounding = 0;
  bool restart = true;
  bool one_pixel = ctx->step_mode != 0;
  int32_t prev_r = 0, prev_g = 0, prev_b = 0;
  int32_t prev_v[kInks] = {};
  MtCursor random(mt);

  while (x < end) {
    if (x == end - 1) one_pixel = true;
    const LinePointers cell = lines;
    if (one_pixel) {
      if (pattern[pattern_index] != 0) advance_line_pointers(lines, 1);
      if (pattern[++pattern_index] < 0) pattern_index = 0;
    } else {
      advance_line_pointers(lines, 2);
    }
    advance_plane_offsets<kInks>(offsets, mask);
    // The second position's shift; the first lies two bits above it.
    const int32_t shift1 = shift - 2;

    if (need_word) {
      const uint32_t w = random.Next();
      r = w & 0xFEu;
      rounding = static_cast<int32_t>(w);
      need_word = false;
    } else {
      r = 254 - r;
      rounding >>= 2;
      need_word = true;
    }
    const int32_t rounding_bit = rounding & 1;

    int32_t mean[3];
    const CellKind kind = one_pixel ? classify_cell<true, kRule>(cell, mean)
                                    : classify_cell<false, kRule>(cell, mean);
    if (kind == CellKind::kWhite) {
      restart = true;
    } else if (kind == CellKind::kUniform) {
      const uint8_t* a0 = cell.rgb[0];
      const bool smooth = !restart && within(a0[0], prev_r, 8) && within(a0[1], prev_g, 8) &&
                          within(a0[2], prev_b, 20);
      prev_r = a0[0];
      prev_g = a0[1];
      prev_b = a0[2];
      restart = false;
      const uint32_t* table = cell.attr[0][0] == 1 ? tables.attr_one : tables.other;
      const uint32_t* entry =
          lookup_entry(grid, table, Layout::kWords, mean[0], mean[1], mean[2], r);
#pragma GCC unroll 7
      for (int k = 0; k < kInks; ++k) {
        const int32_t c = entry_channel(entry, Layout::kOrder[k]);
        int32_t index;
        if (k == kUnsmoothedPlane) {
          index = 2 * c;
        } else {
          const int32_t v = smooth ? (4 * c + prev_v[k] + rounding_bit) >> 1 : 4 * c;
          prev_v[k] = v;
          index = v >> 1;
        }
        if (index == 0) continue;
        const DotThresholds& t = dt[index];
        const int16_t* mk = m + offsets[k];
        acc[2 * k] |= code_pair(dot_code(t, mk[0]), dot_code(t, mk[2]), shift1);
        acc[2 * k + 1] |= code_pair(dot_code(t, mk[1]), dot_code(t, mk[3]), shift1);
      }
    } else {
      restart = true;
      SampleBlock s;
      if (one_pixel) {
        fill_block_one(s, cell);
      } else {
        fill_block_two(s, cell);
      }
      const uint32_t* entries[4];
      lookup_sample_entries<kInks>(s, grid, tables, r, entries);
      screen_entries_cell<kInks>(entries, dt, m, offsets, shift1, acc);
    }

    shift = next_shift(shift1);
    if (shift > 31) {
      write_group<kInks>(addr, acc, byte_index);
      byte_index += 4;
      shift = 6;
    }
    x += 2;
  }
  random.Store();

  const int32_t rem = (phase + ctx->count) % 16;
  const int n = (rem + 3) >> 2;
  if (n > 0 && shift != 6) write_partial_group<kInks>(addr, acc, byte_index, n);
  return 0;
}

}  // namespace

int32_t halftone_2bit_4ink_quad(HalftoneContext* ctx, const KernelTables& tables) {
  return halftone_2bit<4, BlockRule::kQuad>(ctx, tables);
}
int32_t halftone_2bit_6ink_quad(HalftoneContext* ctx, const KernelTables& tables) {
  return halftone_2bit<6, BlockRule::kQuad>(ctx, tables);
}
int32_t halftone_2bit_7ink_quad(HalftoneContext* ctx, const KernelTables& tables) {
  return halftone_2bit<7, BlockRule::kQuad>(ctx, tables);
}
int32_t halftone_2bit_4ink_diag(HalftoneContext* ctx, const KernelTables& tables) {
  return halftone_2bit<4, BlockRule::kDiagonal>(ctx, tables);
}
int32_t halftone_2bit_6ink_diag(HalftoneContext* ctx, const KernelTables& tables) {
  return halftone_2bit<6, BlockRule::kDiagonal>(ctx, tables);
}
int32_t halftone_2bit_7ink_diag(HalftoneContext* ctx, const KernelTables& tables) {
  return halftone_2bit<7, BlockRule::kDiagonal>(ctx, tables);
}
