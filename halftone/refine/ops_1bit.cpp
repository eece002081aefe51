// The one-bit screening's per-ink-count cell operations.
#include "halftone/refine/ops_1bit.h"

namespace {

// Turns source pixels into one-bit ink dots, one cell of two columns by two rows at a time. A
// pixel is looked up as one value per ink, which can be smoothed against the previous cell; each
// value then selects a threshold that is compared with the ink's matrix entries, and the resulting
// dots collect in bytes that are scattered to the plane rows. Those bytes are indexed as ink times
// 2 plus row throughout. The logic sits in templates over the ink count, so a change there reaches
// the wrappers for all three counts.
template <int kInks>
void lookup_cell(const CellPixel& pixel, const GridWeight* grid, const KernelTables& tables,
                 uint32_t threshold, int32_t* values) {
  using Layout = InkLayout<kInks>;
  const uint32_t* table = pixel.attribute == 1 ? tables.attr_one : tables.other;
  const uint32_t* entry = lookup_entry(grid, table, Layout::kWords, pixel.rgb[0], pixel.rgb[1],
                                       pixel.rgb[2], threshold);
  // A channel byte of 200 becomes threshold index 400. Looked-up values are therefore even, while
  // smoothing can also land on the odd indices between them.
  for (int k = 0; k < kInks; ++k) values[k] = 2 * entry_channel(entry, Layout::kOrder[k]);
}

// Dots are only ORed in, so the caller must clear bytes before it starts a new output byte. Both
// dot and dot + 1 must be valid positions in bit_table.
template <int kInks>
void screen_cell(const int32_t* values, const int32_t* thresholds, const int32_t* offsets,
                 const int16_t* matrix, uint8_t* bytes, const int32_t* bit_table, int32_t dot) {
  const uint8_t left = static_cast<uint8_t>(bit_table[dot]);
  const uint8_t right = static_cast<uint8_t>(bit_table[dot + 1]);
  for (int k = 0; k < kInks; ++k) {
    // An ink value of 0 leaves the plane blank whatever thresholds[0] holds.
    if (values[k] == 0) continue;
    screen_ink_pair(thresholds[values[k]], matrix + offsets[k], left, right, &bytes[2 * k],
                    &bytes[2 * k + 1]);
  }
}

template <int kInks>
void smooth_cell(int32_t* values, int32_t* previous, int32_t noise) {
  for (int k = 0; k < kInks; ++k) {
    // With previous 200, value 100 and noise 2 the result is (600 + 100 + 2) >> 2 = 175.
    if (k != kUnsmoothedPlane) values[k] = (3 * previous[k] + values[k] + noise) >> 2;
    // The smoothed result is stored, not the input, so each cell's influence fades gradually over
    // the cells that follow.
    previous[k] = values[k];
  }
}

template <int kInks>
void scatter(uint8_t* const* addresses, const uint8_t* bytes, uint32_t base, int32_t rows) {
  // The limit of 2 matches the two bytes held per ink. With rows at 1 the odd address slots are
  // never read, so they need not be valid.
  for (int i = 0; i < rows && i < 2; ++i)
    for (int k = 0; k < kInks; ++k) addresses[2 * k + i][base] = bytes[2 * k + i];
}

}  // namespace

void screen_ink_pair(int32_t threshold, const int16_t* m, uint8_t left, uint8_t right, uint8_t* a,
                     uint8_t* b) {
  // The matrix runs down the columns, so m[0] and m[1] belong to the left one. An equal entry
  // gives no dot: threshold 50 against 10, 60, 40, 50 sets both dots in row A and none in row B.
  if (threshold > m[0]) *a |= left;
  if (threshold > m[2]) *a |= right;
  if (threshold > m[1]) *b |= left;
  if (threshold > m[3]) *b |= right;
}

void lookup_cell_4ink(const CellPixel& pixel, const GridWeight* grid, const KernelTables& tables,
                      uint32_t threshold, int32_t* values) {
  lookup_cell<4>(pixel, grid, tables, threshold, values);
}

void lookup_cell_6ink(const CellPixel& pixel, const GridWeight* grid, const KernelTables& tables,
                      uint32_t threshold, int32_t* values) {
  lookup_cell<6>(pixel, grid, tables, threshold, values);
}

void lookup_cell_7ink(const CellPixel& pixel, const GridWeight* grid, const KernelTables& tables,
                      uint32_t threshold, int32_t* values) {
  lookup_cell<7>(pixel, grid, tables, threshold, values);
}

void screen_cell_4ink(const int32_t* values, const int32_t* thresholds, const int32_t* offsets,
                      const int16_t* matrix, uint8_t* bytes, const int32_t* bit_table,
                      int32_t dot) {
  screen_cell<4>(values, thresholds, offsets, matrix, bytes, bit_table, dot);
}

void screen_cell_6ink(const int32_t* values, const int32_t* thresholds, const int32_t* offsets,
                      const int16_t* matrix, uint8_t* bytes, const int32_t* bit_table,
                      int32_t dot) {
  screen_cell<6>(values, thresholds, offsets, matrix, bytes, bit_table, dot);
}

void screen_cell_7ink(const int32_t* values, const int32_t* thresholds, const int32_t* offsets,
                      const int16_t* matrix, uint8_t* bytes, const int32_t* bit_table,
                      int32_t dot) {
  screen_cell<7>(values, thresholds, offsets, matrix, bytes, bit_table, dot);
}

void smooth_cell_4ink(int32_t* values, int32_t* previous, int32_t noise) {
  smooth_cell<4>(values, previous, noise);
}

void smooth_cell_6ink(int32_t* values, int32_t* previous, int32_t noise) {
  smooth_cell<6>(values, previous, noise);
}

void smooth_cell_7ink(int32_t* values, int32_t* previous, int32_t noise) {
  smooth_cell<7>(values, previous, noise);
}

void scatter_4ink(uint8_t* const* addresses, const uint8_t* bytes, uint32_t base, int32_t rows) {
  scatter<4>(addresses, bytes, base, rows);
}

void scatter_6ink(uint8_t* const* addresses, const uint8_t* bytes, uint32_t base, int32_t rows) {
  scatter<6>(addresses, bytes, base, rows);
}

void scatter_7ink(uint8_t* const* addresses, const uint8_t* bytes, uint32_t base, int32_t rows) {
  scatter<7>(addresses, bytes, base, rows);
}

HalftoneOps1bit select_ops_1bit(int32_t ink_count) {
  switch (ink_count) {
    case 4:
      // The order is that of the fields in HalftoneOps1bit. The four signatures differ, so the
      // compiler rejects swapped operations, but not a function for the wrong ink count.
      return {screen_cell_4ink, lookup_cell_4ink, smooth_cell_4ink, scatter_4ink};
    case 6:
      return {screen_cell_6ink, lookup_cell_6ink, smooth_cell_6ink, scatter_6ink};
    case 7:
      return {screen_cell_7ink, lookup_cell_7ink, smooth_cell_7ink, scatter_7ink};
    default:
      return {nullptr, nullptr, nullptr, nullptr};
  }
}
