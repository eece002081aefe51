// The keyword job interface inside the library: result mapping, the handle
// allocation and the resource library record across a job.
#include "api/libprt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "api/libprt_handle.h"
#include "api/resource_library.h"
#include "job/print_job.h"
#include "platform/platform.h"
#include "tests/support/case_name.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/job_keywords.h"
#include "tests/support/libprt_job.h"
#include "tests/support/standin_control.h"

namespace {

TEST(MapResultCode, StatusesToResults) {
  struct Case {
    int status;
    int result;
  };
  // Only memory and wrong-state failures keep results of their own. The rest become 4, including
  // 7, a status given as a bare number to cover the fallback.
  for (const Case& c :
       {Case{kJobOk, 0}, Case{kJobNoMemory, 1}, Case{kJobWrongState, 3}, Case{kJobRefused, 4},
        Case{kJobNoJob, 4}, Case{kJobPartsFailed, 4}, Case{kJobOutputFailed, 4}, Case{7, 4}}) {
    EXPECT_EQ(map_result_code(c.status), c.result) << "status " << c.status;
  }
}

// The plain-paper job in roll mode 2.
JobParams plain_params(FILE* stream) {
  kvtest::JobKeywords k = kvtest::plain_keywords();
  // Mode 2 is chosen because it fills the roll record with values that differ from the keywords,
  // which makes the copy inside the handle checkable.
  k.roll_mode = "2";
  return k.Params(stream);
}

bool library_record_empty() {
  return global_dl_rscload.handle == nullptr && global_dl_rscload.get_rsc == nullptr &&
         global_dl_rscload.get_rsc2 == nullptr && global_dl_rscload.get_lut == nullptr;
}

class LibprtUnit : public testing::Test {
 protected:
  void SetUp() override {
    // Restores resources that an earlier test may have removed.
    standin_.Reset();
    stream_ = std::tmpfile();
    ASSERT_NE(stream_, nullptr);
  }
  void TearDown() override {
    // Turns off a pending allocation failure so that it cannot hit a later test.
    platform_fail_mem_alloc_at(0);
    std::fclose(stream_);
  }
  kvtest::StandIn standin_;
  FILE* stream_ = nullptr;
};

TEST_F(LibprtUnit, NoMemoryForTheHandle) {
  const JobParams params = plain_params(stream_);
  // A marker that is never dereferenced; finding it unchanged afterwards shows that a failed init
  // did not write to the caller's handle, not even a null.
  LibprtHandle* handle = reinterpret_cast<LibprtHandle*>(0x1);
  platform_fail_mem_alloc_at(1);
  EXPECT_EQ(libprt_init(&handle, &params), kLibprtNoMemory);
  EXPECT_EQ(handle, reinterpret_cast<LibprtHandle*>(0x1));
  EXPECT_TRUE(library_record_empty());
}

TEST_F(LibprtUnit, NoMemoryForTheJobObject) {
  const JobParams params = plain_params(stream_);
  LibprtHandle* handle = reinterpret_cast<LibprtHandle*>(0x1);
  platform_fail_mem_alloc_at(2);  // the handle's block first, then the job object
  EXPECT_EQ(libprt_init(&handle, &params), kLibprtNoMemory);
  EXPECT_EQ(handle, reinterpret_cast<LibprtHandle*>(0x1));
  EXPECT_TRUE(library_record_empty());
  EXPECT_EQ(resource_library_references(), 0);
  // Nothing has reached the stream, so the caller has no half-started job to finish.
  EXPECT_EQ(std::ftell(stream_), 0);
}

TEST_F(LibprtUnit, TheJobHoldsTheLibraryAndItsRollRecordUntilItsEnd) {
  const JobParams params = plain_params(stream_);
  LibprtHandle* handle = nullptr;
  ASSERT_EQ(libprt_init(&handle, &params), kLibprtOk);
  EXPECT_NE(handle->job, nullptr);
  EXPECT_NE(handle->row, nullptr);
  EXPECT_NE(global_dl_rscload.handle, nullptr);
  // The cast relies on the handle being at the start of the LibprtJob block. The record lives in
  // that block, so it must be read before libprt_end.
  const RollModeRecord& roll = reinterpret_cast<LibprtJob*>(handle)->roll;
  EXPECT_EQ(roll.version, 1);
  EXPECT_EQ(roll.mode, 2);
  EXPECT_EQ(roll.start_offset, 42);
  EXPECT_EQ(roll.length, 4209 + 42);
  EXPECT_EQ(libprt_end(handle), kLibprtOk);
  EXPECT_TRUE(library_record_empty());
}

TEST_F(LibprtUnit, FailedJobBeginStillUnloadsAtTheEnd) {
  // Without this resource the job cannot begin, but the library is already loaded by then.
  standin_.Remove(STANDIN_GETRSC, 21000);
  const JobParams params = plain_params(stream_);
  LibprtHandle* handle = nullptr;
  ASSERT_EQ(libprt_init(&handle, &params), kLibprtFailed);
  // Unlike the memory failures, this one does hand back a handle. The caller must still pass it to
  // libprt_end, which reports the failure again and unloads the library.
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->job, nullptr);
  EXPECT_NE(global_dl_rscload.handle, nullptr);
  EXPECT_EQ(libprt_end(handle), kLibprtFailed);
  EXPECT_TRUE(library_record_empty());
}

TEST_F(LibprtUnit, JobsShareTheLibraryUntilTheLastEnds) {
  const JobParams params = plain_params(stream_);
  LibprtHandle* first = nullptr;
  LibprtHandle* second = nullptr;
  ASSERT_EQ(libprt_init(&first, &params), kLibprtOk);
  // A copy, so that later checks compare against the first load and not against the live record.
  const ResourceLibrary loaded = global_dl_rscload;
  ASSERT_EQ(libprt_init(&second, &params), kLibprtOk);
  EXPECT_EQ(resource_library_references(), 2);
  EXPECT_EQ(global_dl_rscload.handle, loaded.handle);
  // A job on the other library would replace it under the open jobs.
  JobParams other = params;
  // DEFAULT needs another library than the two open jobs. It is refused as a bad option, and the
  // reference count stays at 2.
  other.ink_set = "DEFAULT";
  LibprtHandle* refused = reinterpret_cast<LibprtHandle*>(0x1);
  EXPECT_EQ(libprt_init(&refused, &other), kLibprtBadOption);
  EXPECT_EQ(refused, reinterpret_cast<LibprtHandle*>(0x1));
  EXPECT_EQ(resource_library_references(), 2);
  EXPECT_EQ(libprt_end(first), kLibprtOk);
  EXPECT_EQ(resource_library_references(), 1);
  // Ending one of two jobs must leave the library loaded at the same address, because the other
  // job still calls into it.
  EXPECT_EQ(global_dl_rscload.handle, loaded.handle);
  EXPECT_EQ(global_dl_rscload.get_rsc, loaded.get_rsc);
  EXPECT_EQ(libprt_end(second), kLibprtOk);
  EXPECT_EQ(resource_library_references(), 0);
  EXPECT_TRUE(library_record_empty());
}

// One job's calls, made one at a time, on its own stream.
class StepJob {
 public:
  StepJob(const kvtest::JobKeywords& keywords, kvtest::LineSource source, int band_lines)
      : keywords_(keywords), source_(std::move(source)), band_lines_(band_lines) {
    stream_ = std::tmpfile();
    const bool mono = std::string(keywords.color) == "MONO";
    bytes_per_pixel_ = mono ? 1 : 3;
    // Room for one full band, reused for each: 3 * 240 * 16 = 11520 bytes for the colour job
    // below.
    pixels_.resize(static_cast<size_t>(bytes_per_pixel_) * keywords.page_width * band_lines);
  }
  ~StepJob() {
    // Only the stream is closed here. The handle is not ended, so a test has to call End itself
    // while the stream is still open.
    if (stream_ != nullptr) std::fclose(stream_);
  }
  StepJob(const StepJob&) = delete;
  StepJob& operator=(const StepJob&) = delete;

  int Init() {
    const JobParams params = keywords_.Params(stream_);
    return libprt_init(&handle_, &params);
  }
  int PageInit() {
    // Each page counts its lines from 0, so a second page draws the same picture as the first.
    next_line_ = 0;
    const PageParams page = {"PHOTO", "ED", {0, 0, 0, 0, 0, 0}};
    return libprt_page_init(handle_, &page);
  }
  // The page's next count bands (all that are left when count is larger).
  int Bands(int count) {
    int result = 0;
    const int width = keywords_.page_width;
    for (int b = 0; b < count && next_line_ < keywords_.page_length && result == 0; ++b) {
      // The last band may be short: with 72 lines in bands of 16, the final one has 8.
      const int n = std::min(band_lines_, keywords_.page_length - next_line_);
      // The source gets the line number within the page, not within the band, so the picture does
      // not depend on how the calls are divided.
      for (int i = 0; i < n; ++i)
        source_(next_line_ + i,
                pixels_.data() + static_cast<size_t>(i) * bytes_per_pixel_ * width);
      const BandParams band = {width, bytes_per_pixel_ * width, n, pixels_.data()};
      result = libprt_out(handle_, &band);
      next_line_ += n;
    }
    return result;
  }
  int PageEnd() { return libprt_page_end(handle_, 0); }
  int End() { return libprt_end(handle_); }

  kvtest::Bytes Stream() {
    // Flushing and rewinding are needed before reading a stream that was just written. Reading
    // moves the position, so this is called only after the job has ended.
    std::fflush(stream_);
    std::rewind(stream_);
    kvtest::Bytes out;
    for (int ch = std::fgetc(stream_); ch != EOF; ch = std::fgetc(stream_))
      out.push_back(static_cast<uint8_t>(ch));
    return out;
  }

 private:
  kvtest::JobKeywords keywords_;
  kvtest::LineSource source_;
  int band_lines_;
  int bytes_per_pixel_ = 3;
  FILE* stream_ = nullptr;
  LibprtHandle* handle_ = nullptr;
  int next_line_ = 0;
  std::vector<uint8_t> pixels_;
};

kvtest::Bytes whole_stream(const kvtest::JobRecord& r) {
  kvtest::Bytes out = r.start;
  for (const kvtest::Bytes& page : r.pages) out.insert(out.end(), page.begin(), page.end());
  out.insert(out.end(), r.end_bytes.begin(), r.end_bytes.end());
  return out;
}

// Two jobs of one process, their calls interleaved, print what each prints
// alone: the second job reads its resources after the first has ended.
TEST_F(LibprtUnit, InterleavedJobsPrintWhatEachPrintsAlone) {
  // Stays in force for both the separate and the interleaved runs, so the time cannot make their
  // streams differ.
  kvtest::FixedClock clock;
  kvtest::JobKeywords colour = kvtest::plain_keywords();
  colour.page_width = 240;
  colour.page_length = 72;
  // The jobs differ in colour, width and length, so state leaking from one to the other would show
  // in the bytes. They must still share one library, or the second init would be refused.
  kvtest::JobKeywords mono = kvtest::JobKeywords();
  mono.color = "MONO";
  mono.page_width = 320;
  mono.page_length = 60;
  constexpr int kBandLines = 16;
  // A ramp across the line, shifted down the page.
  const kvtest::LineSource colour_ramp = [](int line, uint8_t* p) {
    for (int x = 0; x < 240; ++x) {
      p[3 * x] = static_cast<uint8_t>(x + line);
      p[3 * x + 1] = static_cast<uint8_t>(2 * x);
      p[3 * x + 2] = static_cast<uint8_t>(255 - x);
    }
  };
  const kvtest::LineSource grey_ramp = [](int line, uint8_t* p) {
    for (int x = 0; x < 320; ++x) p[x] = static_cast<uint8_t>((x * 255 / 319 + 3 * line) & 0xFF);
  };

  kvtest::PagePlan colour_page;
  colour_page.source = colour_ramp;
  colour_page.band_lines = kBandLines;
  kvtest::PagePlan grey_page;
  grey_page.source = grey_ramp;
  grey_page.band_lines = kBandLines;
  // These reference runs finish before the overlapping jobs open, so they have the library to
  // themselves.
  const kvtest::JobRecord colour_alone = kvtest::RunJob(colour, {colour_page});
  const kvtest::JobRecord mono_alone = kvtest::RunJob(mono, {grey_page, grey_page});
  ASSERT_EQ(colour_alone.init, kLibprtOk);
  ASSERT_EQ(colour_alone.end, kLibprtOk);
  ASSERT_EQ(mono_alone.init, kLibprtOk);
  ASSERT_EQ(mono_alone.end, kLibprtOk);
  ASSERT_EQ(mono_alone.pages.size(), 2u);

  StepJob a(colour, colour_ramp, kBandLines);
  StepJob b(mono, grey_ramp, kBandLines);
  ASSERT_EQ(a.Init(), kLibprtOk);
  ASSERT_EQ(b.Init(), kLibprtOk);
  EXPECT_EQ(a.PageInit(), kLibprtOk);
  EXPECT_EQ(b.PageInit(), kLibprtOk);
  // Each job stops after 32 lines and lets the other work in the middle of its page; the calls
  // with 99 then send whatever is left.
  EXPECT_EQ(a.Bands(2), kLibprtOk);
  EXPECT_EQ(b.Bands(2), kLibprtOk);
  EXPECT_EQ(a.Bands(99), kLibprtOk);
  EXPECT_EQ(b.Bands(99), kLibprtOk);
  EXPECT_EQ(a.PageEnd(), kLibprtOk);
  // The first job ends while the second still has a page open and another to print, so anything
  // released too early would break the second.
  EXPECT_EQ(a.End(), kLibprtOk);
  EXPECT_EQ(b.PageEnd(), kLibprtOk);
  EXPECT_EQ(b.PageInit(), kLibprtOk);
  EXPECT_EQ(b.Bands(99), kLibprtOk);
  EXPECT_EQ(b.PageEnd(), kLibprtOk);
  EXPECT_EQ(b.End(), kLibprtOk);
  EXPECT_TRUE(library_record_empty());

  const kvtest::Bytes a_stream = a.Stream();
  const kvtest::Bytes b_stream = b.Stream();
  EXPECT_EQ(a_stream, whole_stream(colour_alone));
  EXPECT_EQ(b_stream, whole_stream(mono_alone));
  // Both carry raster and end with the job end (remote "JE").
  for (const kvtest::Bytes* s : {&a_stream, &b_stream}) {
    // Two empty streams would also compare equal, so these searches make sure that real output was
    // produced.
    const uint8_t raster[2] = {0x1B, 0x69};
    EXPECT_NE(std::search(s->begin(), s->end(), raster, raster + 2), s->end());
    const uint8_t job_end[5] = {0x4A, 0x45, 0x01, 0x00, 0x00};
    EXPECT_NE(std::search(s->begin(), s->end(), job_end, job_end + 5), s->end());
  }
}

// The jobs of the size sweep below, with narrow pages so that one band is quick.
// 360 dpi draft on plain paper: 720 x 360 dpi out, ratios 2 across and 1 down.
kvtest::JobKeywords draft() {
  kvtest::JobKeywords k = kvtest::plain_keywords();
  k.page_width = 256;
  return k;
}

// 720 dpi on VQN paper in PHOTO2880: 2880 x 1440 dpi out, ratios 4 and 2.
kvtest::JobKeywords photo2880() {
  kvtest::JobKeywords k;
  k.media = "VQN";
  k.quality = "PHOTO2880";
  k.page_width = 256;
  return k;
}

// 720 dpi photo paper in PHOTO1440 on tractor auto-feed paper: 1440 x 720
// dpi out, ratios 2 and 1; the printer interleaves this mode.
kvtest::JobKeywords t4auto() {
  kvtest::JobKeywords k;
  k.paper_source = "T4AUTO";
  k.page_width = 256;
  return k;
}

struct SizeCase {
  const char* name;
  kvtest::JobKeywords job;
  bool prints;  // false: libprt_init refuses the job with 2
};

SizeCase with(const char* name, kvtest::JobKeywords job,
              const std::function<void(kvtest::JobKeywords&)>& change, bool prints) {
  change(job);
  return {name, job, prints};
}

constexpr int32_t kPow30 = 1 << 30;

// Both sides of every size limit of libprt_init. The weave engine takes pages
// and printable lengths of at most 2^30 output lines and start columns of at
// most 2^23 dots (the left offset of margin - 42/360 inch, scaled across and
// trimmed to a byte); the job start's page-length and page-format words hold
// 31 bits, the page format adding up to 32767 lines of the printer's own.
const std::vector<SizeCase>& size_cases() {
  using K = kvtest::JobKeywords;
  static const std::vector<SizeCase> table = {
      with(
          "draft_page_of_2_pow_30_lines", draft(),
          [](K& k) { k.page_length = k.paper_length = kPow30; }, true),
      with(
          "draft_page_of_2_pow_30_plus_1_lines", draft(),
          [](K& k) { k.page_length = k.paper_length = kPow30 + 1; }, false),
      with(
          "photo2880_page_of_2_pow_29_lines", photo2880(),
          [](K& k) { k.page_length = k.paper_length = kPow30 / 2; }, true),
      with(
          "photo2880_page_of_2_pow_29_plus_1_lines", photo2880(),
          [](K& k) { k.page_length = k.paper_length = kPow30 / 2 + 1; }, false),
      with(
          "photo2880_page_of_2_pow_30_minus_1_lines", photo2880(),
          [](K& k) { k.page_length = k.paper_length = kPow30 - 1; }, false),
      // Roll mode 2 makes the pages 255/360 inch longer than the paper.
      with(
          "draft_roll_mode_2_paper_2_pow_30_minus_255", draft(),
          [](K& k) {
            k.paper_source = "ROLL";
            k.roll_mode = "2";
            k.paper_length = kPow30 - 255;
          },
          true),
      with(
          "draft_roll_mode_2_paper_2_pow_30_minus_254", draft(),
          [](K& k) {
            k.paper_source = "ROLL";
            k.roll_mode = "2";
            k.paper_length = kPow30 - 254;
          },
          false),
      with(
          "draft_roll_mode_2_paper_2_pow_30_minus_1", draft(),
          [](K& k) {
            k.paper_source = "ROLL";
            k.roll_mode = "2";
            k.paper_length = kPow30 - 1;
          },
          false),
      with(
          "draft_roll_mode_2_paper_int_max_minus_300", draft(),
          [](K& k) {
            k.paper_source = "ROLL";
            k.roll_mode = "2";
            k.paper_length = INT32_MAX - 300;
          },
          false),
      // The first page of a tractor auto-feed job is as long as its paper.
      with(
          "t4auto_page_as_long_as_the_paper", t4auto(), [](K&) {}, true),
      with(
          "t4auto_page_longer_than_the_paper", t4auto(), [](K& k) { k.page_length = 8419; }, true),
      with(
          "t4auto_page_one_line_shorter_than_the_paper", t4auto(),
          [](K& k) { k.page_length = 8417; }, false),
      with(
          "t4auto_paper_of_2_pow_30_lines", t4auto(),
          [](K& k) { k.page_length = k.paper_length = kPow30; }, true),
      with(
          "t4auto_paper_of_2_pow_30_plus_1_lines", t4auto(),
          [](K& k) { k.page_length = k.paper_length = kPow30 + 1; }, false),
      // 360 dpi: offset 2^22 + 3 is column 2^23 + 6, trimmed to 2^23.
      with(
          "draft_left_margin_of_start_column_2_pow_23", draft(),
          [](K& k) { k.left_margin = (1 << 22) + 3 + 42; }, true),
      with(
          "draft_left_margin_past_start_column_2_pow_23", draft(),
          [](K& k) { k.left_margin = (1 << 22) + 4 + 42; }, false),
      with(
          "draft_left_margin_of_2_pow_30_minus_1", draft(),
          [](K& k) { k.left_margin = kPow30 - 1; }, false),
      // 720 dpi at four dots a pixel: offset 2^21 + 1 is column 2^23 + 4.
      with(
          "photo2880_left_margin_of_start_column_2_pow_23", photo2880(),
          [](K& k) { k.left_margin = (1 << 21) + 1 + 84; }, true),
      with(
          "photo2880_left_margin_past_start_column_2_pow_23", photo2880(),
          [](K& k) { k.left_margin = (1 << 21) + 2 + 84; }, false),
      with(
          "t4auto_takes_no_left_margin", t4auto(), [](K& k) { k.left_margin = INT32_MAX; }, true),
      // Page format bottom word: (page + top) lines + 32767 <= INT32_MAX.
      with(
          "draft_top_margin_at_the_page_format_limit", draft(),
          [](K& k) { k.top_margin = INT32_MAX - 32767 - 4000; }, true),
      with(
          "draft_top_margin_past_the_page_format_limit", draft(),
          [](K& k) { k.top_margin = INT32_MAX - 32767 - 4000 + 1; }, false),
      with(
          "photo2880_top_margin_at_the_page_format_limit", photo2880(),
          [](K& k) { k.top_margin = 1073717022; }, true),
      with(
          "photo2880_top_margin_past_the_page_format_limit", photo2880(),
          [](K& k) { k.top_margin = 1073717023; }, false),
      with(
          "draft_top_margin_int_max", draft(), [](K& k) { k.top_margin = INT32_MAX; }, false),
      with(
          "roll_paper_takes_no_top_margin", draft(),
          [](K& k) {
            k.paper_source = "ROLL";
            k.top_margin = INT32_MAX;
          },
          true),
      // Page length word: paper lines at 1440 dpi down.
      with(
          "photo2880_paper_of_2_pow_30_minus_1_lines", photo2880(),
          [](K& k) { k.paper_length = kPow30 - 1; }, true),
      with(
          "photo2880_paper_of_2_pow_30_lines", photo2880(), [](K& k) { k.paper_length = kPow30; },
          false),
      with(
          "draft_paper_of_int_max_lines", draft(), [](K& k) { k.paper_length = INT32_MAX; }, true),
      with(
          "draft_paper_length_0", draft(), [](K& k) { k.paper_length = 0; }, true),
      with(
          "draft_paper_length_negative", draft(), [](K& k) { k.paper_length = -1; }, false),
  };
  return table;
}

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class LibprtSizes : public LibprtUnit, public testing::WithParamInterface<SizeCase> {};

// Every size libprt_init accepts prints a first band and its page; every
// other is refused at once with 2, before anything is written or loaded.
TEST_P(LibprtSizes, AcceptedSizesPrint) {
  const SizeCase& c = GetParam();
  const JobParams params = c.job.Params(stream_);
  LibprtHandle* handle = reinterpret_cast<LibprtHandle*>(0x1);
  if (!c.prints) {
    EXPECT_EQ(libprt_init(&handle, &params), kLibprtBadOption);
    EXPECT_EQ(handle, reinterpret_cast<LibprtHandle*>(0x1));
    EXPECT_EQ(std::ftell(stream_), 0);
    EXPECT_TRUE(library_record_empty());
    return;
  }
  ASSERT_EQ(libprt_init(&handle, &params), kLibprtOk);
  const PageParams page = {"PHOTO", "ED", {0, 0, 0, 0, 0, 0}};
  EXPECT_EQ(libprt_page_init(handle, &page), kLibprtOk);
  const int width = c.job.page_width;
  // Past the blank lines at the top of a tractor auto-feed page.
  constexpr int kLines = 32;
  std::vector<unsigned char> pixels(static_cast<size_t>(3 * width * kLines), 0x40);
  const BandParams band = {width, 3 * width, kLines, pixels.data()};
  EXPECT_EQ(libprt_out(handle, &band), kLibprtOk);
  EXPECT_EQ(libprt_page_end(handle, 0), kLibprtOk);
  EXPECT_EQ(libprt_end(handle), kLibprtOk);
  std::fflush(stream_);
  std::rewind(stream_);
  kvtest::Bytes all;
  for (int ch = std::fgetc(stream_); ch != EOF; ch = std::fgetc(stream_))
    all.push_back(static_cast<uint8_t>(ch));
  const uint8_t raster[2] = {0x1B, 0x69};
  EXPECT_NE(std::search(all.begin(), all.end(), raster, raster + 2), all.end()) << "no raster";
}

INSTANTIATE_TEST_SUITE_P(Cases, LibprtSizes, testing::ValuesIn(size_cases()), kvtest::CaseName());

TEST_F(LibprtUnit, RefusedOptionsLoadNothing) {
  JobParams params = plain_params(stream_);
  params.ink_set = "CMYKcm";
  LibprtHandle* handle = nullptr;
  EXPECT_EQ(libprt_init(&handle, &params), kLibprtBadOption);
  // The handle is still null and no library is held, so there is nothing for the caller to end.
  EXPECT_EQ(handle, nullptr);
  EXPECT_TRUE(library_record_empty());
}

}  // namespace
