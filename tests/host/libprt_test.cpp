// The keyword job interface as a print filter uses it: the shared library,
// the stand-in resource library found by dlopen, and a stdio stream.
#include "api/libprt.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/job_keywords.h"
#include "tests/support/photo_job_stream.h"
#include "tests/support/standin_control.h"

namespace {

using namespace kvtest::photo_stream;

// What libprt_end puts last on the stream. A job without pages is just its start followed by these
// bytes.
const Bytes kJobEnd = cat({kEscAt, kEnter, kIR2, kLD, kJE, kExit});

// The photo job's options: 5952 x 8418 pixels at 720 dpi, no margins given.
JobParams photo_params(FILE* stream) { return kvtest::JobKeywords().Params(stream); }

// Reads the whole stream and leaves the position at the end, so it can be called in the middle of
// a job. C requires a reposition when a stream changes between writing and reading, hence the
// rewind before and the seek after.
Bytes contents(FILE* f) {
  std::fflush(f);
  std::rewind(f);
  Bytes out;
  for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) out.push_back(static_cast<uint8_t>(c));
  std::fseek(f, 0, SEEK_END);
  return out;
}

class Libprt : public testing::Test {
 protected:
  void SetUp() override {
    r1_.Reset();
    r2_.Reset();
    stream_ = std::tmpfile();
    ASSERT_NE(stream_, nullptr);
  }
  void TearDown() override {
    if (stream_) std::fclose(stream_);
  }

  kvtest::StandIn r1_{"libkv418tR1.so"};
  kvtest::StandIn r2_{"libkv418tR2.so"};
  FILE* stream_ = nullptr;
};

TEST_F(Libprt, JobStartAndJobEndReachTheStream) {
  const JobParams params = photo_params(stream_);
  LibprtHandle* handle = nullptr;
  ASSERT_EQ(libprt_init(&handle, &params), kLibprtOk);
  ASSERT_NE(handle, nullptr);
  // The job start is on the stream before libprt_init returns.
  const Bytes start = contents(stream_);
  const Bytes expected = photo_start(kColourMode);
  EXPECT_EQ(start, expected);

  ASSERT_EQ(libprt_end(handle), kLibprtOk);
  // With no page in between, nothing may stand between the job start and the job end, so the
  // comparison is exact.
  EXPECT_EQ(contents(stream_), cat({expected, kJobEnd}));
  EXPECT_TRUE(r2_.Log().empty());
}

TEST_F(Libprt, MonoWithCmykLoadsTheFirstLibrary) {
  JobParams params = photo_params(stream_);
  params.color = "MONO";
  LibprtHandle* handle = nullptr;
  ASSERT_EQ(libprt_init(&handle, &params), kLibprtOk);
  // The log of resource requests shows which head was chosen: 20520 must have been asked for and
  // 20500 must not.
  const std::vector<int> ids = r1_.LoggedIds(STANDIN_GETRSC);
  EXPECT_NE(std::find(ids.begin(), ids.end(), 20520), ids.end());  // the monochrome head
  EXPECT_EQ(std::find(ids.begin(), ids.end(), 20500), ids.end());
  EXPECT_TRUE(r2_.Log().empty());
  // The start differs from that of the colour job only in the mode handed to photo_start.
  EXPECT_EQ(contents(stream_), photo_start(kBlack));
  EXPECT_EQ(libprt_end(handle), kLibprtOk);
}

// Only the ink set differs from the default job, yet the first library must stay untouched and the
// second must be asked for resources.
TEST_F(Libprt, DefaultInkSetLoadsTheSecondLibrary) {
  JobParams params = photo_params(stream_);
  params.ink_set = "DEFAULT";
  LibprtHandle* handle = nullptr;
  ASSERT_EQ(libprt_init(&handle, &params), kLibprtOk);
  EXPECT_TRUE(r1_.Log().empty());
  EXPECT_FALSE(r2_.LoggedIds(STANDIN_GETRSC).empty());
  EXPECT_EQ(libprt_end(handle), kLibprtOk);
}

TEST_F(Libprt, InkSetsWithoutALibraryAndUnknownKeywords) {
  struct Case {
    const char* name;
    const char* ink_set;
    const char* media;
  };
  for (const Case& c :
       {Case{"CMYKcm", "CMYKcm", "KVPHOTO"}, Case{"CMYKcmLK", "CMYKcmLK", "KVPHOTO"},
        Case{"unknown media", "CMYK", "GLOSS"}}) {
    SCOPED_TRACE(c.name);
    JobParams params = photo_params(stream_);
    params.ink_set = c.ink_set;
    params.media = c.media;
    // A non-null marker that is never dereferenced. Starting from nullptr, the test could not tell
    // a handle left alone from one set to null.
    LibprtHandle* handle = reinterpret_cast<LibprtHandle*>(0x1);
    EXPECT_EQ(libprt_init(&handle, &params), kLibprtBadOption);
    EXPECT_EQ(handle, reinterpret_cast<LibprtHandle*>(0x1));  // untouched
  }
  // The options are refused before a byte is written or a library's log gains an entry.
  EXPECT_TRUE(contents(stream_).empty());
  EXPECT_TRUE(r1_.Log().empty());
  EXPECT_TRUE(r2_.Log().empty());
}

bool contains(const Bytes& stream, const Bytes& part) {
  return std::search(stream.begin(), stream.end(), part.begin(), part.end()) != stream.end();
}

// Remote "CO": the roll paper's start offset or length, in output lines.
Bytes remote_co(uint8_t a, uint8_t b, uint8_t code, uint32_t d) {
  // The last four bytes hold d with the lowest byte first: 8418 is 0x20E2 and gives E2 20 00 00,
  // while 84 gives 54 00 00 00.
  return {0x43,
          0x4F,
          0x08,
          0x00,
          0x00,
          a,
          b,
          code,
          static_cast<uint8_t>(d & 0xFF),
          static_cast<uint8_t>((d >> 8) & 0xFF),
          static_cast<uint8_t>((d >> 16) & 0xFF),
          static_cast<uint8_t>(d >> 24)};
}

TEST_F(Libprt, RollModesReachTheJobStart) {
  struct Case {
    const char* roll_mode;
    Bytes first;   // start offset
    Bytes second;  // length
  };
  // Roll paper at 720 dpi (resolution code 1): mode 1 starts at 0 and runs
  // the paper length; mode 2 starts 84 lines (42/360 inch) down and runs
  // the paper length plus that.
  for (const Case& c : {Case{"1", remote_co(0, 1, 1, 0), remote_co(0, 0, 1, 8418)},
                        Case{"2", remote_co(0, 0, 1, 84), remote_co(0, 0, 1, 8418 + 84)}}) {
    SCOPED_TRACE(c.roll_mode);
    // Every mode gets an empty stream, so a command found in it cannot come from the previous job.
    // TearDown closes whichever stream is current last.
    std::fclose(stream_);
    stream_ = std::tmpfile();
    JobParams params = photo_params(stream_);
    params.paper_source = "ROLL";
    params.roll_mode = c.roll_mode;
    LibprtHandle* handle = nullptr;
    ASSERT_EQ(libprt_init(&handle, &params), kLibprtOk);
    const Bytes start = contents(stream_);
    // Joining the two commands before the search also checks that the length directly follows the
    // start offset.
    EXPECT_TRUE(contains(start, cat({c.first, c.second})));
    EXPECT_EQ(libprt_end(handle), kLibprtOk);
  }
  // Without a roll mode no roll settings are sent.
  std::fclose(stream_);
  stream_ = std::tmpfile();
  JobParams params = photo_params(stream_);
  params.paper_source = "ROLL";
  LibprtHandle* handle = nullptr;
  ASSERT_EQ(libprt_init(&handle, &params), kLibprtOk);
  // Only the leading bytes shared by all commands from remote_co are searched for, so one with any
  // offset or length would be found.
  EXPECT_FALSE(contains(contents(stream_), {0x43, 0x4F, 0x08, 0x00}));
  EXPECT_EQ(libprt_end(handle), kLibprtOk);
}

TEST_F(Libprt, FailedJobBeginMakesEveryLaterCallFail) {
  // The keywords stay valid, so the job gets past the option checks and fails only while it
  // begins. That gives kLibprtFailed and a handle, unlike kLibprtBadOption, which leaves the
  // caller's handle alone.
  r1_.Remove(STANDIN_GETRSC, 20000);
  const JobParams params = photo_params(stream_);
  LibprtHandle* handle = nullptr;
  ASSERT_EQ(libprt_init(&handle, &params), kLibprtFailed);
  ASSERT_NE(handle, nullptr);  // a handle without a job
  PageParams page = {"PHOTO", "ED", {0, 0, 0, 0, 0, 0}};
  EXPECT_EQ(libprt_page_init(handle, &page), kLibprtFailed);
  // One line of four RGB pixels makes 12 bytes, matching the band's sizes, so the band's numbers
  // agree with each other.
  unsigned char pixels[3 * 4] = {};
  const BandParams band = {4, 12, 1, pixels};
  EXPECT_EQ(libprt_out(handle, &band), kLibprtFailed);
  const BandAtParams band_at = {4, 12, 1, pixels, nullptr};
  EXPECT_EQ(libprt_out_at(handle, &band_at), kLibprtFailed);
  EXPECT_EQ(libprt_page_end(handle, 0), kLibprtFailed);
  EXPECT_EQ(libprt_end(handle), kLibprtFailed);
  // Even libprt_end adds nothing for a job that never began.
  EXPECT_TRUE(contents(stream_).empty());
}

TEST_F(Libprt, PageOfBands) {
  const JobParams params = photo_params(stream_);
  LibprtHandle* handle = nullptr;
  ASSERT_EQ(libprt_init(&handle, &params), kLibprtOk);
  const size_t start = contents(stream_).size();
  PageParams page = {"PHOTO", "ED", {0, 0, 0, 0, 0, 0}};
  ASSERT_EQ(libprt_page_init(handle, &page), kLibprtOk);
  // The band is 64 pixels wide and 8 lines high on a page 5952 wide; a band smaller than the page
  // is accepted, and so is ending the page early.
  std::vector<unsigned char> pixels(3 * 64 * 8, 0x40);
  const BandParams band = {64, 3 * 64, 8, pixels.data()};
  EXPECT_EQ(libprt_out(handle, &band), kLibprtOk);
  EXPECT_EQ(libprt_page_end(handle, 0), kLibprtOk);
  // With the page closed a band comes in the wrong state.
  EXPECT_EQ(libprt_out(handle, &band), kLibprtWrongState);
  // The late band failed the job, so its result comes back here, although the job end is still
  // written, as the last check shows.
  EXPECT_EQ(libprt_end(handle), kLibprtWrongState);
  const std::vector<uint8_t> all = contents(stream_);
  // This keeps the iterator arithmetic below in range and also shows that the page itself added
  // bytes after the job start.
  ASSERT_GT(all.size(), start + kJobEnd.size());
  EXPECT_TRUE(std::equal(kJobEnd.begin(), kJobEnd.end(), all.end() - kJobEnd.size()));
}

// A call refused before the job object sees it fails the job like any other
// failure: every later call returns the same result, and the job is still
// printed and ended.
struct RefusedCall {
  const char* name;
  bool in_page;  // made with a page open
  // A plain function pointer, so the lambdas in the table cannot capture anything; the pixels they
  // need are global for that reason.
  int (*call)(LibprtHandle*);
  int result;
};

unsigned char g_pixels[3 * 4] = {};

// The band entries start from a valid band, 4 pixels by 1 line at 12 bytes, and spoil one thing
// each, so the refusal can be traced to that one field.
const RefusedCall kRefusedCalls[] = {
    {"band NULL", true, [](LibprtHandle* h) { return libprt_out(h, nullptr); }, kLibprtFailed},
    {"band of negative width", true,
     [](LibprtHandle* h) {
       const BandParams b = {-1, 12, 1, g_pixels};
       return libprt_out(h, &b);
     },
     kLibprtFailed},
    {"band of negative line length", true,
     [](LibprtHandle* h) {
       const BandParams b = {4, -12, 1, g_pixels};
       return libprt_out(h, &b);
     },
     kLibprtFailed},
    {"band of negative height", true,
     [](LibprtHandle* h) {
       const BandParams b = {4, 12, -1, g_pixels};
       return libprt_out(h, &b);
     },
     kLibprtFailed},
    {"band without pixels", true,
     [](LibprtHandle* h) {
       const BandParams b = {4, 12, 1, nullptr};
       return libprt_out(h, &b);
     },
     kLibprtFailed},
    {"attribute band NULL", true, [](LibprtHandle* h) { return libprt_out_at(h, nullptr); },
     kLibprtFailed},
    {"attribute band without pixels", true,
     [](LibprtHandle* h) {
       const BandAtParams b = {4, 12, 1, nullptr, nullptr};
       return libprt_out_at(h, &b);
     },
     kLibprtFailed},
    {"page record NULL", false, [](LibprtHandle* h) { return libprt_page_init(h, nullptr); },
     kLibprtFailed},
    // Only error diffusion is allowed by the print modes.
    {"halftone the print mode refuses", false,
     [](LibprtHandle* h) {
       // The keyword is understood but not allowed, which gives kLibprtBadOption where the
       // malformed records give kLibprtFailed.
       const PageParams page = {"PHOTO", "DITHER", {0, 0, 0, 0, 0, 0}};
       return libprt_page_init(h, &page);
     },
     kLibprtBadOption},
};

// Each refused call is followed by a full round of valid calls. They must all return the refusal's
// result and still do their work, which the bytes on the stream prove at the end.
TEST_F(Libprt, RefusedCallsStick) {
  for (const RefusedCall& c : kRefusedCalls) {
    SCOPED_TRACE(c.name);
    std::fclose(stream_);
    stream_ = std::tmpfile();
    ASSERT_NE(stream_, nullptr);
    const JobParams params = photo_params(stream_);
    LibprtHandle* handle = nullptr;
    ASSERT_EQ(libprt_init(&handle, &params), kLibprtOk);
    const PageParams page = {"PHOTO", "ED", {0, 0, 0, 0, 0, 0}};
    // Band entries need an open page, or they would be made in the wrong state. Page entries are
    // themselves the attempt to open one.
    if (c.in_page) {
      ASSERT_EQ(libprt_page_init(handle, &page), kLibprtOk);
    }
    EXPECT_EQ(c.call(handle), c.result);
    // Calls that succeed on their own now return the failure.
    if (!c.in_page) {
      // This returns the old failure but must open the page all the same; without it the bands
      // below would leave no raster to find.
      EXPECT_EQ(libprt_page_init(handle, &page), c.result);
    }
    std::vector<unsigned char> pixels(3 * 64 * 8, 0x40);
    const BandParams band = {64, 3 * 64, 8, pixels.data()};
    EXPECT_EQ(libprt_out(handle, &band), c.result);
    std::vector<unsigned char> ones(64 * 8, 1);
    const AttributePlane plane = {64, ones.data()};
    const BandAtParams band_at = {64, 3 * 64, 8, pixels.data(), &plane};
    EXPECT_EQ(libprt_out_at(handle, &band_at), c.result);
    EXPECT_EQ(libprt_page_end(handle, 0), c.result);
    EXPECT_EQ(libprt_end(handle), c.result);
    // The page was printed and the job ended all the same.
    const Bytes all = contents(stream_);
    // ESC "i" starts a raster command, so finding it shows that bands were rendered after the
    // refusal.
    EXPECT_TRUE(contains(all, {0x1B, 0x69})) << "no raster";
    ASSERT_GT(all.size(), kJobEnd.size());
    EXPECT_TRUE(std::equal(kJobEnd.begin(), kJobEnd.end(), all.end() - kJobEnd.size()));
  }
}

// Once a call has failed, every later call of the job returns that first
// result, whatever the later calls meet themselves: a wrong state, a record
// refused before the job object sees it, or a halftone the mode refuses.
enum class Step { kPage, kPageDither, kPageNull, kBand, kBandNull, kPageEnd, kEnd };

struct StickyCase {
  const char* name;
  // The last step has to be kEnd, since the test that runs the steps does not end the job itself.
  std::vector<std::pair<Step, int>> steps;  // each call and the result it must give
};

// Each case fails first in one way and then meets a different kind of failure, so a result that
// was overwritten would show. The case that opens with a NULL band also fixes the order of checks:
// no page is open, yet the result is kLibprtFailed and not kLibprtWrongState.
const StickyCase kStickyCases[] = {
    {"wrong state then a NULL band",
     {{Step::kBand, kLibprtWrongState},
      {Step::kPage, kLibprtWrongState},
      {Step::kBandNull, kLibprtWrongState},
      {Step::kPageEnd, kLibprtWrongState},
      {Step::kEnd, kLibprtWrongState}}},
    {"NULL band then wrong state",
     {{Step::kBandNull, kLibprtFailed},
      {Step::kBand, kLibprtFailed},
      {Step::kPageEnd, kLibprtFailed},
      {Step::kPage, kLibprtFailed},
      {Step::kPageEnd, kLibprtFailed},
      {Step::kEnd, kLibprtFailed}}},
    {"refused halftone then wrong state",
     {{Step::kPageDither, kLibprtBadOption},
      {Step::kBand, kLibprtBadOption},
      {Step::kPageEnd, kLibprtBadOption},
      {Step::kEnd, kLibprtBadOption}}},
    {"wrong state then a NULL page record",
     {{Step::kPageEnd, kLibprtWrongState},
      {Step::kPageNull, kLibprtWrongState},
      {Step::kPage, kLibprtWrongState},
      {Step::kBandNull, kLibprtWrongState},
      {Step::kPageEnd, kLibprtWrongState},
      {Step::kEnd, kLibprtWrongState}}},
};

int run_step(LibprtHandle* handle, Step step) {
  // Static, so the buffer is built once and serves every step.
  static std::vector<unsigned char> pixels(3 * 64 * 8, 0x40);
  const BandParams band = {64, 3 * 64, 8, pixels.data()};
  const PageParams page = {"PHOTO", "ED", {0, 0, 0, 0, 0, 0}};
  const PageParams dither = {"PHOTO", "DITHER", {0, 0, 0, 0, 0, 0}};
  switch (step) {
    case Step::kPage:
      return libprt_page_init(handle, &page);
    case Step::kPageDither:
      return libprt_page_init(handle, &dither);
    case Step::kPageNull:
      return libprt_page_init(handle, nullptr);
    case Step::kBand:
      return libprt_out(handle, &band);
    case Step::kBandNull:
      return libprt_out(handle, nullptr);
    case Step::kPageEnd:
      return libprt_page_end(handle, 0);
    case Step::kEnd:
      return libprt_end(handle);
  }
  // Reached only by a value outside the enum. No step in the table expects -1, so the comparison
  // would fail.
  return -1;
}

// The jobs share one stream because only the results of the calls are looked at, not the bytes.
TEST_F(Libprt, FirstFailureSticksUnchanged) {
  for (const StickyCase& c : kStickyCases) {
    SCOPED_TRACE(c.name);
    const JobParams params = photo_params(stream_);
    LibprtHandle* handle = nullptr;
    ASSERT_EQ(libprt_init(&handle, &params), kLibprtOk);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      // EXPECT rather than ASSERT, so a mismatch does not keep the loop from reaching kEnd and
      // releasing the job.
      EXPECT_EQ(run_step(handle, c.steps[i].first), c.steps[i].second) << "call " << i;
    }
  }
}

// The records passed with the null handle are filled in, which leaves the handle as the reason for
// each failure. The two refused inits must leave the handle null, so there is nothing to end
// afterwards.
TEST(LibprtHandles, NullHandlesAndParams) {
  const PageParams page = {"PHOTO", "ED", {0, 0, 0, 0, 0, 0}};
  unsigned char pixels[3] = {};
  const BandParams band = {1, 3, 1, pixels};
  const BandAtParams band_at = {1, 3, 1, pixels, nullptr};
  EXPECT_EQ(libprt_page_init(nullptr, &page), kLibprtFailed);
  EXPECT_EQ(libprt_out(nullptr, &band), kLibprtFailed);
  EXPECT_EQ(libprt_out_at(nullptr, &band_at), kLibprtFailed);
  EXPECT_EQ(libprt_page_end(nullptr, 1), kLibprtFailed);
  EXPECT_EQ(libprt_end(nullptr), kLibprtFailed);
  LibprtHandle* handle = nullptr;
  EXPECT_EQ(libprt_init(&handle, nullptr), kLibprtFailed);
  JobParams params = photo_params(nullptr);
  EXPECT_EQ(libprt_init(&handle, &params), kLibprtFailed);
  EXPECT_EQ(handle, nullptr);
}

// A stream that refuses the job's bytes makes the job fail instead of
// reporting success.
void expect_refused(FILE* stream) {
  // libprt_init has to notice the refusal itself: stdio may hold the bytes in its buffer and
  // report an error only when they are flushed.
  const JobParams params = photo_params(stream);
  LibprtHandle* handle = nullptr;
  EXPECT_EQ(libprt_init(&handle, &params), kLibprtFailed);
  // A failed begin still hands out a handle that must be ended. If this assertion fails, it leaves
  // only this function, and the caller goes on to close its stream.
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(libprt_end(handle), kLibprtFailed);
}

TEST(LibprtStreams, FullDeviceGivesFailure) {
  // Opening this device succeeds, but every write to it fails for lack of space. Systems without
  // it skip the test.
  FILE* full = std::fopen("/dev/full", "wb");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  expect_refused(full);
  std::fclose(full);
}

TEST(LibprtStreams, ClosedPipeGivesFailure) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // With the only read end closed, each write to the pipe fails.
  close(fds[0]);
  FILE* pipe_stream = fdopen(fds[1], "wb");
  ASSERT_NE(pipe_stream, nullptr);
  struct sigaction ignore = {}, old = {};
  // By default SIGPIPE would kill the test process; when it is ignored, the write returns an error
  // that the library can report.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  expect_refused(pipe_stream);
  // Closing may flush bytes that are still buffered and raise SIGPIPE again, so the old handler is
  // restored only afterwards.
  std::fclose(pipe_stream);
  sigaction(SIGPIPE, &old, nullptr);
}

// Runs as its own test entry, with the libraries that lack GetLut first on
// the search path.
TEST(NoLutLibrary, JobCannotBegin) {
  // Looks at the library the search path really yields. If it has GetLut, this is the ordinary run
  // and the test is skipped.
  void* found = dlopen("libkv418tR1.so", RTLD_LAZY | RTLD_LOCAL);
  const bool complete = found != nullptr && dlsym(found, "GetLut") != nullptr;
  // Drops the probe's own reference before libprt_init looks the library up for itself.
  if (found != nullptr) dlclose(found);
  if (complete) GTEST_SKIP() << "runs against the stand-in without GetLut";
  FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  // The two ink sets load different libraries, so both are checked for the lookup of GetLut.
  for (const char* ink_set : {"CMYK", "DEFAULT"}) {
    SCOPED_TRACE(ink_set);
    JobParams params = photo_params(stream);
    params.ink_set = ink_set;
    LibprtHandle* handle = nullptr;
    // A library without the function counts as an option that cannot be served: no handle is
    // given, in contrast to a missing resource, which gives kLibprtFailed and a handle.
    EXPECT_EQ(libprt_init(&handle, &params), kLibprtBadOption);
    EXPECT_EQ(handle, nullptr);
  }
  EXPECT_TRUE(contents(stream).empty());
  std::fclose(stream);
}

}  // namespace
