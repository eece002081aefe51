// Resampling of a page's colour table onto the grids of the halftone engines:
// the 64-point grid of the Refine engine (in a density-linearised domain, with
// the grey curve on the diagonal) and the destination grid of the Original
// engine's four-plane method.
#pragma once

#include <cstdint>

#include "color/color_engine.h"
#include "platform/ilp32.h"

constexpr int kLutGridPointCount = 64;
// Bytes per entry that the Refine engine's tables have room for.
constexpr int kMaxResampleChannels = 8;

// Positions of the 64 grid points on every axis of the Refine engine's tables.
extern const int32_t lut_grid_points[kLutGridPointCount];

// For each input value the lower grid index and the position in its cell
// (0..128), from the first axis of a table.
struct LutGridMap {
  int32_t index[256];     // lower grid index of each input value
  int32_t fraction[256];  // position within the cell, 0 at the lower node, 128 at 255
  int32_t node_count;     // the table's first grid count
  int32_t channel_count;  // bytes per entry
  const uint8_t* data;    // the table's entries
};
KV_ILP32_SIZE(LutGridMap, 2060);

// Density domain of one density pair, with its inverse back to ink values.
struct DensityTables {
  int32_t dens[256];   // dens[v] = density(32 v)
  int32_t start[256];  // inverse: first u (0..8160) whose density reaches level j
  int32_t width[256];  // start[j + 1] - start[j], 0 for the last level
};
static_assert(sizeof(DensityTables) == 3072, "one 3,072-byte block");

// Fills the index and fraction tables of count nodes; returns the segment count.
int32_t grid_fractions(int32_t fraction[256], int32_t index[256], int32_t count,
                       const uint8_t* nodes);
// Builds the map from the first axis of lut.
void lut_grid_map(LutGridMap* map, const ColorLut3D* lut);

// density(u) for u on 0..8160 (= 255 x 32); low and full are the table's pair.
uint32_t density_value(uint32_t u, int32_t low, int32_t full);
// Builds dens and its inverse; false when the inverse cannot be built.
bool build_density_tables(DensityTables* tables, int32_t low, int32_t full);
// Ink value of a weighted density sum t (weights summing to 128).
int32_t density_to_ink(uint32_t t, const DensityTables* tables);

// Writes 64 x 64 x 64 entries of channel_count bytes into out, taking the
// source entries through map and the grid of lut (already the 64-point grid):
// 0, 257, 258, 259, 260 or 768.
int32_t resample_lut_64(uint8_t* out, const ColorLut3D* lut, const LutGridMap* map,
                        const int32_t positions[kLutGridPointCount]);
// Resamples lut onto the 64-point grid: out receives 64^3 x channel_count
// bytes and lut's first three axes become the 64-point grid. 768 for a table
// the resampling cannot take (unequal axes, more than 8 channels, ...).
int32_t expand_lut_64(ColorLut3D* lut, uint8_t* out);

// Fills destination->data (four bytes per entry, on the destination's own
// grid) from a four-channel source by tetrahedral interpolation: 0, or 768
// for a source or destination grid it cannot take.
int32_t resample_lut_3d(const ColorLut3D* source, ColorLut3D* destination);

// Piecewise-linear lookup in one of two tone curves (mode 0 or 1); 0.0 for
// any other mode or an x outside 0 <= x < 256.
KV_EXPORT long double color_lut_encode(double x, int32_t mode);
