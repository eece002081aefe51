// Fuzz target: the keyword interface as a print filter calls it. The input
// chooses every keyword (from the option tables, or a word no table holds),
// every size and margin, and a sequence of pages, bands and page ends.
#include "api/libprt.h"
#include "api/option_tables.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_keywords.h"

namespace {

// A keyword of the table, or now and then one that no table holds.
const char* keyword(kvfuzz::Input& in, int table) {
  static const char* const kStrangers[] = {"", "color", "A3", "3", "BEST", "NONE"};
  if (in.u8() >= 240) return kStrangers[in.below(6)];
  return kvfuzz::table_keyword(in, table);
}

// One band with a buffer as large as its record says.
int send_band(kvfuzz::Input& in, LibprtHandle* job, bool mono, bool with_attributes) {
  BandParams band = {};
  band.width = in.size_value(700);
  band.height = in.size_value(40);
  const int32_t pixel = mono ? 1 : 3;
  const int64_t least = band.width > 0 ? int64_t{band.width} * pixel : 0;
  band.bytes_per_line = in.flag() ? static_cast<int32_t>(least) + in.below(8) : in.size_value(2100);
  std::vector<uint8_t> pixels;
  // Negative sizes come without pixels: the call must refuse them.
  if (band.width > 0 && band.height > 0 && band.bytes_per_line >= least) {
    const int64_t bytes = int64_t{band.bytes_per_line} * (band.height - 1) + least;
    if (bytes > (4 << 20)) return 0;
    pixels.resize(static_cast<size_t>(bytes));
    const std::vector<uint8_t> seed = in.bytes(64);
    for (size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = seed.empty() ? static_cast<uint8_t>(i) : seed[i % seed.size()] + i / 997;
  } else if (band.width > 0 && band.height > 0) {
    return 0;  // a band whose lines overlap is not what the interface allows
  }
  band.data = pixels.empty() ? nullptr : pixels.data();
  if (!with_attributes) return libprt_out(job, &band);
  const size_t plane_bytes =
      pixels.empty() ? 1 : static_cast<size_t>(band.width) * static_cast<size_t>(band.height);
  std::vector<uint8_t> plane(plane_bytes, 0);
  for (size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<uint8_t>(i * 7);
  AttributePlane attributes = {band.width > 0 ? band.width : 0, plane.data()};
  const BandAtParams at = {band.width, band.bytes_per_line, band.height, band.data, &attributes};
  return libprt_out_at(job, &at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvfuzz::keep_resource_libraries();
  kvfuzz::Input in(data, size);
  JobParams params = {};
  kvfuzz::read_job_options(in, params, keyword,
                           [](kvfuzz::Input& i) { return keyword(i, kInkSetOptions); });
  params.page_width = in.size_value(700);
  params.page_length = in.size_value(400);

  LibprtHandle* job = nullptr;
  const int init = libprt_init(&job, &params);
  if (init != 0 && init != 4) return 0;  // no handle
  const bool mono = params.color != nullptr && std::strcmp(params.color, "MONO") == 0;
  for (int step = 0; step < 12 && !in.empty(); ++step) {
    switch (in.below(5)) {
      case 0: {
        PageParams page = {};
        page.color_matching = keyword(in, kColorMatchingOptions);
        page.halftone = keyword(in, kHalftoneOptions);
        for (int32_t& a : page.adjustments) a = static_cast<int8_t>(in.u8()) % 64;
        libprt_page_init(job, &page);
        break;
      }
      case 1:
      case 2:
        send_band(in, job, mono, false);
        break;
      case 3:
        send_band(in, job, mono, true);
        break;
      default:
        libprt_page_end(job, in.flag());
        break;
    }
  }
  libprt_end(job);
  return 0;
}
