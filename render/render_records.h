// Records of the page path: the page settings, the renderer settings that the
// job object builds for each page's renderer, and a band's rectangle and pixels.
#pragma once

#include <cstdint>

#include "platform/ilp32.h"

class RasterGeometry;
class RasterSink;

// One page's settings, given to BeginPage.
struct PageSettings {
  uint16_t version;            // 1
  int32_t color_matching;      // colour-matching mode; -1 opens no colour engine
  int32_t rotation;            // 0 rows become output lines, nonzero columns do
  int32_t halftone_method;     // halftone method of the page
  int32_t adjustments[6];      // the six colour adjustments, -50..+50 each
  int32_t gamma_level;         // gamma in hundredths, 0 = none
  int32_t reserved;            // must be 0
  const void* ink_id_records;  // InkIdRecord list or NULL
  int32_t table_flag;          // nonzero: pass a tag table even when it is empty
};
KV_ILP32_SIZE(PageSettings, 56);
KV_ILP32_OFFSET(PageSettings, ink_id_records, 48);

// The 22 words that each page's renderer is built from. Words that hold
// addresses are pointer-sized.
struct RendererSettings {
  int32_t pixel_format;          // 0: source pixel format of the bands
  int32_t ink_set;               // 1: ink-set code; 0 is the single-ink job
  int32_t page_width;            // 2: input pixels; bands are clipped to it
  int32_t page_length;           // 3: input lines
  int32_t config_value;          // 4: printer parameter 10000
  int32_t zone_mode1;            // 5: option A bit 0
  int32_t mode_variant;          // 6: option A bit 1
  int32_t mirror;                // 7: option B bit 7
  int32_t bottom_up;             // 8: option B bit 8
  int32_t config_value2;         // 9: parameter 11014, -1 absent
  int32_t engine_bits_per_dot;   // 10: parameter 11015, -1 takes the geometry's
  int32_t engine_ink_set;        // 11: parameter 11016, -1 takes word 1
  uint32_t engine_pixel_format;  // 12: parameter 12000, zero-extended
  uint32_t step_mode;            // 13: parameter 12001, zero-extended
  uint32_t step_flags;           // 14: parameter 12002/12003 in the low half
  RasterGeometry* geometry;      // 15: the job's geometry and line buffer
  const PageSettings* page;      // 16: the page's settings
  RasterSink* sink;              // 17: the job's line sink
  int32_t rgb_correction;        // 18: 0 none, 1 strong, 2 mild
  int32_t grey_expansion;        // 19: option B bit 18
  int32_t ext_present;           // 20: 1 when extension option 0 is present
  int32_t ext_value;             // 21: extension option 0, 0 when absent
};
KV_ILP32_SIZE(RendererSettings, 88);
KV_ILP32_OFFSET(RendererSettings, geometry, 60);
KV_ILP32_OFFSET(RendererSettings, rgb_correction, 72);

// A band's rectangle; right and bottom are exclusive.
struct BandRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};
KV_ILP32_SIZE(BandRect, 16);

// A band's pixels, or its attribute plane (one byte per pixel).
struct BandBitmap {
  int32_t bytes_per_line;
  unsigned char* data;
};
KV_ILP32_SIZE(BandBitmap, 8);
