// Records that the page renderer builds for each page and hands to the colour
// engine and the halftone engines: conversion options, colour parameters and
// the tag table.
#pragma once

#include <cstdint>

#include "platform/ilp32.h"

// One {tag, value} entry; values of most tags are addresses, so pointer-sized.
struct TagValue {
  int32_t tag;     // 1 gamma, 256 tone block, 257 tone record, 272/288 pre-LUT, 512 ink IDs, 768
  intptr_t value;  // the tag's value or the address it names
};
KV_ILP32_SIZE(TagValue, 8);

// {count; count entries; 0}. The renderer's table has room for two entries;
// callers of the engines may pass longer tables laid out the same way.
struct TagValueTable {
  int32_t count;        // entries in use
  TagValue entries[2];  // tag 1 first, then tag 512
  int32_t end;          // 0; not read
};
KV_ILP32_SIZE(TagValueTable, 24);

// The 13 words of conversion options, per page.
struct ConversionOptions {
  int32_t halftone_method;  // 0: halftone method of the page
  int32_t reserved1;        // 1: 0 from the renderer
  int32_t pixel_format;     // 2: engine pixel format, 0 for the single-ink job
  int32_t ink_set;          // 3: engine ink-set code; 0 and 5 pick the Original engine
  int32_t x_dpi;            // 4: output x resolution
  int32_t y_dpi;            // 5: output y resolution
  int32_t bits_per_dot;     // 6: bits per dot
  int32_t x_step;           // 7: x step of the geometry; -1 = two input pixels per dot
  int32_t reserved8;        // 8: 0
  int32_t line_width;       // 9: dots per line rounded up to a multiple of 8
  int32_t step_mode;        // 10: step-mode flag
  int32_t step_marker;      // 11: kStepModeMarker when words 10 and 11 are filled
  int32_t reserved12;       // 12: 0
};
KV_ILP32_SIZE(ConversionOptions, 52);

constexpr int32_t kStepModeMarker = 0x000300C8;

// The 15 words of the page's colour parameters.
struct ColorConvParams {
  int32_t reserved0;          // 0: 0; the image adjustment refuses other values
  int32_t adjustments[6];     // 1-6: two tone-curve controls, saturation, R, G, B offsets
  int32_t config_value2;      // 7: second printer configuration value, 0 when absent
  int32_t config_value;       // 8: printer configuration value
  int32_t page_reserved;      // 9: the page's reserved word
  int32_t matching_type;      // 10: colour-matching type of the engine: 0, 2, 4, 5, 6
  int32_t reserved11;         // 11: 0 from the renderer
  int32_t reserved12;         // 12: 0
  int32_t reserved13;         // 13: 0
  const TagValueTable* tags;  // 14: the tag table, or NULL
};
KV_ILP32_SIZE(ColorConvParams, 60);
KV_ILP32_OFFSET(ColorConvParams, tags, 56);
