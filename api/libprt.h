// The keyword job interface of libkv418t: the records a print filter fills
// and the six functions it calls, in the order libprt_init, then per page
// libprt_page_init, libprt_out / libprt_out_at, libprt_page_end, and finally
// libprt_end.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/ilp32.h"

// Results of the six functions.
enum LibprtResult : int {
  kLibprtOk = 0,
  kLibprtNoMemory = 1,
  kLibprtBadOption = 2,   // unknown keyword, no print mode, halftone refused, no resource library
  kLibprtWrongState = 3,  // call in the wrong state
  kLibprtFailed = 4,      // any other failure
};

// The job's keywords (NUL-terminated, compared exactly) and sizes.
struct JobParams {
  FILE* stream;              // every byte of the job is written here
  const char* paper_size;    // "A4", "LT", ...
  const char* color;         // "COLOR" or "MONO"
  const char* resolution;    // input resolution in dpi, both directions: "120", "360", "720"
  const char* direction;     // "OFF" or "ON"
  const char* paper_source;  // "AUTO", "ROLL", "TROLL", "T4AUTO"
  const char* media;         // "PLAIN", "VQN", ...
  const char* quality;       // "DRAFT" ... "SPHOTO2880"
  int32_t left_margin;       // input pixels
  int32_t top_margin;        // input lines
  int32_t paper_width;       // input pixels
  int32_t paper_length;      // input lines
  int32_t page_width;        // input pixels of the raster the host sends
  int32_t page_length;       // input lines of the raster the host sends
  const char* weave;         // "OFF", "ON", "SUPER"
  const char* ink_set;       // "DEFAULT", "CMYK", "CMYKcmDY", ...
  const char* roll_mode;     // "NONE", "1", "2"
};
KV_ILP32_SIZE(JobParams, 68);

// One page's keywords and colour adjustments.
struct PageParams {
  const char* color_matching;  // "PHOTO", "GRAPH", "AUTO", "NONE"
  const char* halftone;        // "ED"
  int32_t adjustments[6];      // -50..+50 each
};
KV_ILP32_SIZE(PageParams, 32);

// A band: RGB pixels (colour jobs) or grey bytes (monochrome jobs), top line
// first. The library may convert the pixels in place.
struct BandParams {
  int32_t width;  // pixels
  int32_t bytes_per_line;
  int32_t height;  // lines
  unsigned char* data;
};
KV_ILP32_SIZE(BandParams, 16);

// A band's attribute plane, one byte per pixel.
struct AttributePlane {
  int32_t bytes_per_line;
  unsigned char* data;
};
KV_ILP32_SIZE(AttributePlane, 8);

struct BandAtParams {
  int32_t width;
  int32_t bytes_per_line;
  int32_t height;
  unsigned char* data;
  const AttributePlane* attributes;
};
KV_ILP32_SIZE(BandAtParams, 20);

// The job, as libprt_init hands it out; released by libprt_end.
struct LibprtHandle;

// Once a call of a job has failed, every later call of that job returns
// that failure, also those that succeed on their own; the job still goes on
// to its end. Jobs of one process share the resource library: while a job
// is open, a job whose ink set needs the other library gets kLibprtBadOption.

KV_EXPORT int libprt_init(LibprtHandle** out, const JobParams* params);
KV_EXPORT int libprt_page_init(LibprtHandle* handle, const PageParams* params);
KV_EXPORT int libprt_out(LibprtHandle* handle, const BandParams* band);
KV_EXPORT int libprt_out_at(LibprtHandle* handle, const BandAtParams* band);
// flag nonzero selects the other page-end mode of the printer.
KV_EXPORT int libprt_page_end(LibprtHandle* handle, int flag);
KV_EXPORT int libprt_end(LibprtHandle* handle);
