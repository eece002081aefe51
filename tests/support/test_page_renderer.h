// A page renderer for job-object tests: writes known dot planes into the
// raster geometry's line buffer and hands them to the line sink, two lines
// at a time, and records how it was built and used.
#pragma once

#include <cstdint>

#include "job/page_renderer.h"

namespace kvtest {

// What the test renderers of a process did; reset by each TestRendererLog::Reset.
struct TestRendererLog {
  int created = 0;
  int deleted = 0;
  int bands = 0;
  int fail_band_at = 0;            // the n-th band (1 = first, counted over the log) fails; 0: none
  bool fail_create = false;        // the factory throws "HT Exception"
  RendererSettings settings = {};  // of the last renderer built
  PageSettings page = {};          // its page, copied

  static TestRendererLog& Get();
  static void Reset() { Get() = TestRendererLog(); }
};

// The byte of plane k in output line n of the page (every byte of the line).
uint8_t test_dot_byte(uint32_t line, int plane);

// The factory to put in PrintJobSeams.
PageRenderer* create_test_renderer(const RendererSettings* settings);

}  // namespace kvtest
