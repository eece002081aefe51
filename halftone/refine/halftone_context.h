// The Refine engine's context (block 0 of its work memory): ink tables, grid
// weights, dot-size curve tables, dither matrix, generator and the arguments
// of the current line call.
#pragma once

#include <cstdint>

#include "halftone/refine/mt19937.h"
#include "platform/ilp32.h"

// Grid points per axis of the ink tables.
constexpr int kLutPoints = 64;
// Entries of one ink table, and bytes of one table in the ink-table block.
constexpr uint32_t kInkLutEntries = kLutPoints * kLutPoints * kLutPoints;
constexpr uint32_t kInkLutBytes = kInkLutEntries * 8 + 4;
// Smoothed ink values 0..511 index the threshold tables.
constexpr int kInkValues = 512;
// Highest threshold of the 12-bit scale of matrices and curves.
constexpr int32_t kThresholdScale = 4080;

// Lower grid point of a channel value and the weight that decides between it
// and the next one.
struct GridWeight {
  int32_t index;   // grid point at or below the value, 0..63
  int32_t weight;  // 0..255; 255 when the value is itself a grid point
};
KV_ILP32_SIZE(GridWeight, 8);

// Cumulative thresholds of the two-bit kernels.
struct DotThresholds {
  int32_t t0;  // a1 + a2 + a3: below it at least a small dot
  int32_t t1;  // a2 + a3: below it at least a medium dot
  int32_t t2;  // a3: below it a large dot
};
KV_ILP32_SIZE(DotThresholds, 12);

// One-bit threshold per smoothed ink value.
struct BinaryThresholds {
  int32_t value[kInkValues];
};
KV_ILP32_SIZE(BinaryThresholds, 2048);

struct MatrixShift {
  int32_t dx;
  int32_t dy;
};

// Size, format words and per-ink start shifts of the dither matrix.
struct MatrixGeometry {
  int32_t width;         // cells per row; a power of two
  int32_t height;        // rows; a power of two, at least 2
  int32_t entry_bytes;   // bytes per stored entry in the resource: 2 or 4
  int32_t entry_format;  // second format value of the header
  int32_t copy_flag;     // 1: entries stored ready to use; 0: scaled and rearranged
  MatrixShift shift[7];  // start shift of ink plane k; 0 beyond the ink count
};
KV_ILP32_SIZE(MatrixGeometry, 76);

struct HalftoneContext {
  uint32_t* luts[2];                   // InkLut 0 and 1 (the same table with one colour table)
  int32_t entry_size;                  // channel count of the first colour table
  int32_t ink_count;                   // 1, 3, 4, 6 or 7
  int32_t grid_index[256];             // lower grid index per channel value
  int32_t grid_weight[256];            // weight of the lower grid point per channel value
  GridWeight grid[256];                // the same pairs, read by the kernels
  int32_t ratio;                       // ResolutionRatio 0..3
  int32_t dot_amounts[kInkValues][3];  // amounts of dot codes 1, 2, 3 per smoothed value
  DotThresholds dot_thresholds[kInkValues];  // cumulative thresholds of the two-bit kernels
  MatrixGeometry geometry;                   // the dither matrix's geometry
  int16_t* matrix;                           // the DitherMatrix (block 2)
  BinaryThresholds binary_thresholds;        // one-bit threshold per smoothed value
  MtState mt;                                // the context's generator
  // Arguments of the current line call.
  int32_t pixel_format;
  int32_t line_width;             // the widened line width of the options
  int32_t bits;                   // bits per dot, 1 or 2
  int32_t step_mode;              // x step: 0, 1, 3 or 7
  int32_t row_flag;               // 1 requires the second output row
  const uint8_t* const* rows_in;  // RGB row A, RGB row B, attribute row A, attribute row B
  uint8_t* const* rows_out;       // output rows A and B (plane 0)
  uint32_t plane_stride;          // bytes from one ink plane to the next
  int32_t phase;                  // first dot's position within its output byte
  int32_t count;                  // dots
  int32_t start;                  // first output dot
  int32_t rows;                   // 1 or 2
  int32_t line_no;                // output line of row A on the page
  int32_t line_method;            // halftone method of the options
};
KV_ILP32_SIZE(HalftoneContext, 21096);
