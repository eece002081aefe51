// The colour engine's public interface: the colour table it builds for a page
// (ColorLut3D with its GreyCurve), the pre-LUT table record and the
// resource-driven open / set-resource / get / close functions.
#pragma once

#include <cstdint>

#include "platform/ilp32.h"
#include "render/page_records.h"

// Engine result codes.
enum ColorResult : int32_t {
  kColorOk = 0,
  kColorAllocFailed = 257,
  kColorLockFailed = 258,
  kColorUnlockFailed = 259,
  kColorFreeFailed = 260,
  kColorBadParams = 512,
  kColorBadResource = 768,
};

// The grey curve of a tagged profile.
struct GreyCurve {
  int32_t value_bits;     // bit depth of the values
  int32_t node_count;     // m
  int32_t channel_count;  // n
  int32_t level;          // tone level passed to the image adjustment
  uint8_t nodes[256];     // grey levels of the first m nodes
  uint16_t* values;       // m * n values, node-major
  void* values_handle;    // 0 until the values are allocated
};
KV_ILP32_SIZE(GreyCurve, 280);

// A pre-LUT: three inputs, channel_count outputs, last axis fastest.
struct ClutTable {
  void* data_handle;      // 0 while no table is loaded
  uint8_t* data;          // g1 * g2 * g3 * channel_count bytes
  int32_t channel_count;  // at least 3
  int32_t grid_count[3];  // grid points per axis
  int32_t nodes[3][64];   // positions 0..255 of the grid points
};
KV_ILP32_SIZE(ClutTable, 792);

// The page's colour lookup table, copied whole by the halftone engines.
struct ColorLut3D {
  int32_t lut_type;           // table type 0..6
  int32_t channel_count;      // output channels, bytes per entry
  int32_t color_input;        // 1 colour page, 0 monochrome input
  int32_t legacy_values[4];   // four values of a legacy profile; not read
  int32_t density_low;        // density-curve divisor in percent at zero ink
  int32_t density_full;       // density-curve divisor in percent at full ink
  uint8_t channel_ids[16];    // ink id per channel (0 black), 0xFF past the last
  int32_t grid_count[4];      // grid points per input axis; the fourth is 1 for three inputs
  uint8_t grid_nodes[4][64];  // ascending node positions 0..255 per axis
  uint8_t black_table[256];   // black amount per grey level
  uint8_t* data;              // entries, axis 1 slowest, channel_count bytes each
  void* data_handle;          // memory handle of data
  int32_t profile_id;         // resource id of the profile
  int32_t halftone_id;        // first resource id of the halftone engine
  int32_t dot_curve_id;       // dot-size curve id for the halftone engines
  int32_t halftone_id2;       // second halftone id of the index row; not read
  uint8_t* extra_block;       // copy of a legacy profile's extra block, or NULL
  void* extra_handle;         // memory handle of extra_block, 0 when none
  void* own_handle;           // memory handle of this record
  void* grey_curve_handle;    // memory handle of grey_curve, 0 when none
  GreyCurve* grey_curve;      // grey curve of a tagged profile, or NULL
};
KV_ILP32_SIZE(ColorLut3D, 624);
KV_ILP32_OFFSET(ColorLut3D, black_table, 324);
KV_ILP32_OFFSET(ColorLut3D, data, 580);
KV_ILP32_OFFSET(ColorLut3D, grey_curve, 620);

// Bytes an extra_block always holds: the profile's block, zero-filled up to
// this length when shorter. The halftone engines read their fixed fields
// (length, form, signature, curve id of forms 1 to 3) up to byte 21 of it.
constexpr uint32_t kExtraBlockMinBytes = 24;

struct ColorConvContext;

// Opens an engine; *next_id becomes 0, the profile index.
KV_EXPORT int32_t color_conv_open(const ColorConvParams* params, const ConversionOptions* options,
                                  const void* reserved, int32_t* next_id, ColorConvContext** out);
// One step with the resource the previous call asked for; -1 in *next_id ends the set-up.
KV_EXPORT int32_t color_conv_set_resource(ColorConvContext* ctx, const uint8_t* data,
                                          int32_t* next_id, int32_t reserved);
// The finished table (NULL while the engine is unlocked).
KV_EXPORT ColorLut3D* color_conv_get_lut(ColorConvContext* ctx);
// Releases every block of the engine.
KV_EXPORT int32_t color_conv_close(ColorConvContext* ctx);
KV_EXPORT int32_t color_conv_unlock(ColorConvContext* ctx);
KV_EXPORT int32_t color_conv_lock(ColorConvContext* ctx);
// g1 * channels * g2 * g3 (the fourth axis is not counted); 258 with no table.
KV_EXPORT int32_t color_conv_lut_size(ColorConvContext* ctx);
KV_EXPORT int32_t color_conv_check();

// Resamples a table onto count nodes per axis at the given positions.
KV_EXPORT int32_t color_lut_regrid(ColorLut3D* lut, uint32_t count, const int32_t* positions);

// Piecewise-linear curve lookup: mode 0 and mode 1 curves, 0 for other modes.
KV_EXPORT long double color_lut_encode(double x, int32_t mode);

// The value of the first entry with this tag, 0 when absent or with no table.
intptr_t find_table_value(int32_t tag, const TagValueTable* table);
