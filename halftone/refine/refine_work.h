// The Refine engine's work record and the internal operations of its set-up
// and line dispatch.
#pragma once

#include <cstdint>

#include "color/color_engine.h"
#include "halftone/refine/halftone_context.h"
#include "halftone/refine/memblock.h"
#include "render/page_records.h"

// Blocks of the work record's MemBlock table.
constexpr int kContextBlock = 0;
constexpr int kInkLutBlock = 1;
constexpr int kMatrixBlock = 2;

// Halftone methods of the work record.
constexpr int32_t kMethodOneBit = 8;
constexpr int32_t kMethodTwoBit = 7;

// Engine result codes of the set-up and the line calls.
constexpr int32_t kRefineBadOptions = 512;
constexpr int32_t kRefineIllegalParameter = 513;
constexpr int32_t kRefineMissingData = 514;
constexpr int32_t kRefineBadResource = 768;

// Dither matrix ids by ResolutionRatio.
constexpr int32_t kMatrixIdEqual = 701;
constexpr int32_t kMatrixIdWide = 702;
constexpr int32_t kMatrixIdTall = 703;

struct RefineWorkStruct {
  ConversionOptions options;           // the caller's options, line width one more
  int32_t lut_count;                   // 1 or 2 colour tables
  ColorLut3D lut0;                     // the first table, set to the 64-point grid in stage 0
  ColorLut3D lut1;                     // the second table, or a copy of lut0
  MemBlock blocks[kRefineBlockCount];  // 0 context, 1 ink tables, 2 dither matrix
  int32_t stage;                       // set-up stage counter
  void* own_handle;                    // memory handle of this record
  int32_t method;                      // 8 one bit per dot, 7 two bits
  HalftoneContext* context;            // pointer of block 0; NULL until stage 0
  int32_t ready;                       // 0 set-up pending, 1 complete, -1 a stage failed
};

// The seeding key of every context's generator.
inline constexpr uint32_t refine_key[4] = {0x123, 0x234, 0x345, 0x456};

// Resamples colour table `which` (0 or 1) of the work record onto the 64-point
// grid into InkLut `which` (channel_count bytes per entry) and sets that table's
// grid counts and node positions to the 64 points.
int32_t expand_lut_64(RefineWorkStruct* work, int32_t which);
// Test seam: the resampler that stage 0 uses; NULL restores expand_lut_64.
using RefineLutExpander = int32_t (*)(RefineWorkStruct* work, int32_t which);
void refine_set_lut_expander(RefineLutExpander expander);

int32_t refine_check_options(const ConversionOptions* options);
int32_t refine_open(const ConversionOptions* options, const ColorLut3D* const* luts,
                    int32_t* next_id, RefineWorkStruct** out);
int32_t refine_set_resource(RefineWorkStruct* work, const uint8_t* data, int32_t* next_id);

// 0 x = y, 1 2x = y, 2 x = 2y, 3 x = 4y, 4 any other pair.
int32_t resolution_ratio(int32_t x, int32_t y);
// Ink planes of an ink-set code, 0 for an unknown code.
int32_t ink_count_for_set(int32_t ink_set);
// Unpacks the expanded tables' entries into 32-bit words in place.
void unpack_luts(uint8_t* const* luts, int32_t lut_count, int32_t ink_count, int32_t entry_size);
// Grid index and weight of every channel value from 64 ascending node positions.
void build_grid_weights(const uint8_t* nodes, HalftoneContext* ctx);
// The dot-size curve id of the first table, -1 when it has none.
int32_t find_dot_curve_id(const ColorLut3D& lut);
int32_t parse_extra_block_id(const uint8_t* block);

int32_t refine_halftone_line(RefineWorkStruct* work, const uint8_t* const* rows_in,
                             uint8_t* const* rows_out, uint32_t plane_stride, int32_t phase,
                             uint32_t count, uint32_t start, uint32_t rows, uint32_t line_no);
int32_t refine_check_line_args(const HalftoneContext* ctx);
