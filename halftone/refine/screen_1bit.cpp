// One-bit screening kernels for 4, 6 and 7 inks: cells of two dot columns by
// two output rows, one source pixel per cell, random rounding to the grid,
// smoothing along the row and the tiled dither matrix.
#include <cstring>

#include "halftone/refine/kernel_ops.h"
#include "halftone/refine/ops_1bit.h"
#include "halftone/refine/refine_tables.h"

namespace {

constexpr uint32_t kLeftMask = 0x80000000u;
constexpr uint32_t kRightMask = 0x40000000u;

// Keeps the destination's dots 0..phase-1 of the first byte of each plane row.
void merge_lead_byte_1bit(uint8_t* bytes, uint8_t* const* addresses, int32_t phase, int32_t rows,
                          int32_t ink_count) {
  uint32_t keep = 0;
  for (int i = 0; i < phase; ++i) keep |= static_cast<uint32_t>(dot_bit_table[i]);
  for (int k = 0; k < ink_count; ++k) {
    for (int i = 0; i < rows; ++i) {
      const int slot = 2 * k + i;
      bytes[slot] = static_cast<uint8_t>((bytes[slot] & ~keep) | (*addresses[slot] & keep));
    }
  }
}

// Mask when the threshold lies above the matrix entry, else 0, from the sign
// of the difference: the dither comparisons are random, so the main loop sets
// its bits without branches. Entries are 16-bit and thresholds come from
// 16-bit curve values scaled by at most 16, so the difference never
// overflows.
inline uint32_t bits_below(int32_t entry, int32_t threshold, uint32_t mask) {
  return mask & static_cast<uint32_t>((entry - threshold) >> 31);
}

template <int kInks>
int32_t halftone_1bit(HalftoneContext* ctx, const KernelTables& tables) {
  using Layout = InkLayout<kInks>;
  MtState* mt = &ctx->mt;
  RAND(mt);

  int32_t offsets[7];
  matrix_start_offsets(ctx->geometry, ctx->start, ctx->line_no, offsets);
  uint8_t* addr[kPlaneSlots];
  plane_offsets(ctx->rows_out, ctx->plane_stride, ctx->rows, kInks, addr);
  const int32_t mask = ctx->geometry.width * ctx->geometry.height - 1;
  const int16_t* m = ctx->matrix;
  const int32_t* thresholds = ctx->binary_thresholds.value;
  const GridWeight* grid = ctx->grid;

  const uint32_t r0 = RAND(mt);
  const int32_t* pattern = step_pattern_row(ctx->step_mode);
  int pattern_index = 0;
  LinePointers lines = init_line_pointers(ctx->rows_in, ctx->rows);

  const int32_t phase = ctx->phase;
  uint8_t lead[kPlaneSlots] = {};
  uint32_t left = kLeftMask >> phase;
  int32_t x = ctx->start;
  if (phase & 1) {
    // Leading cell over dots phase - 1 and phase, from the first pixel,
    // through the ink count's cell operations.
    const HalftoneOps1bit ops = select_ops_1bit(kInks);
    const CellPixel pixel = {lines.rgb[0], lines.attr[0][0]};
    advance_line_pointers(lines, 1);
    advance_matrix_offsets(offsets, mask);
    int32_t values[kInks];
    ops.lookup_cell(pixel, grid, tables, r0 & 0xFEu, values);
    ops.screen_cell(values, thresholds, offsets, m, lead, dot_bit_table, phase - 1);
    left = kLeftMask >> (phase + 1);
    x += 1;
  }
  if (phase > 0) merge_lead_byte_1bit(lead, addr, phase, ctx->rows, kInks);
  uint32_t right = left >> 1;
  uint32_t words[kPlaneSlots];
  for (int s = 0; s < kPlaneSlots; ++s) words[s] = static_cast<uint32_t>(lead[s]) << 24;

  const int32_t end = ctx->start + ctx->count;
  uint32_t out_offset = 0;
  uint32_t t = 0;
  int32_t noise_word = 0;
  bool pair_start = true;
  // The previous cell starts out of reach of the smoothing test.
  int32_t prev_r = -9, prev_g = -9, prev_b = -21;
  int32_t prev_s[kInks] = {};
  MtCursor random(mt);

  while (x < end) {
    const uint8_t* px = lines.rgb[0];
    const int32_t red = px[0], green = px[1], blue = px[2];
    const uint32_t* table = lines.attr[0][0] == 1 ? tables.attr_one : tables.other;
    advance_line_pointers(lines, pattern[pattern_index]);
    if (pattern[++pattern_index] < 0) pattern_index = 0;
    advance_plane_offsets<kInks>(offsets, mask);

    if (pair_start) {
      const uint32_t r = random.Next();
      t = r & 0xFEu;
      noise_word = static_cast<int32_t>(r);
    } else {
      t = 254 - t;
      noise_word >>= 2;
    }
    pair_start = !pair_start;
    const int32_t noise = noise_word & 3;

    // The previous pixel is taken from every cell, smoothed or not.
    const bool smoothed =
        within(red, prev_r, 8) && within(green, prev_g, 8) && within(blue, prev_b, 20);
    prev_r = red;
    prev_g = green;
    prev_b = blue;

    const uint32_t* entry = lookup_entry(grid, table, Layout::kWords, red, green, blue, t);
#pragma GCC unroll 7
    for (int k = 0; k < kInks; ++k) {
      const int32_t v = 2 * entry_channel(entry, Layout::kOrder[k]);
      const int32_t s = smoothed && k != kUnsmoothedPlane ? (3 * prev_s[k] + v + noise) >> 2 : v;
      prev_s[k] = s;
      if (s == 0) continue;
      const int32_t threshold = thresholds[s];
      const int16_t* mk = m + offsets[k];
      words[2 * k] |= bits_below(mk[0], threshold, left) | bits_below(mk[2], threshold, right);
      words[2 * k + 1] |= bits_below(mk[1], threshold, left) | bits_below(mk[3], threshold, right);
    }

    left >>= 2;
    right >>= 2;
    if (right == 0) {
      for (int k = 0; k < kInks; ++k) {
        for (int i = 1; i >= 0; --i) {
          uint8_t* out = addr[2 * k + i] + out_offset;
          const uint32_t w = words[2 * k + i];
          out[0] = static_cast<uint8_t>(w >> 24);
          out[1] = static_cast<uint8_t>(w >> 16);
          out[2] = static_cast<uint8_t>(w >> 8);
          out[3] = static_cast<uint8_t>(w);
        }
      }
      std::memset(words, 0, sizeof words);
      left = kLeftMask;
      right = kRightMask;
      out_offset += 4;
    }
    x += 2;
  }
  random.Store();

  // The bytes of the call not yet written; none when the last cell has just
  // completed a word (a fixed tail count would write four bytes past the call).
  const uint32_t call_bytes = (static_cast<uint32_t>(phase + ctx->count) + 7) / 8;
  const uint32_t tail = call_bytes > out_offset ? call_bytes - out_offset : 0;
  for (uint32_t byte = 0; byte < tail && byte < 4; ++byte) {
    const int shift = 24 - 8 * static_cast<int>(byte);
    for (int k = 0; k < kInks; ++k) {
      addr[2 * k + 1][out_offset + byte] = static_cast<uint8_t>(words[2 * k + 1] >> shift);
      addr[2 * k][out_offset + byte] = static_cast<uint8_t>(words[2 * k] >> shift);
    }
  }
  return 0;
}

}  // namespace

int32_t halftone_1bit_4ink(HalftoneContext* ctx, const KernelTables& tables) {
  return halftone_1bit<4>(ctx, tables);
}

int32_t halftone_1bit_6ink(HalftoneContext* ctx, const KernelTables& tables) {
  return halftone_1bit<6>(ctx, tables);
}

int32_t halftone_1bit_7ink(HalftoneContext* ctx, const KernelTables& tables) {
  return halftone_1bit<7>(ctx, tables);
}
