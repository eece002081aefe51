// The keyword options and sizes of a job for the keyword interface, with the
// typical jobs of the tests.
#pragma once

#include <cstdint>
#include <cstdio>

#include "api/libprt.h"

namespace kvtest {

// The keywords and sizes of a job (by default a colour photo job on A4 at
// 720 dpi); turned into JobParams by Params().
struct JobKeywords {
  const char* paper_size = "A4";
  const char* color = "COLOR";
  const char* resolution = "720";
  const char* direction = "OFF";
  const char* paper_source = "AUTO";
  const char* media = "KVPHOTO";
  const char* quality = "PHOTO1440";
  const char* weave = "OFF";
  const char* ink_set = "CMYK";
  const char* roll_mode = "NONE";
  int32_t left_margin = 0;
  int32_t top_margin = 0;
  int32_t paper_width = 5952;
  int32_t paper_length = 8418;
  int32_t page_width = 5952;
  int32_t page_length = 8418;

  JobParams Params(FILE* stream) const {
    JobParams p = {};
    p.stream = stream;
    p.paper_size = paper_size;
    p.color = color;
    p.resolution = resolution;
    p.direction = direction;
    p.paper_source = paper_source;
    p.media = media;
    p.quality = quality;
    p.left_margin = left_margin;
    p.top_margin = top_margin;
    p.paper_width = paper_width;
    p.paper_length = paper_length;
    p.page_width = page_width;
    p.page_length = page_length;
    p.weave = weave;
    p.ink_set = ink_set;
    p.roll_mode = roll_mode;
    return p;
  }
};

// A colour draft job on plain A4 paper at 360 dpi that the print-mode table
// accepts.
inline JobKeywords plain_keywords() {
  JobKeywords k;
  k.resolution = "360";
  k.direction = "ON";
  k.media = "PLAIN";
  k.quality = "DRAFT";
  k.paper_width = 2976;
  k.paper_length = 4209;
  k.page_width = 2880;
  k.page_length = 4000;
  return k;
}

}  // namespace kvtest
