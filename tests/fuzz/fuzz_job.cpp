// Fuzz target: the lower job interface. A job of keyword options the tables
// accept is set up as the keyword interface would, then the input changes
// the settings record (version, pixel format, optional records and texts),
// the page settings, and the source and band rectangles of each band.
#include <algorithm>
#include <string>

#include "api/job_setup.h"
#include "api/option_tables.h"
#include "api/resource_library.h"
#include "job/job_interface.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_keywords.h"

namespace {

int discard(void*, const char*, unsigned) { return 1; }

// Everything the settings may point to, kept for the job's life.
struct Extras {
  // Filled by build_job_setup, while change_settings fills the other records.
  RollModeRecord roll = {};
  RawDataRecord raw = {};
  std::vector<uint8_t> raw_bytes;
  std::string head_offset;
  ExtSettingsRecord ext = {};
  JobNameRecord name = {};
  std::vector<uint8_t> key_bytes;
  std::string first_text, second_text;
  SizeOverrideRecord size = {};
};

// Each bit of the first byte turns on one group of changes, and a clear bit leaves that group as
// the setup made it. An empty input reads as 0 and changes nothing.
void change_settings(kvfuzz::Input& in, JobSettings& s, Extras& x) {
  const uint8_t what = in.u8();
  if (what & 1) s.version = static_cast<uint16_t>(in.below(8));
  if (what & 2) s.pixel_format = static_cast<int32_t>(in.below(10)) - 1;
  if (what & 4) {
    x.raw_bytes = in.bytes(in.below(300));
    // Taken only after raw_bytes has its final content, since assigning to the vector can move its
    // storage.
    x.raw.data = x.raw_bytes.data();
    // The bytes as long as the record says, or a length of 0 or below.
    x.raw.length = in.flag() ? static_cast<int32_t>(x.raw_bytes.size())
                             : -static_cast<int32_t>(in.below(4));
    s.raw_data = &x.raw;
  }
  if (what & 8) {
    const std::vector<uint8_t> text = in.bytes(in.below(40));
    // The text may contain zero bytes, and a reader of the C string then stops at the first one.
    x.head_offset.assign(text.begin(), text.end());
    s.head_offset = x.head_offset.c_str();
  }
  if (what & 16) {
    x.ext.version = static_cast<uint16_t>(in.below(3));
    x.ext.flags = in.u8();
    x.ext.option0 = in.i32();
    x.ext.option1 = static_cast<int16_t>(in.u16());
    x.ext.option2 = static_cast<int16_t>(in.u16());
    x.ext.option3 = in.u16();
    x.ext.option4 = in.u16();
    x.ext.option5 = in.i32();
    x.ext.option6 = static_cast<int16_t>(in.u16());
    s.ext = &x.ext;
  }
  if (what & 32) {
    x.name.version = static_cast<uint16_t>(in.below(3));
    x.key_bytes = in.bytes(7);
    // bytes() returns fewer than seven when the input runs short; the rest is filled with zeros so
    // the key always has its full length.
    x.key_bytes.resize(7, 0);
    x.name.key_bytes = x.key_bytes.data();
    x.name.key_count = static_cast<int32_t>(in.below(10)) - 1;
    const std::vector<uint8_t> a = in.bytes(in.below(300));
    const std::vector<uint8_t> b = in.bytes(in.below(40));
    x.first_text.assign(a.begin(), a.end());
    x.second_text.assign(b.begin(), b.end());
    x.name.first_text = x.first_text.c_str();
    x.name.second_text = x.second_text.c_str();
    // A text's length is at most what it holds, or absent (-2).
    x.name.first_length = in.flag() ? -2 : static_cast<int32_t>(in.below(a.size() + 1));
    x.name.second_length = in.flag() ? -2 : static_cast<int32_t>(in.below(b.size() + 1));
    s.job_name = &x.name;
  }
  if (what & 64) {
    x.size.width1 = in.size_value(700);
    x.size.length1 = in.size_value(400);
    x.size.width2 = in.size_value(700);
    x.size.length2 = in.size_value(400);
    x.size.start_column = in.size_value(64);
    x.size.initial_skip = in.size_value(64);
    s.size_override = &x.size;
    // The record is tried with and without this option bit being set here, so its presence and the
    // bit vary separately.
    if (in.flag()) s.option_b |= 1u << 16;
  }
  if (what & 128) {
    // Flips one of bits 0 to 30, and may undo the bit 16 set just above.
    s.option_b ^= 1u << in.below(31);
    s.copies = in.size_value(3);
    s.extra_key = in.size_value(20);
    s.mode_variant = static_cast<int16_t>(static_cast<int32_t>(in.below(4)) - 1);
  }
}

// A rectangle near the band's, sometimes anywhere.
BandRect rect(kvfuzz::Input& in) {
  BandRect r = {};
  // About four in five rectangles are ordered, up to 599 wide and 39 high. The others may be
  // inverted, negative or at the ends of the 32-bit range.
  if (in.u8() < 200) {
    r.left = static_cast<int32_t>(in.below(8));
    r.top = static_cast<int32_t>(in.below(8));
    r.right = r.left + static_cast<int32_t>(in.below(600));
    r.bottom = r.top + static_cast<int32_t>(in.below(40));
  } else {
    r.left = in.size_value(64);
    r.top = in.size_value(64);
    r.right = in.size_value(700);
    r.bottom = in.size_value(64);
  }
  return r;
}

// One band: the bitmap holds the rows and columns that the source rectangle
// names within the band (the renderer clips both in unsigned arithmetic),
// with four bytes per pixel, the widest pixel format.
void send_band(kvfuzz::Input& in, PrintJob* job) {
  const BandRect source = rect(in);
  const BandRect band = in.flag() ? source : rect(in);
  // The difference is taken in 64 bits because extreme edges would overflow 32-bit signed
  // arithmetic. The cast then wraps an inverted band: left 10 and right 4 give 4294967290.
  const uint32_t band_width = static_cast<uint32_t>(int64_t{band.right} - band.left);
  const uint32_t band_rows = static_cast<uint32_t>(int64_t{band.bottom} - band.top);
  // The bitmap starts at column 0, so the source's right edge is the number of columns it must
  // hold, capped by the band width. Right 300 with a band from 10 to 210 needs 200 columns.
  const uint64_t columns = std::min(static_cast<uint32_t>(source.right), band_width);
  const uint64_t rows = std::min(static_cast<uint32_t>(source.bottom), band_rows);
  const uint64_t bytes_per_line = columns * 4 + in.below(4);
  // The line length is tested first, which keeps the product within 64 bits. The row limit is
  // needed as well, because a line of 0 bytes would let a huge row count through the size test.
  if (bytes_per_line > INT32_MAX || bytes_per_line * rows > (8u << 20) || rows > 4096) return;
  std::vector<uint8_t> pixels(static_cast<size_t>(bytes_per_line * rows));
  const std::vector<uint8_t> seed = in.bytes(32);
  // The XOR with i >> 9 alters the repeated seed every 512 bytes, so distant parts of the bitmap
  // differ.
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = seed.empty() ? static_cast<uint8_t>(i * 3) : seed[i % seed.size()] ^ (i >> 9);
  std::vector<uint8_t> attributes(static_cast<size_t>(columns * rows), 0x40);
  BandBitmap bitmap = {static_cast<int32_t>(bytes_per_line), pixels.data()};
  BandBitmap plane = {static_cast<int32_t>(columns), attributes.data()};
  // Both planes are local and vanish when this function returns, so they serve this one call only.
  RenderBand(job, &source, &bitmap, in.flag() ? &plane : nullptr, &band, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Comes before the job loads its own library, so the unload at the end doesn't remove it from
  // the process.
  kvfuzz::keep_resource_libraries();
  kvfuzz::Input in(data, size);
  JobParams params = {};
  kvfuzz::read_job_options(in, params, kvfuzz::table_keyword,
                           [](kvfuzz::Input& i) { return i.flag() ? "CMYK" : "DEFAULT"; });
  params.page_width = 1 + static_cast<int32_t>(in.below(700));
  params.page_length = 1 + static_cast<int32_t>(in.below(400));

  Extras extras;
  JobSetup setup = {};
  // Options that the setup refuses end the run here, before a library is loaded that would need
  // unloading.
  if (build_job_setup(params, &extras.roll, &setup) != 0) return 0;
  if (load_resource_library(setup.library_ink_set) == 0) return 0;
  finish_ink_set(&setup);
  // A copy is changed, so the record inside setup keeps the accepted values.
  JobSettings settings = setup.settings;
  change_settings(in, settings, extras);
  OutputSink sink = {};
  sink.write = discard;

  PrintJob* job = nullptr;
  // The result is not looked at, so the calls below also run on a job whose changed settings were
  // refused.
  BeginJob(&job, &settings, &sink);
  for (int step = 0; step < 10 && !in.empty(); ++step) {
    // Bands get two of the four choices. The order is free, so a band may come before any page and
    // a page may begin while another is open.
    switch (in.below(4)) {
      case 0: {
        PageSettings page = {};
        page.version = static_cast<uint16_t>(in.below(3));
        static const int32_t kMatching[] = {-1, 0, 1, 2, 3, 4, 5, 10, 11, 12, 99};
        page.color_matching = in.pick(kMatching);
        page.rotation = in.u8() < 200 ? 0 : in.i32();
        page.halftone_method = static_cast<int32_t>(in.below(6)) - 1;
        // Gives -63 to 63, as the remainder keeps the sign.
        for (int32_t& a : page.adjustments) a = static_cast<int8_t>(in.u8()) % 64;
        page.gamma_level = in.flag() ? 180 : in.size_value(400);
        page.reserved = in.u8() < 240 ? 0 : 1;
        page.table_flag = in.flag();
        BeginPage(job, &page);
        break;
      }
      case 1:
      case 2:
        send_band(in, job);
        break;
      default: {
        const PageEndRecord end = {static_cast<uint16_t>(in.below(3)), in.size_value(3)};
        FinishPageWith(job, &end);
        break;
      }
    }
  }
  // The job ends before its resource library is unloaded, and while the settings, extras and sink
  // it was given are still alive.
  FinishJob(job);
  unload_resource_library();
  return 0;
}
