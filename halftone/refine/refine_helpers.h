// Stand-alone helpers that the Refine engine exports for callers outside the
// driver; nothing in the driver calls them.
#pragma once

#include <cstdint>

#include "halftone/refine/halftone_context.h"
#include "platform/ilp32.h"

// Words of the record that init_rgb_struct fills.
constexpr int kRgbStructWords = 34;

// Address of node (i, j, k) in InkLut 0 (selector 1) or InkLut 1 (any other
// selector) with entry_size bytes per entry; NULL for a node outside the grid.
KV_EXPORT const uint8_t* get_lut_3d(const HalftoneContext* ctx, int32_t entry_size,
                                    int32_t selector, int32_t i, int32_t j, int32_t k);
// Grid index of channel value v rounded up when table[256 + v] <= r, on the
// split grid_index / grid_weight tables; v is clamped to 0..255.
KV_EXPORT int32_t pre_color_conversion(int32_t v, const int32_t* table, int32_t r);
// Sets words 13..16 and 30..33 of a record of kRgbStructWords words to 1.
KV_EXPORT int32_t init_rgb_struct(int32_t* record);
// Gathers a cell of 2 rows x 2 pixels of ink bytes (4, 6 or 8 bytes per pixel)
// into samples[4p + 2i + j] << shift (shift 0..16), and advances both rows by
// n pixels; 768 for other pixel sizes or shifts.
KV_EXPORT int32_t input_ink_direct(const uint8_t** lines, int32_t* samples, int32_t pixel_bytes,
                                   int32_t n, int32_t replicate, int32_t shift);
// For 7 planes x 2 rows x 2 samples copies the threshold triple at sample >> 1
// (clamped to the table) into out.
KV_EXPORT void input_ink_get_dither_smb(const int32_t* samples, int32_t* out,
                                        const DotThresholds* thresholds);
