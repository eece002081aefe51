// The two-bit screening's cell operations and their record.
#include "halftone/refine/ops_2bit.h"

namespace {

// Screens cells of four samples, two columns by two rows, into two-bit dot codes. The operations
// serve two routes: a varying block has every sample looked up and given its own threshold triple,
// while a uniform block is reduced to a mean colour whose table entry is unpacked, can be
// smoothed, and is screened with one triple per ink. Both routes OR their codes into accumulators
// indexed as ink times 2 plus row, which the caller must clear beforehand. Sample values are twice
// the channel byte and uniform values four times, so the uniform route halves its values before
// indexing the same kind of table.
constexpr int kA0 = 0, kA1 = 1, kB0 = 2, kB1 = 3;
// Applies to the raw source channels before any look-up, so it limits differences of colour, not
// of ink.
constexpr int32_t kUniformSpread = 23;

template <int kInks>
void lookup_samples(const SampleBlock* block, const GridWeight* grid, const KernelTables& tables,
                    int32_t* values, uint32_t r) {
  using Layout = InkLayout<kInks>;
  for (int n = 0; n < 4; ++n) {
    // The choice is made per sample, so a cell on the border of two attribute areas can draw on
    // both tables.
    const uint32_t* table = block->attr[n] == 1 ? tables.attr_one : tables.other;
    const uint32_t* entry =
        lookup_entry(grid, table, Layout::kWords, block->r[n], block->g[n], block->b[n], r);
    // Sample B0 of plane 2 lands at 4 * 2 + 2 = 10. The threshold fetch keeps this layout, and the
    // screening relies on it when it steps by 4 * k.
    for (int k = 0; k < kInks; ++k) values[4 * k + n] = 2 * entry_channel(entry, Layout::kOrder[k]);
  }
}

template <int kInks>
void fetch_sample_thresholds(const int32_t* values, DotThresholds* out,
                             const DotThresholds* table) {
  // Values reach 510, so the table needs at least 511 triples. Zero is not skipped here as it is
  // for uniform cells: table[0] decides what an empty ink prints.
  for (int i = 0; i < 4 * kInks; ++i) out[i] = table[values[i]];
}

template <int kInks>
void screen_sample_cell(const DotThresholds* thresholds, const int32_t* offsets,
                        const int16_t* matrix, uint32_t* lead, const int32_t* shifts) {
  for (int k = 0; k < kInks; ++k)
    screen_ink_samples(thresholds + 4 * k, matrix + offsets[k], &lead[2 * k], &lead[2 * k + 1],
                       shifts);
}

template <int kInks>
void screen_uniform_cell(const int32_t* values, const DotThresholds* table, const int32_t* offsets,
                         const int16_t* matrix, uint32_t* lead, const int32_t* shifts) {
  for (int k = 0; k < kInks; ++k) {
    // Brings the value to the scale of the sample route: a channel byte of 100 arrives as 400 and
    // gives index 200, just as 2 x 100 does there.
    const int32_t index = values[k] >> 1;
    // Values 0 and 1 both end here, so a remainder of 1 left by smoothing prints nothing.
    if (index == 0) continue;
    screen_ink_uniform(table[index], matrix + offsets[k], &lead[2 * k], &lead[2 * k + 1], shifts);
  }
}

template <int kInks>
void unpack_entry_x4(const uint32_t* entry, int32_t* values) {
  // The factor 4 leaves one bit below the threshold index, which keeps some precision through the
  // halving in smooth_inks.
  for (int k = 0; k < kInks; ++k) values[k] = 4 * entry_channel(entry, InkLayout<kInks>::kOrder[k]);
}

template <int kInks>
void smooth_inks(int32_t* values, const int32_t* previous, int32_t rounding_bit) {
  for (int k = 0; k < kInks; ++k) {
    // Values 401 and 200 give 300 with rounding bit 0 and 301 with 1. Unlike the one-bit smoothing
    // this leaves previous alone, so the caller has to carry the result to the next cell.
    if (k != kUnsmoothedPlane) values[k] = (values[k] + previous[k] + rounding_bit) >> 1;
  }
}

}  // namespace

// Needed when a line starts inside a byte: the pixels before the start must survive the store of
// the whole lead byte. It reads the destination, so it has to run before that byte is written.
void merge_lead_byte_2bit(uint32_t* lead, uint8_t* const* addresses, int32_t phase,
                          const int32_t* shift_table, int32_t rows, int32_t ink_count) {
  if (ink_count != 4 && ink_count != 6 && ink_count != 7) return;
  uint32_t keep = 0;
  // Each position takes two bits; shifts of 6 and 4 with phase 2 would give the mask 0xF0. Phase 0
  // leaves the mask empty and the lead bytes unchanged.
  for (int i = 0; i < phase; ++i) keep |= 3u << shift_table[i];
  for (int k = 0; k < ink_count; ++k) {
    for (int i = 0; i < rows; ++i) {
      const int slot = 2 * k + i;
      // Codes already accumulated at the kept positions are discarded in favour of the
      // destination's.
      lead[slot] = (lead[slot] & ~keep) | (*addresses[slot] & keep);
    }
  }
}

void fill_block(SampleBlock& block, const LinePointers& lines, int32_t how) {
  // The block keeps its earlier contents, so it must have been filled before.
  if (how == -1) return;
  if (how == 0) {
    // This form reads six colour bytes and two attributes from each row, so both pixels must
    // exist; the other form reads just one pixel.
    fill_block_two(block, lines);
  } else {
    fill_block_one(block, lines);
  }
}

// The maximum of 3060 is reached only when all twelve samples are 255, so a test for equality with
// it identifies pure white.
int32_t block_sum(const SampleBlock& block) {
  int32_t sum = 0;
  for (int n = 0; n < 4; ++n) sum += block.r[n] + block.g[n] + block.b[n];
  return sum;
}

// One channel is enough to break, and the other three samples play no part. From 100, 100, 100 to
// an A0 of 105, 100, 125 the blue step of 25 exceeds its limit of 20.
bool smoothing_breaks(const SampleBlock& block, const int32_t* previous_rgb) {
  return !within(block.r[kA0], previous_rgb[0], 8) || !within(block.g[kA0], previous_rgb[1], 8) ||
         !within(block.b[kA0], previous_rgb[2], 20);
}

void block_mean_quad(const SampleBlock& block, int32_t* mean) {
  // The shift drops the fraction: 10, 11, 11, 11 sum to 43 and give 10.
  mean[0] = (block.r[kA0] + block.r[kA1] + block.r[kB0] + block.r[kB1]) >> 2;
  mean[1] = (block.g[kA0] + block.g[kA1] + block.g[kB0] + block.g[kB1]) >> 2;
  mean[2] = (block.b[kA0] + block.b[kA1] + block.b[kB0] + block.b[kB1]) >> 2;
}

// Where each row repeats one pixel, as fill_block_one leaves it, this equals the four-sample mean:
// rows of 10 and 21 give 31 >> 1 = 15, and 62 >> 2 = 15 as well.
void block_mean_diag(const SampleBlock& block, int32_t* mean) {
  mean[0] = (block.r[kA0] + block.r[kB1]) >> 1;
  mean[1] = (block.g[kA0] + block.g[kB1]) >> 1;
  mean[2] = (block.b[kA0] + block.b[kB1]) >> 1;
}

int32_t block_varies_diag(const SampleBlock& block) {
  const int32_t* channels[3] = {block.r, block.g, block.b};
  for (const int32_t* c : channels) {
    // One channel out of tolerance settles the answer. Attributes are not compared.
    if (!within(c[kA0], c[kB1], kUniformSpread)) return 1;
  }
  return 0;
}

int32_t block_varies_quad(const SampleBlock& block) {
  const int32_t* channels[3] = {block.r, block.g, block.b};
  for (const int32_t* c : channels) {
    // Three pairs are tested, not all six, so samples linked through A1 can lie further apart than
    // the tolerance: A0 = 100, A1 = 80, B0 = 60, B1 = 100 still counts as uniform.
    if (!within(c[kA0], c[kB1], kUniformSpread) || !within(c[kA1], c[kA0], kUniformSpread) ||
        !within(c[kA1], c[kB0], kUniformSpread))
      return 1;
  }
  return 0;
}

// Samples run along the rows but matrix entries run down the columns, which is why A1 meets m[2]
// and B0 meets m[1].
void screen_ink_samples(const DotThresholds* four, const int16_t* m, uint32_t* row_a,
                        uint32_t* row_b, const int32_t* shifts) {
  *row_a |= dot_code(four[kA0], m[0]) << shifts[0] | dot_code(four[kA1], m[2]) << shifts[1];
  *row_b |= dot_code(four[kB0], m[1]) << shifts[0] | dot_code(four[kB1], m[3]) << shifts[1];
}

// Only the matrix varies the dots here. With t0, t1, t2 at 90, 60, 30, entries 20, 50, 80, 95 give
// codes 3, 2, 1, 0, so row A receives 3 and 1 and row B receives 2 and 0.
void screen_ink_uniform(const DotThresholds& t, const int16_t* m, uint32_t* row_a, uint32_t* row_b,
                        const int32_t* shifts) {
  *row_a |= dot_code(t, m[0]) << shifts[0] | dot_code(t, m[2]) << shifts[1];
  *row_b |= dot_code(t, m[1]) << shifts[0] | dot_code(t, m[3]) << shifts[1];
}

void lookup_samples_4ink(const SampleBlock* block, const GridWeight* grid,
                         const KernelTables& tables, int32_t* values, uint32_t r) {
  lookup_samples<4>(block, grid, tables, values, r);
}
void fetch_sample_thresholds_4ink(const int32_t* values, DotThresholds* out,
                                  const DotThresholds* table) {
  fetch_sample_thresholds<4>(values, out, table);
}
void screen_sample_cell_4ink(const DotThresholds* thresholds, const int32_t* offsets,
                             const int16_t* matrix, uint32_t* lead, const int32_t* shifts) {
  screen_sample_cell<4>(thresholds, offsets, matrix, lead, shifts);
}
void screen_uniform_cell_4ink(const int32_t* values, const DotThresholds* table,
                              const int32_t* offsets, const int16_t* matrix, uint32_t* lead,
                              const int32_t* shifts) {
  screen_uniform_cell<4>(values, table, offsets, matrix, lead, shifts);
}
void unpack_entry_x4_4ink(const uint32_t* entry, int32_t* values) {
  unpack_entry_x4<4>(entry, values);
}
void smooth_inks_4ink(int32_t* values, const int32_t* previous, int32_t rounding_bit) {
  smooth_inks<4>(values, previous, rounding_bit);
}

void lookup_samples_6ink(const SampleBlock* block, const GridWeight* grid,
                         const KernelTables& tables, int32_t* values, uint32_t r) {
  lookup_samples<6>(block, grid, tables, values, r);
}
void fetch_sample_thresholds_6ink(const int32_t* values, DotThresholds* out,
                                  const DotThresholds* table) {
  fetch_sample_thresholds<6>(values, out, table);
}
void screen_sample_cell_6ink(const DotThresholds* thresholds, const int32_t* offsets,
                             const int16_t* matrix, uint32_t* lead, const int32_t* shifts) {
  screen_sample_cell<6>(thresholds, offsets, matrix, lead, shifts);
}
void screen_uniform_cell_6ink(const int32_t* values, const DotThresholds* table,
                              const int32_t* offsets, const int16_t* matrix, uint32_t* lead,
                              const int32_t* shifts) {
  screen_uniform_cell<6>(values, table, offsets, matrix, lead, shifts);
}
void unpack_entry_x4_6ink(const uint32_t* entry, int32_t* values) {
  unpack_entry_x4<6>(entry, values);
}
void smooth_inks_6ink(int32_t* values, const int32_t* previous, int32_t rounding_bit) {
  smooth_inks<6>(values, previous, rounding_bit);
}

// Seven inks fill all 28 places of kSampleValues; the versions for four and six write 16 and 24
// and leave the rest untouched.
void lookup_samples_7ink(const SampleBlock* block, const GridWeight* grid,
                         const KernelTables& tables, int32_t* values, uint32_t r) {
  lookup_samples<7>(block, grid, tables, values, r);
}
void fetch_sample_thresholds_7ink(const int32_t* values, DotThresholds* out,
                                  const DotThresholds* table) {
  fetch_sample_thresholds<7>(values, out, table);
}
void screen_sample_cell_7ink(const DotThresholds* thresholds, const int32_t* offsets,
                             const int16_t* matrix, uint32_t* lead, const int32_t* shifts) {
  screen_sample_cell<7>(thresholds, offsets, matrix, lead, shifts);
}
void screen_uniform_cell_7ink(const int32_t* values, const DotThresholds* table,
                              const int32_t* offsets, const int16_t* matrix, uint32_t* lead,
                              const int32_t* shifts) {
  screen_uniform_cell<7>(values, table, offsets, matrix, lead, shifts);
}
void unpack_entry_x4_7ink(const uint32_t* entry, int32_t* values) {
  unpack_entry_x4<7>(entry, values);
}
void smooth_inks_7ink(int32_t* values, const int32_t* previous, int32_t rounding_bit) {
  smooth_inks<7>(values, previous, rounding_bit);
}

HalftoneOps2bit select_ops_2bit(int32_t ink_count, int32_t ratio) {
  // All slots start null, and the two choices below are independent, so a record can come back
  // half filled; a caller must check both the ratio and the ink count before using it.
  HalftoneOps2bit ops = {};
  if (ratio == 0) {
    ops.block_mean = block_mean_quad;
    ops.block_varies = block_varies_quad;
  } else if (ratio == 2 || ratio == 3) {
    ops.block_mean = block_mean_diag;
    ops.block_varies = block_varies_diag;
  }
  switch (ink_count) {
    case 4:
      ops.screen_sample_cell = screen_sample_cell_4ink;
      ops.screen_uniform_cell = screen_uniform_cell_4ink;
      ops.lookup_samples = lookup_samples_4ink;
      ops.unpack_entry_x4 = unpack_entry_x4_4ink;
      ops.smooth_inks = smooth_inks_4ink;
      ops.fetch_sample_thresholds = fetch_sample_thresholds_4ink;
      // Scattering moves whole bytes whatever the dot depth, so the one-bit function serves here
      // too. It takes uint8_t values, so the 32-bit accumulators must be narrowed first.
      ops.scatter = scatter_4ink;
      break;
    case 6:
      ops.screen_sample_cell = screen_sample_cell_6ink;
      ops.screen_uniform_cell = screen_uniform_cell_6ink;
      ops.lookup_samples = lookup_samples_6ink;
      ops.unpack_entry_x4 = unpack_entry_x4_6ink;
      ops.smooth_inks = smooth_inks_6ink;
      ops.fetch_sample_thresholds = fetch_sample_thresholds_6ink;
      ops.scatter = scatter_6ink;
      break;
    case 7:
      ops.screen_sample_cell = screen_sample_cell_7ink;
      ops.screen_uniform_cell = screen_uniform_cell_7ink;
      ops.lookup_samples = lookup_samples_7ink;
      ops.unpack_entry_x4 = unpack_entry_x4_7ink;
      ops.smooth_inks = smooth_inks_7ink;
      ops.fetch_sample_thresholds = fetch_sample_thresholds_7ink;
      ops.scatter = scatter_7ink;
      break;
    default:
      break;
  }
  return ops;
}
