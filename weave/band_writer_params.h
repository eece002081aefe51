// The record that the job object fills for the band sink and band writer.
#pragma once

#include <cstdint>

#include "platform/engine_output.h"
#include "platform/ilp32.h"
#include "weave/weave_api.h"

class RasterGeometry;

// 22 words. Flag words count only when they are exactly 1. Words that hold
// addresses are pointer-sized.
struct BandWriterParams {
  uint32_t zone_mode2;            // 0: 1 selects ZoneMode 2 (option flag 0x20)
  uint32_t zone_mode1;            // 1: 1 selects ZoneMode 1 (0x10) unless word 0 is 1
  uint32_t mode_variant_bit;      // 2: 1 sets option flag 0x01 when word 0 or 1 is 1
  uint32_t mirror;                // 3: 1 sets option flag 0x04 (lines stored mirrored)
  uint32_t start_column_x;        // 4: nonzero scales the left edge horizontally, 0 vertically
  uint32_t use_page_end_variant;  // 5: 1 ORs word 18 into the option flags
  int32_t page_width;             // 6: not read by the band writer
  int32_t page_length;            // 7: page length in input lines
  int32_t printable_width;        // 8: not read by the band writer
  int32_t printable_length;       // 9: printable length in input lines (not below word 7)
  ModeClass mode_class;           // 10: mode class of the weave engine
  int32_t mode_variant;           // 11: mode-variant selector; low 16 bits, signed
  void* spooler;                  // 12: EngineSink user value (the Spooler)
  EngineCallback callback;        // 13: EngineSink callback (spooler_sink)
  uint32_t sink_reserved;         // 14: EngineSink reserved word
  RasterGeometry* geometry;       // 15: the job's raster geometry
  uint32_t top_blank_lines;       // 16: output lines at the page top whose data is dropped
  uint32_t edge_zones;        // 17: 1 selects edge zones (0x400), exact start column, initial skip
  uint32_t page_end_variant;  // 18: page-end variant bits, 0x2000 or 0x200
  char* head_offsets;         // 19: head-offset string or NULL; owned by the job object
  int32_t start_column_offset;  // 20: added to the left edge in edge-zone mode, input pixels
  int32_t initial_skip_lines;   // 21: input lines skipped when a page opens in edge-zone mode
};
KV_ILP32_SIZE(BandWriterParams, 88);
