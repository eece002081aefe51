// The colour engine's private context and the functions that its steps share:
// profile index selection, the resource readers and the grid lookups.
#pragma once

#include <cstdint>

#include "color/color_engine.h"

// Capacities of the table records, checked against every resource.
constexpr int kMaxGridCount = 64;
constexpr int kMaxChannels = 16;
// Largest table (bytes) a resource may ask for.
constexpr uint32_t kMaxTableBytes = 1u << 24;

// The eleven controls of the GRAPH pass.
struct GraphControls {
  int16_t density[4];  // "dncn" or legacy bytes 32..35
  int16_t legacy[3];   // legacy bytes 42..44
  int16_t hue[3];      // "hucn" or legacy bytes 36..38
  int16_t chroma;      // "chcn" or legacy byte 39
};

// Bytes per pixel and the byte offsets of the three inputs.
struct PixelLayout {
  int16_t stride;
  int16_t offset[3];
};

struct ColorConvContext {
  void* own_handle;            // memory handle of the context
  ColorConvParams params;      // copy given to open
  ConversionOptions options;   // copy given to open
  int32_t state;               // step state, 1 after open
  ColorLut3D* lut;             // the page's table
  void* lut_handle;            // memory handle of lut
  void* correction;            // ink-ID correction record, NULL when none
  uint8_t* grey_rows;          // g1 * channel_count bytes of profile grey rows
  void* grey_rows_handle;      // memory handle of grey_rows
  int16_t index_kind;          // profile kind matched against the index
  int16_t format_byte;         // byte 15 of the profile, 0..255
  int16_t default_kind;        // the index's default kind
  int16_t black_position;      // black channel within an entry
  PixelLayout layout;          // how lookups read working pixels
  GraphControls controls;      // controls of the GRAPH pass
  int16_t index_version;       // profile index version, 200 when none
  uint8_t memory_colors[256];  // memory-colour table; 0xFF first means none
  int32_t id_base;             // profile id / 1000 * 1000
  int32_t profile_id;          // from the matched index row
  int32_t halftone_id;         // from the matched index row
  int32_t profile_gamma;       // "gama" of a tagged profile, in hundredths
  int32_t profile_matrix[9];   // "cspc" or "csin", row-major
  int32_t matrix_gamma;        // "gama" of the matrix resource, in hundredths
  int32_t matrix[9];           // "clut" of the matrix resource, row-major
  int32_t id_offset;           // ink-ID correction id offset of the row
  int32_t prelut1_id;          // -1 when absent
  int32_t prelut2_id;          // -1 when absent
  int32_t matrix_id;           // -1 when absent
  int32_t dot_curve_id;        // the row's dot-size curve id by pixel format
  int32_t halftone_id2;        // the row's second halftone id by pixel format
  int32_t id_bases[3];         // from the index's base line
  ClutTable* prelut[2];        // the two pre-LUT tables
  void* prelut_handle[2];      // their memory handles
};

// Profile index (resource 0): the profile id for the page, 0 when no row
// matches or the index is malformed, -1 when memory fails.
int32_t color_select_profile(ColorConvContext* ctx, const uint8_t* text);
// Resource id of the first pre-LUT, or 0 (and prelut1_id := -1) when none.
int32_t color_prelut1_id(ColorConvContext* ctx);

// Resource readers; 0 or an engine result code.
int32_t color_load_legacy_profile(ColorConvContext* ctx, const uint8_t* data);
int32_t color_load_tagged_profile(ColorConvContext* ctx, const uint8_t* data);
int32_t color_load_prelut(ColorConvContext* ctx, const uint8_t* data, ClutTable* table);
int32_t color_load_matrix(ColorConvContext* ctx, const uint8_t* data);

// Grid lookups (tetrahedral interpolation on non-uniform grids).
int32_t color_lut_lookup(const ColorConvContext* ctx, uint32_t count, const uint8_t* pixels,
                         uint8_t* out);
int32_t color_lookup3(const ColorLut3D* lut, int32_t a, int32_t b, int32_t c, uint8_t* out);
int32_t color_lookup4(const ColorLut3D* lut, int32_t a, int32_t b, int32_t c, int32_t d,
                      uint8_t* out);
int32_t color_apply_prelut(const ColorConvContext* ctx, uint8_t* pixels, uint32_t count,
                           const ClutTable* table);

// Little-endian readers of resource fields.
inline int16_t read_le16(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}
inline uint32_t read_le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// 0 when the first n bytes (n as an unsigned byte) are equal, 1 otherwise.
int32_t stringcmpn(const void* a, const void* b, int32_t n);
