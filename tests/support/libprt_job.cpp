// Whole jobs through the keyword interface, cut where each call left the stream.
#include "tests/support/libprt_job.h"

#include <algorithm>
#include <cstdio>

namespace kvtest {
namespace {

// Bytes the stream gained since the last call.
Bytes take_new(FILE* f, long& read_to) {
  // The stream is open for both writing and reading, and C requires a flush or a seek between the
  // two. Flushing also brings the buffered bytes to the file before the new ones are read back.
  std::fflush(f);
  const long end = std::ftell(f);
  Bytes out(static_cast<size_t>(end - read_to));
  std::fseek(f, read_to, SEEK_SET);
  const size_t got = out.empty() ? 0 : std::fread(out.data(), 1, out.size(), f);
  out.resize(got);
  // Seeks again after reading so that the library's next write is allowed and lands at the end.
  std::fseek(f, 0, SEEK_END);
  read_to = end;
  return out;
}

// Worst of two results: any failure beats success.
int worse(int a, int b) { return a != 0 ? a : b; }

// Calls the source with page line numbers while filling the band buffer from its top. With 100
// lines and bands of 64, it sends 64 lines and then 36. A failing band ends the loop.
int run_page(LibprtHandle* handle, const JobKeywords& job, const PagePlan& plan) {
  const bool mono = std::string(job.color) == "MONO";
  const int bytes_per_pixel = mono ? 1 : 3;
  const int width = job.page_width;
  // A band height of zero or less would keep the loop from advancing.
  const int band_lines = std::max(1, plan.band_lines);
  std::vector<uint8_t> pixels(static_cast<size_t>(bytes_per_pixel) * width * band_lines);
  std::vector<uint8_t> attributes(static_cast<size_t>(width) * band_lines, 1);
  int result = 0;
  for (int first = 0; first < job.page_length && result == 0; first += band_lines) {
    const int n = std::min(band_lines, job.page_length - first);
    for (int i = 0; i < n; ++i)
      plan.source(first + i, pixels.data() + static_cast<size_t>(i) * bytes_per_pixel * width);
    if (plan.with_attributes) {
      const AttributePlane plane = {width, attributes.data()};
      const BandAtParams band = {width, bytes_per_pixel * width, n, pixels.data(), &plane};
      result = worse(result, libprt_out_at(handle, &band));
    } else {
      const BandParams band = {width, bytes_per_pixel * width, n, pixels.data()};
      result = worse(result, libprt_out(handle, &band));
    }
  }
  return result;
}

}  // namespace

JobRecord RunJob(const JobKeywords& job, const std::vector<PagePlan>& pages) {
  JobRecord record;
  FILE* stream = std::tmpfile();
  if (stream == nullptr) return record;
  long read_to = 0;
  const JobParams params = job.Params(stream);
  LibprtHandle* handle = nullptr;
  record.init = libprt_init(&handle, &params);
  record.start = take_new(stream, read_to);
  if (record.init == kLibprtOk) {
    for (const PagePlan& plan : pages) {
      const PageParams page = {plan.color_matching, "ED", {0, 0, 0, 0, 0, 0}};
      const int begin = libprt_page_init(handle, &page);
      // A failed page start adds this one result and no entry in pages. If page two fails so,
      // there are four results and one page.
      record.page_results.push_back(begin);
      if (begin != kLibprtOk) break;
      const int bands = run_page(handle, job, plan);
      record.page_results.push_back(bands);
      const int end = libprt_page_end(handle, plan.end_flag);
      record.page_results.push_back(end);
      // Nothing is read between page start and here, so these bytes include what libprt_page_init
      // wrote. They are taken before the break so a failed page keeps its output.
      record.pages.push_back(take_new(stream, read_to));
      if (bands != kLibprtOk || end != kLibprtOk) break;
    }
  }
  if (handle != nullptr) record.end = libprt_end(handle);
  record.end_bytes = take_new(stream, read_to);
  std::fclose(stream);
  return record;
}

// Strips backwards until neither pattern matches: for a tail of ESC + 0 FF, the FF goes first and
// then the three-byte command.
Bytes RasterPart(const Bytes& page) {
  size_t end = page.size();
  for (;;) {
    if (end >= 1 && (page[end - 1] == 0x0A || page[end - 1] == 0x0C)) {
      --end;
    } else if (end >= 3 && page[end - 3] == 0x1B && page[end - 2] == '+') {
      end -= 3;
    } else {
      break;
    }
  }
  return Bytes(page.begin(), page.begin() + static_cast<long>(end));
}

}  // namespace kvtest
