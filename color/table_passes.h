// Passes that the profile step runs over the loaded table.
#pragma once

#include <cstdint>

#include "color/color_context.h"

// The GRAPH pass (colour-matching type 2): the profile's own controls.
int32_t color_graph_pass(ColorConvContext* ctx);
// Folds the page's adjustments (and pre-LUTs, matrix, grey curve) into the table.
int32_t color_rebuild_lut(ColorConvContext* ctx);

// CMY operations of the GRAPH pass; a tie for the strict maximum or minimum changes nothing.
void color_reduce_primary(int32_t* c, int32_t* m, int32_t* y, int32_t a, int32_t b, int32_t d);
void color_reduce_secondary(int32_t* c, int32_t* m, int32_t* y, int32_t a, int32_t b, int32_t d);
void color_shift_hue(int32_t* c, int32_t* m, int32_t* y, int32_t a, int32_t b, int32_t d);
void color_map_grey_part(int32_t* c, int32_t* m, int32_t* y, const uint8_t table[256]);

// Gamma tables of the matrix step and the combined 3 x 3 matrix.
void color_build_gamma_tables(int32_t lin[256], int32_t out[512], uint32_t profile_gamma,
                              uint32_t matrix_gamma);
void color_combine_matrices(const ColorConvContext* ctx, int32_t m[9]);
int32_t color_apply_matrix(const ColorConvContext* ctx, uint8_t* pixels, const int32_t lin[256],
                           const int32_t out[512], const int32_t m[9], uint32_t count);

struct ToneAdjust;
// Re-evaluates the grey curve through the three-control adjustment; 1024
// when it does not apply to the page.
int32_t color_grey_curve_pass(ColorConvContext* ctx, const ColorConvParams* params,
                              const int32_t* mode, int32_t layout, ToneAdjust* adjust,
                              uint32_t level);
// The curve's values at the levels in the first input of count pixels.
int32_t grey_curve_resample(const ColorConvContext* ctx, uint32_t count, const uint8_t* pixels,
                            uint16_t* values);

// The tone record of tag 257 (a 1,024-byte record of curves): it changes
// nothing in the table; a first legacy value outside 0..255, which would
// name the record's levels, is refused with 768. 0 without a record.
int32_t color_apply_tone_record(ColorConvContext* ctx);

// Maps every entry byte through the density formula (some halftone resources).
int32_t color_apply_density_limit(ColorConvContext* ctx);
// Fills black_table from the grey diagonal (or the fourth axis) of the table.
int32_t color_build_black_table(ColorConvContext* ctx);
// Scales the table by the density curve of tag 768 (an int32 scale in 1/1024).
int32_t color_apply_density_curve(ColorConvContext* ctx);
// The curve's level map: out[i] is the first level whose density-corrected
// value reaches scale (in 1/1024) times that of i, else the previous entry's.
// 768 when the density pair gives a divisor of 0.
int32_t density_curve_table(int32_t out[256], int32_t scale, int32_t full, int32_t low);
// Applies the curve to length table bytes and black_count black-table
// entries: the level map for the black table and for type 1 tables, the
// plain scale (at most 255) for the other types; 768 for type 0.
int32_t density_curve_apply(uint8_t* data, uint32_t length, int32_t lut_type, uint8_t* black_table,
                            int32_t black_count, int32_t scale, int32_t full, int32_t low);
// The same, then the scale (at most 4079) on grey_count grey-curve values.
int32_t density_curve_apply_grey(uint8_t* data, uint32_t length, int32_t lut_type,
                                 uint8_t* black_table, int32_t black_count, int32_t scale,
                                 int32_t full, int32_t low, uint16_t* grey, int32_t grey_count);

// The density-corrected value of v: (255 v + (D/100)/2) / (D/100) with
// D(v) = 255 full + ((low - full)(255 - v)^2 + 1) / 255. False when D/100 is 0.
bool density_corrected(const ColorLut3D* lut, int v, int32_t* out);
// The density-corrected value of v as a table byte: a density below 100 can
// lift it above 255 (and a negative pair below 0), so it is clamped to 0..255
// instead of keeping its low byte, which would turn full ink into almost none.
bool density_corrected_byte(const ColorLut3D* lut, int v, uint8_t* out);
