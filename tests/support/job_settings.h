// Job settings of typical jobs for the stand-in printer, for unit tests of the
// job configuration, the job sequencer and the job object.
#pragma once

#include <cstring>

#include "job/job_records.h"

namespace kvtest {

// What the typical jobs share: a colour job of the four-ink set, two bits per
// dot, on A4 (9) from the automatic sheet feeder (7).
inline JobSettings colour_job() {
  JobSettings s;
  std::memset(&s, 0, sizeof s);
  s.version = 5;
  s.pixel_format = 1;
  s.ink_set_code = 1;
  s.bits_per_dot = 2;
  s.option_b = 0x80000000u;
  s.paper_source = 7;
  s.paper_size = 9;
  s.mode_variant = -1;
  s.ink_set = 1;
  return s;
}

// A colour photo job: KVPHOTO (272), 720 dpi in, 1440 x 720 dpi out, weave on.
inline JobSettings photo_job() {
  JobSettings s = colour_job();
  s.input_x_dpi = 720;
  s.input_y_dpi = 720;
  s.output_x_dpi = 1440;
  s.output_y_dpi = 720;
  s.paper_width = 5952;
  s.paper_length = 8418;
  s.page_width = 5952;
  s.page_length = 8418;
  s.page_width2 = 5952;
  s.page_length2 = 8418;
  s.left_offset = 0;
  s.top_margin = 84;
  s.media_code = 272;
  s.option_a = 1;
  return s;
}

// A draft job on plain paper (1): 360 dpi in, 720 x 360 dpi out, weave off.
inline JobSettings plain_job() {
  JobSettings s = colour_job();
  s.input_x_dpi = 360;
  s.input_y_dpi = 360;
  s.output_x_dpi = 720;
  s.output_y_dpi = 360;
  s.paper_width = 2976;
  s.paper_length = 4209;
  s.page_width = 2880;
  s.page_length = 4000;
  s.page_width2 = 2880;
  s.page_length2 = 4000;
  s.left_offset = 58;
  s.top_margin = 42;
  s.media_code = 1;
  s.option_a = 4;
  return s;
}

// The same job in monochrome.
inline JobSettings mono_job() {
  JobSettings s = photo_job();
  s.pixel_format = 0;
  s.ink_set_code = 0;
  s.ink_set = 0;
  return s;
}

}  // namespace kvtest
