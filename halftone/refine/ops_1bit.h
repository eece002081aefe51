// The one-bit screening's per-ink-count operations: look a cell up, screen
// it, smooth it and scatter its bytes, for 4, 6 and 7 inks. The kernels call
// the look-up and the screening for their leading cell; the main loops do the
// same work in line, and the smoothing and scattering have no caller in the
// engine. Composed cell by cell they give the kernels' dots.
#pragma once

#include <cstdint>

#include "halftone/refine/kernel_ops.h"

// The source pixel of a cell: its R, G, B bytes and its attribute.
struct CellPixel {
  const uint8_t* rgb;
  uint8_t attribute;
};

// The ink value of every plane, 2 x the channel byte the plane takes (0..510),
// from the table entry of the pixel rounded to the grid with one threshold
// for all three channels. Attribute 1 takes the first table.
using LookupCell1bit = void (*)(const CellPixel& pixel, const GridWeight* grid,
                                const KernelTables& tables, uint32_t threshold, int32_t* values);
// ORs the cell's dots into bytes[2k + i] (ink k, row i): through the one-bit
// thresholds, each nonzero value is compared with the four matrix entries at
// the plane's offset; the cell's columns take bit_table[dot] and
// bit_table[dot + 1].
using ScreenCell1bit = void (*)(const int32_t* values, const int32_t* thresholds,
                                const int32_t* offsets, const int16_t* matrix, uint8_t* bytes,
                                const int32_t* bit_table, int32_t dot);
// Smooths a cell's values with the previous cell's: s = (3 s' + v + noise) >> 2
// for every plane but plane 2, which keeps v; previous becomes s.
using SmoothCell1bit = void (*)(int32_t* values, int32_t* previous, int32_t noise);
// Writes bytes[2k + i] to addresses[2k + i][base] for every ink k and the
// first rows rows.
using ScatterCell1bit = void (*)(uint8_t* const* addresses, const uint8_t* bytes, uint32_t base,
                                 int32_t rows);

struct HalftoneOps1bit {
  ScreenCell1bit screen_cell;
  LookupCell1bit lookup_cell;
  SmoothCell1bit smooth_cell;
  ScatterCell1bit scatter;
};

// The record for an ink count: every operation empty (NULL) for counts other
// than 4, 6 and 7.
HalftoneOps1bit select_ops_1bit(int32_t ink_count);

// Screens one plane's threshold into the two rows of a cell: row A's dots
// from entries m[0] and m[2], row B's from m[1] and m[3].
void screen_ink_pair(int32_t threshold, const int16_t* m, uint8_t left, uint8_t right, uint8_t* a,
                     uint8_t* b);

void lookup_cell_4ink(const CellPixel& pixel, const GridWeight* grid, const KernelTables& tables,
                      uint32_t threshold, int32_t* values);
void lookup_cell_6ink(const CellPixel& pixel, const GridWeight* grid, const KernelTables& tables,
                      uint32_t threshold, int32_t* values);
void lookup_cell_7ink(const CellPixel& pixel, const GridWeight* grid, const KernelTables& tables,
                      uint32_t threshold, int32_t* values);
void screen_cell_4ink(const int32_t* values, const int32_t* thresholds, const int32_t* offsets,
                      const int16_t* matrix, uint8_t* bytes, const int32_t* bit_table, int32_t dot);
void screen_cell_6ink(const int32_t* values, const int32_t* thresholds, const int32_t* offsets,
                      const int16_t* matrix, uint8_t* bytes, const int32_t* bit_table, int32_t dot);
void screen_cell_7ink(const int32_t* values, const int32_t* thresholds, const int32_t* offsets,
                      const int16_t* matrix, uint8_t* bytes, const int32_t* bit_table, int32_t dot);
void smooth_cell_4ink(int32_t* values, int32_t* previous, int32_t noise);
void smooth_cell_6ink(int32_t* values, int32_t* previous, int32_t noise);
void smooth_cell_7ink(int32_t* values, int32_t* previous, int32_t noise);
void scatter_4ink(uint8_t* const* addresses, const uint8_t* bytes, uint32_t base, int32_t rows);
void scatter_6ink(uint8_t* const* addresses, const uint8_t* bytes, uint32_t base, int32_t rows);
void scatter_7ink(uint8_t* const* addresses, const uint8_t* bytes, uint32_t base, int32_t rows);
