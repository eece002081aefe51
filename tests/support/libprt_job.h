// Runs whole jobs through the keyword interface into a temporary stream and
// cuts the stream where each call left it: the job start, every page, the
// job end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "api/libprt.h"
#include "tests/support/job_keywords.h"

namespace kvtest {

using Bytes = std::vector<uint8_t>;

// Fills one source line of a page: width pixels of 3 bytes (colour) or 1
// byte (monochrome).
using LineSource = std::function<void(int line, uint8_t* pixels)>;

struct PagePlan {
  const char* color_matching = "PHOTO";
  LineSource source;
  int band_lines = 64;
  bool with_attributes = false;  // libprt_out_at with an attribute plane of 1s
  int end_flag = 0;
};

// What a job left on its stream, cut at the calls, and the calls' results.
struct JobRecord {
  int init = -1;
  std::vector<int> page_results;  // page_init, worst band result, page_end per page
  int end = -1;
  Bytes start;               // written by libprt_init
  std::vector<Bytes> pages;  // written by each page's bands and page end
  Bytes end_bytes;           // written by libprt_end
};

// Runs a job of the given pages. Stops at the first failing call (results
// after it stay -1) but always ends a begun job.
JobRecord RunJob(const JobKeywords& job, const std::vector<PagePlan>& pages);

// Removes the page-end commands of the sequencer (LF, FF, ESC + n) from the
// tail of a page's bytes, leaving what the weave engine wrote.
Bytes RasterPart(const Bytes& page);

}  // namespace kvtest
