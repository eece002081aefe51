// The two-bit screening's per-cell operations: the block rule's mean and
// uniformity test, and per ink count the sample look-up, the thresholds, the
// screening of sample and uniform cells, unpacking and smoothing. The kernels
// call the look-up, the thresholds and the sample screening for their leading
// cell; their main loops do the same work in line. Composed cell by cell the
// operations give the kernels' dots.
#pragma once

#include <cstdint>

#include "halftone/refine/kernel_ops.h"
#include "halftone/refine/ops_1bit.h"

// The four samples of a cell in the order A0, A1 (row A), B0, B1 (row B).
struct SampleBlock {
  int32_t r[4];
  int32_t g[4];
  int32_t b[4];
  int32_t attr[4];
};

// Sample ink values: four per plane, plane-major (A0, A1, B0, B1 of plane 0,
// then plane 1, ...).
constexpr int kSampleValues = 28;

// Mean colour of a uniform block.
using BlockMean = void (*)(const SampleBlock& block, int32_t* mean);
// Nonzero when the block is not uniform.
using BlockVaries = int32_t (*)(const SampleBlock& block);
// Each sample looked up by its own attribute with threshold r: 2 x the
// channel byte of every plane, plane-major.
using LookupSamples = void (*)(const SampleBlock* block, const GridWeight* grid,
                               const KernelTables& tables, int32_t* values, uint32_t r);
// The DotThresholds triple of every sample value.
using FetchSampleThresholds = void (*)(const int32_t* values, DotThresholds* out,
                                       const DotThresholds* table);
// ORs the codes of a cell whose samples have their own thresholds into the
// accumulators (2k + row): A0 against M0 and A1 against M2 into row A, B0
// against M1 and B1 against M3 into row B, at shifts[0] and shifts[1].
using ScreenSampleCell = void (*)(const DotThresholds* thresholds, const int32_t* offsets,
                                  const int16_t* matrix, uint32_t* lead, const int32_t* shifts);
// ORs the codes of a uniform cell: values[k] is four times the ink scale, its
// threshold index values[k] >> 1; a plane of index 0 gets no dots.
using ScreenUniformCell = void (*)(const int32_t* values, const DotThresholds* table,
                                   const int32_t* offsets, const int16_t* matrix, uint32_t* lead,
                                   const int32_t* shifts);
// The channel bytes of a table entry in plane order, times 4.
using UnpackEntry = void (*)(const uint32_t* entry, int32_t* values);
// (current + previous + rounding bit) >> 1 for every plane but plane 2.
using SmoothInks = void (*)(int32_t* values, const int32_t* previous, int32_t rounding_bit);

struct HalftoneOps2bit {
  BlockMean block_mean;                           // slot 0
  ScreenSampleCell screen_sample_cell;            // slot 1
  ScreenUniformCell screen_uniform_cell;          // slot 2
  BlockVaries block_varies;                       // slot 3
  LookupSamples lookup_samples;                   // slot 4
  UnpackEntry unpack_entry_x4;                    // slot 5
  SmoothInks smooth_inks;                         // slot 6
  FetchSampleThresholds fetch_sample_thresholds;  // slot 7
  ScatterCell1bit scatter;                        // slot 8
};

// The record for an ink count and resolution ratio: the block slots are empty
// (NULL) for ratios other than 0, 2 and 3, the ink slots for ink counts other
// than 4, 6 and 7.
HalftoneOps2bit select_ops_2bit(int32_t ink_count, int32_t ratio);

// Keeps the destination's positions 0..phase-1 of the first byte of each
// plane row in the lead bytes (2k + row) for rows below rows.
void merge_lead_byte_2bit(uint32_t* lead, uint8_t* const* addresses, int32_t phase,
                          const int32_t* shift_table, int32_t rows, int32_t ink_count);

// A SampleBlock from one pixel of each row (A0 = A1, B0 = B1, attributes
// likewise) or from two pixels of each row.
inline void fill_block_one(SampleBlock& block, const LinePointers& lines) {
  for (int row = 0; row < 2; ++row) {
    const uint8_t* px = lines.rgb[row];
    for (int j = 0; j < 2; ++j) {
      const int n = 2 * row + j;
      block.r[n] = px[0];
      block.g[n] = px[1];
      block.b[n] = px[2];
      block.attr[n] = lines.attr[row][0];
    }
  }
}

inline void fill_block_two(SampleBlock& block, const LinePointers& lines) {
  for (int row = 0; row < 2; ++row) {
    for (int j = 0; j < 2; ++j) {
      const int n = 2 * row + j;
      const uint8_t* px = lines.rgb[row] + 3 * j;
      block.r[n] = px[0];
      block.g[n] = px[1];
      block.b[n] = px[2];
      block.attr[n] = lines.attr[row][j];
    }
  }
}
// Nothing for -1, two pixels for 0, one pixel for any other value.
void fill_block(SampleBlock& block, const LinePointers& lines, int32_t how);
// Sum of the twelve colour samples (3060 for a white block).
int32_t block_sum(const SampleBlock& block);
// True when A0 of the block has moved beyond the smoothing limits from the
// previous colour: more than 8 in R or G, more than 20 in B.
bool smoothing_breaks(const SampleBlock& block, const int32_t* previous_rgb);

// Code of matrix entry m against a triple: 3 below t2, 2 below t1, 1 below t0.
inline uint32_t dot_code(const DotThresholds& t, int32_t m) {
  uint32_t code = m < t.t0 ? 1u : 0u;
  code = m < t.t1 ? 2u : code;
  return m < t.t2 ? 3u : code;
}

void block_mean_quad(const SampleBlock& block, int32_t* mean);
void block_mean_diag(const SampleBlock& block, int32_t* mean);
int32_t block_varies_quad(const SampleBlock& block);
int32_t block_varies_diag(const SampleBlock& block);

// One plane's units: four samples with their own triples, or one triple.
void screen_ink_samples(const DotThresholds* four, const int16_t* m, uint32_t* row_a,
                        uint32_t* row_b, const int32_t* shifts);
void screen_ink_uniform(const DotThresholds& t, const int16_t* m, uint32_t* row_a, uint32_t* row_b,
                        const int32_t* shifts);

void lookup_samples_4ink(const SampleBlock* block, const GridWeight* grid,
                         const KernelTables& tables, int32_t* values, uint32_t r);
void fetch_sample_thresholds_4ink(const int32_t* values, DotThresholds* out,
                                  const DotThresholds* table);
void screen_sample_cell_4ink(const DotThresholds* thresholds, const int32_t* offsets,
                             const int16_t* matrix, uint32_t* lead, const int32_t* shifts);
void screen_uniform_cell_4ink(const int32_t* values, const DotThresholds* table,
                              const int32_t* offsets, const int16_t* matrix, uint32_t* lead,
                              const int32_t* shifts);
void unpack_entry_x4_4ink(const uint32_t* entry, int32_t* values);
void smooth_inks_4ink(int32_t* values, const int32_t* previous, int32_t rounding_bit);
void lookup_samples_6ink(const SampleBlock* block, const GridWeight* grid,
                         const KernelTables& tables, int32_t* values, uint32_t r);
void fetch_sample_thresholds_6ink(const int32_t* values, DotThresholds* out,
                                  const DotThresholds* table);
void screen_sample_cell_6ink(const DotThresholds* thresholds, const int32_t* offsets,
                             const int16_t* matrix, uint32_t* lead, const int32_t* shifts);
void screen_uniform_cell_6ink(const int32_t* values, const DotThresholds* table,
                              const int32_t* offsets, const int16_t* matrix, uint32_t* lead,
                              const int32_t* shifts);
void unpack_entry_x4_6ink(const uint32_t* entry, int32_t* values);
void smooth_inks_6ink(int32_t* values, const int32_t* previous, int32_t rounding_bit);
void lookup_samples_7ink(const SampleBlock* block, const GridWeight* grid,
                         const KernelTables& tables, int32_t* values, uint32_t r);
void fetch_sample_thresholds_7ink(const int32_t* values, DotThresholds* out,
                                  const DotThresholds* table);
void screen_sample_cell_7ink(const DotThresholds* thresholds, const int32_t* offsets,
                             const int16_t* matrix, uint32_t* lead, const int32_t* shifts);
void screen_uniform_cell_7ink(const int32_t* values, const DotThresholds* table,
                              const int32_t* offsets, const int16_t* matrix, uint32_t* lead,
                              const int32_t* shifts);
void unpack_entry_x4_7ink(const uint32_t* entry, int32_t* values);
void smooth_inks_7ink(int32_t* values, const int32_t* previous, int32_t rounding_bit);
