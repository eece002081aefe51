// Resampling of colour tables onto the halftone engines' grids: the 64-point
// grid of the Refine engine (in a density-linear domain, with the grey curve
// on the diagonal) and the grid of a destination table for the Original engine.
#pragma once

#include <cstdint>

#include "color/color_engine.h"
#include "platform/ilp32.h"

constexpr int kLutGridPoints = 64;
// Most channels a 64-point ink table holds.
constexpr int kMaxResampledChannels = 8;

// The 64 positions of the 64-point grid on every axis.
extern const int32_t lut_grid_points[kLutGridPoints];

// Lower grid index and fraction (0..128) of every input value on one axis.
struct LutGridMap {
  int32_t index[256];
  int32_t fraction[256];
  int32_t node_count;     // the source table's grid count
  int32_t channel_count;  // bytes per source entry
  const uint8_t* data;    // the source table
};
KV_ILP32_SIZE(LutGridMap, 2060);

// Builds the map from the first axis of lut (the three axes share it).
void lut_grid_map(LutGridMap* map, const ColorLut3D* lut);

// Writes the 64 x 64 x 64 table of lut (whose first three grids name the
// positions) into out, channel_count bytes per entry: 0, 257, 258, 259,
// 260 or 768.
int32_t resample_lut_64(uint8_t* out, const ColorLut3D* lut, const LutGridMap* map,
                        const int32_t positions[kLutGridPoints]);

// Fills destination->data (four bytes per entry) on the destination's own
// grid from a four-channel source: 0 or 768.
int32_t resample_lut_3d(const ColorLut3D* source, ColorLut3D* destination);

// One node of a table resampled directly on the entry bytes (no density
// domain): the tetrahedral weights of the map's fractions at inputs x, y, z,
// each channel (weighted sum + 64) / 128. out takes channel_count bytes.
void resample_node_plain(uint8_t* out, const LutGridMap* map, int32_t x, int32_t y, int32_t z);

// Index of the first node of the curve whose level is not below level;
// node_count when every level lies below it.
int32_t find_grey_node(const GreyCurve* curve, int32_t level);

// Writes the table's grey curve (any value bits from 8 to 16) onto the
// diagonal nodes (i, i, i) at the table's own node levels: at a curve node
// its values divided by 2^(value_bits - 8) with rounding, between two nodes
// the values interpolated first and then divided. 0, or 768 (table
// unchanged) for a curve or table it cannot take.
int32_t apply_grey_curve_diagonal(ColorLut3D* lut);

// The density-linear domain of a density pair.
struct DensityTables {
  int32_t dens[256];        // density(32 v)
  int32_t inverse[256][2];  // {start, width} on the 0..8160 scale
};
static_assert(sizeof(DensityTables) == 3072, "the density block is 3072 bytes");

// density(u), u on 0..8160, for density_low a and density_full b.
uint32_t density_value(uint32_t a, uint32_t b, uint32_t u);
// dens and the inverse; false when the inverse cannot be built.
bool build_density_tables(DensityTables* tables, int32_t a, int32_t b);
// The inverse pairs {start, width}: start[j] the first u whose density
// reaches j / 255 of the top (min(top, j x 65280 / 255)), width[j] the step to
// start[j + 1] (0 for j = 255); false when u would pass 8160.
bool build_density_inverse(int32_t inverse[256][2], int32_t a, int32_t b);
// A weighted density sum (128 x density) back to an ink byte.
int32_t density_to_ink(uint32_t t, const DensityTables* tables);

// One node of the 64-point table at inputs x, y, z: the tetrahedral weights
// of the map's fractions, each channel's weighted sum of the corners'
// densities taken back to an ink byte. out takes channel_count bytes.
void resample_node_64(uint8_t* out, const LutGridMap* map, const DensityTables* d, int32_t x,
                      int32_t y, int32_t z);
// One node of a four-byte table resampled onto another grid: the tetrahedral
// weights of inputs x, y, z from the source's index and fraction tables (n
// points per axis), each byte (weighted sum + 64) >> 7. out takes 4 bytes.
void resample_node_32(uint8_t* out, const int32_t* index, const int32_t* fraction,
                      const uint8_t* source, uint32_t n, int32_t x, int32_t y, int32_t z);
