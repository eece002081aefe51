// Public interface of the weave engine: the weave_open family and the records
// that cross it. The band writer is its only caller inside the library; the
// functions are also exported as plain C functions.
#pragma once

#include <cstdint>

#include "platform/engine_output.h"
#include "platform/ilp32.h"

// Channel layout of the band planes given to weave_open.
enum ChannelLayout : int32_t {
  kLayoutOne = 0,    // one channel
  kLayoutFour = 1,   // four channels
  kLayoutThree = 2,  // three channels
  kLayoutSix = 3,    // six channels
  kLayoutSeven = 7,  // seven channels
};

// Printer parameter 10001: the class of print mode the engine is opened for.
using ModeClass = int32_t;

// A band of raster lines in the full form.
struct BandDescriptor {
  uint32_t left_pad;        // zero bytes stored ahead of each channel line
  uint32_t bytes_per_line;  // bytes per channel line and distance between lines of a plane
  uint32_t first_line;      // first raster line of the band
  uint32_t line_count;      // lines in the band
  unsigned char* planes[12];  // one per plane, NULL where the band is blank
};
KV_ILP32_SIZE(BandDescriptor, 64);

// A band of raster lines in the short form: six planes first.
struct ShortBandDescriptor {
  unsigned char* planes[6];
  uint32_t left_pad;
  uint32_t bytes_per_line;
  uint32_t first_line;
  uint32_t line_count;
};
KV_ILP32_SIZE(ShortBandDescriptor, 40);

// What weave_put_band is given: kind 0 a ShortBandDescriptor, kind 1 a BandDescriptor.
struct BandInput {
  int32_t kind;
  void* band;
};

// Printable length and mode variant for weave_open (kind 0), with a
// head-offset string (kind 1).
struct HeadOffsetData0 {
  int32_t printable_length;
  int16_t mode_variant;
};
struct HeadOffsetData1 {
  int32_t printable_length;
  int16_t mode_variant;
  char* head_offsets;
};
struct HeadOffsetOption {
  int32_t kind;
  void* data;
};

// Selectors of weave_set_option.
enum TAG_OPTION : int32_t {
  TAG_OPTION_COMPRESSION = 0,      // compression on or off
  TAG_OPTION_LEFT_POSITION = 1,    // left position in dots
  TAG_OPTION_FIRST_PRINTABLE = 2,  // first printable raster line
  TAG_OPTION_FIRST_PASS_WIDTH = 3, // first-pass width in dots
};

// Selectors of weave_get_value.
enum TAG_VALUE : int32_t {
  TAG_VALUE_TOP_OFFSET1 = 0,   // first top offset (u16)
  TAG_VALUE_TOP_OFFSET2 = 1,   // second top offset (u16)
  TAG_VALUE_PAGE_LENGTH = 2,   // page length as opened (i32)
  TAG_VALUE_PAGE_START = 3,    // first byte of the page-start list (u16)
  TAG_VALUE_DOT_SIZE = 4,      // dot-size code (u16)
};

// Each returns 1 for success and 0 for failure; the reason stays in the engine.
KV_EXPORT int weave_open(void** handle, ChannelLayout layout, uint16_t x_dpi, uint16_t y_dpi,
                         ModeClass mode_class, uint32_t option_flags, uint32_t start_column,
                         uint32_t bytes_per_line, int32_t page_length, EngineSink* sink,
                         HeadOffsetOption* option);
KV_EXPORT int weave_open16(void** handle, ChannelLayout layout, uint16_t x_dpi, uint16_t y_dpi,
                           ModeClass mode_class, uint16_t option_flags, uint16_t start_column,
                           uint16_t bytes_per_line, int32_t page_length, EngineSink* sink);
KV_EXPORT int weave_close(void* handle);
KV_EXPORT int weave_put_band(void* handle, const BandInput* input, int end, int flush, int blank);
KV_EXPORT int weave_put_lines(void* handle, const ShortBandDescriptor* band, int end, int flush,
                              int blank);
KV_EXPORT int weave_set_option(void* handle, TAG_OPTION selector, long value);
KV_EXPORT int weave_get_value(void* handle, TAG_VALUE selector, void* out, long size);
KV_EXPORT int weave_query_memory(ChannelLayout layout, uint16_t x_dpi, uint16_t y_dpi,
                                 ModeClass mode_class, uint32_t option_flags,
                                 uint32_t bytes_per_line, EngineSink* sink,
                                 HeadOffsetOption* option, uint32_t sizes[4]);
