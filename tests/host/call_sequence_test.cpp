// Robustness of the keyword interface: random call sequences with random and
// extreme arguments (fixed seed). Every call returns one of the documented
// results 0..4, and once a call of a job has failed every later call of it
// returns that first result; crashes, hangs and sanitizer reports fail the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "api/libprt.h"
#include "tests/support/libprt_job.h"
#include "tests/support/standin_control.h"

namespace {

constexpr uint32_t kSeed = 418;
constexpr int kCases = 300;
constexpr int kMaxCalls = 10;
// Bands never hold more than this many bytes, whatever their sizes claim.
constexpr int64_t kMaxBandBytes = 1 << 20;

class Chooser {
 public:
  explicit Chooser(uint32_t seed) : rng_(seed) {}
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool Chance(int percent) { return Int(0, 99) < percent; }
  template <typename T>
  T Pick(const std::vector<T>& v) {
    return v[static_cast<size_t>(Int(0, static_cast<int>(v.size()) - 1))];
  }

 private:
  std::mt19937 rng_;
};

// Keywords: mostly valid ones, sometimes unknown, empty or NULL.
const char* keyword(Chooser& c, const std::vector<const char*>& valid) {
  if (c.Chance(97)) return c.Pick(valid);
  return c.Pick<const char*>({"", "GLOSS", "color", "A4 ", nullptr, "99999"});
}

int32_t size_value(Chooser& c, int32_t usual) {
  if (c.Chance(92)) return usual;
  return c.Pick<int32_t>(
      {0, 1, -1, 3, 17, usual + 1, 2 * usual, 100000, -100000, INT_MAX, INT_MIN, 5952, 8418});
}

kvtest::JobKeywords random_job(Chooser& c) {
  kvtest::JobKeywords k;
  k.paper_size = keyword(c, {"A4", "LT", "A6", "4X6", "LGL"});
  k.color = keyword(c, {"COLOR", "MONO"});
  k.direction = keyword(c, {"OFF", "OFF", "ON"});
  k.paper_source = keyword(c, {"AUTO", "ROLL", "TROLL", "T4AUTO"});
  // Media, quality and input resolution of a print mode most of the time,
  // any combination otherwise.
  struct Mode {
    const char* media;
    const char* quality;
    const char* resolution;
  };
  const std::vector<Mode> modes = {
      {"KVPHOTO", "PHOTO1440", "720"}, {"KVPHOTO", "PHOTO2880", "720"},
      {"VQN", "SPHOTO2880", "720"},    {"VQN", "SFINE720", "360"},
      {"PLAIN", "FINE720", "360"},     {"IJPC", "PHOTO1440", "720"},
      {"TWX", "SFINE720", "720"},      {"IRON", "PHOTO1440", "720"},
      {"MBOARD", "PHOTO1440", "720"}};
  const Mode mode = c.Pick(modes);
  k.media = c.Chance(90) ? mode.media : keyword(c, {"KVPHOTO", "VQN", "PLAIN", "KVMATT"});
  k.quality = c.Chance(90) ? mode.quality : keyword(c, {"PHOTO1440", "DRAFT", "STD360"});
  k.resolution = c.Chance(90) ? mode.resolution : keyword(c, {"720", "360", "120"});
  k.weave = keyword(c, {"OFF", "ON", "SUPER"});
  k.ink_set = keyword(c, {"CMYK", "DEFAULT", "CMYKcmDY", "CMYKcm"});
  k.roll_mode = keyword(c, {"NONE", "1", "2"});
  const int32_t width = c.Int(1, 90);
  const int32_t length = c.Int(1, 60);
  k.left_margin = size_value(c, c.Int(0, 8));
  k.top_margin = size_value(c, c.Int(0, 8));
  k.paper_width = size_value(c, width + c.Int(0, 10));
  k.paper_length = size_value(c, length + c.Int(0, 10));
  k.page_width = size_value(c, width);
  k.page_length = size_value(c, length);
  // A T4AUTO job's first page is as long as its paper: mostly give it such a
  // page, so that these jobs too reach the raster path.
  if (k.paper_source != nullptr && std::string(k.paper_source) == "T4AUTO" && c.Chance(80))
    k.paper_length = k.page_length;
  return k;
}

bool documented(int result) { return result >= 0 && result <= 4; }

// True when the job's stream holds a raster command (ESC "i").
bool holds_raster(FILE* stream) {
  std::fflush(stream);
  std::rewind(stream);
  std::vector<uint8_t> bytes;
  for (int ch = std::fgetc(stream); ch != EOF; ch = std::fgetc(stream))
    bytes.push_back(static_cast<uint8_t>(ch));
  const uint8_t esc_i[2] = {0x1B, 0x69};
  return std::search(bytes.begin(), bytes.end(), esc_i, esc_i + 2) != bytes.end();
}

struct Sequence {
  Chooser& c;
  const kvtest::JobKeywords& job;
  LibprtHandle* handle;
  std::vector<uint8_t> data, attributes;

  int PageInit() {
    if (c.Chance(3)) return libprt_page_init(handle, nullptr);
    PageParams page = {
        keyword(c, {"PHOTO", "GRAPH", "AUTO", "NONE"}), keyword(c, {"ED"}), {0, 0, 0, 0, 0, 0}};
    // Now and then one adjustment at or beyond its range -50..50.
    if (c.Chance(15))
      page.adjustments[c.Int(0, 5)] =
          c.Pick<int32_t>({-50, 50, -51, 51, INT_MIN, INT_MAX, c.Int(-50, 50)});
    return libprt_page_init(handle, &page);
  }

  // A band whose claims may disagree with each other and with the page; its
  // pixel buffer is exactly as long as the band claims, so a read beyond it
  // is caught.
  int Band(bool with_attributes) {
    const int32_t page_width = job.page_width > 0 && job.page_width < 4096 ? job.page_width : 64;
    const int32_t width = c.Pick<int32_t>(
        {page_width, page_width, 0, 1, c.Int(1, page_width) | 1, page_width + 7, -1, INT_MAX});
    const bool mono = job.color != nullptr && std::string(job.color) == "MONO";
    const int32_t bpp = c.Chance(85) ? (mono ? 1 : 3) : c.Pick<int32_t>({3, 1, 4});
    int32_t bytes_per_line = c.Chance(80) && width >= 0 && width < 1 << 16
                                 ? width * bpp
                                 : c.Pick<int32_t>({0, 1, -3, 5});
    const int32_t height = c.Pick<int32_t>({1, c.Int(1, 70), 0, 64, -1, 1000, INT_MAX});
    int64_t bytes = int64_t{bytes_per_line} * height;
    const bool null_data = c.Chance(5) || bytes <= 0 || bytes > kMaxBandBytes;
    data.assign(null_data ? 0 : static_cast<size_t>(bytes), static_cast<uint8_t>(c.Int(0, 255)));
    unsigned char* pixels = null_data ? nullptr : data.data();
    if (!with_attributes) {
      const BandParams band = {width, bytes_per_line, height, pixels};
      return libprt_out(handle, c.Chance(3) ? nullptr : &band);
    }
    const int64_t plane_bytes = int64_t{width} * height;
    const bool plane = c.Chance(80) && plane_bytes > 0 && plane_bytes <= kMaxBandBytes;
    attributes.assign(plane ? static_cast<size_t>(plane_bytes) : 0, 1);
    const AttributePlane attribute_plane = {width, attributes.data()};
    const BandAtParams band = {width, bytes_per_line, height, pixels,
                               plane ? &attribute_plane : nullptr};
    return libprt_out_at(handle, c.Chance(3) ? nullptr : &band);
  }
};

TEST(CallSequences, EveryResultIsDocumented) {
  kvtest::StandIn r1("libkv418tR1.so");
  kvtest::StandIn r2("libkv418tR2.so");
  Chooser c(kSeed);
  int begun = 0, rendered = 0, printed = 0;
  for (int n = 0; n < kCases; ++n) {
    SCOPED_TRACE("case " + std::to_string(n));
    FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    const kvtest::JobKeywords job = random_job(c);
    const JobParams params = job.Params(stream);
    LibprtHandle* handle = nullptr;
    const int init = libprt_init(&handle, c.Chance(2) ? nullptr : &params);
    ASSERT_TRUE(documented(init)) << "libprt_init gave " << init;
    if (init != kLibprtOk && init != kLibprtFailed) {
      EXPECT_EQ(handle, nullptr);
    }
    begun += init == kLibprtOk;
    if (handle != nullptr) {
      int failed = init;  // the job's first failure, 0 while none
      Sequence s{c, job, handle, {}, {}};
      const int calls = c.Int(0, kMaxCalls);
      bool page_open = false;
      for (int i = 0; i < calls; ++i) {
        int result = 0;
        const char* call = "";
        // Mostly the order a filter uses, with calls out of order mixed in.
        const int op = c.Chance(75) ? (page_open ? c.Pick<int>({1, 1, 1, 2, 3}) : 0)
                                    : c.Pick<int>({0, 1, 2, 3});
        switch (op) {
          case 0:
            call = "libprt_page_init";
            result = s.PageInit();
            if (result == kLibprtOk) page_open = true;
            break;
          case 1:
            call = "libprt_out";
            result = s.Band(false);
            break;
          case 2:
            call = "libprt_out_at";
            result = s.Band(true);
            break;
          default:
            call = "libprt_page_end";
            result = libprt_page_end(handle, c.Pick<int>({0, 0, 1, -1}));
            page_open = false;
            break;
        }
        ASSERT_TRUE(documented(result)) << call << " gave " << result << " at call " << i;
        if (failed != kLibprtOk) {
          EXPECT_EQ(result, failed) << call << " after a failure";
        }
        if (failed == kLibprtOk) failed = result;
        rendered += result == kLibprtOk && call[0] == 'l' && call[7] == 'o';
      }
      const int end = libprt_end(handle);
      ASSERT_TRUE(documented(end)) << "libprt_end gave " << end;
      if (failed != kLibprtOk) {
        EXPECT_EQ(end, failed) << "libprt_end after a failure";
      }
      printed += holds_raster(stream);
    }
    std::fclose(stream);
  }
  // The sequences reach the raster path, not only the argument checks: jobs
  // print raster. (Counted on the stream, since a band accepted after an
  // earlier failure still returns that failure.)
  EXPECT_GT(begun, kCases / 5);
  EXPECT_GT(printed, kCases / 50);
  std::printf("%d jobs begun, %d bands accepted before a failure, %d jobs with raster\n", begun,
              rendered, printed);
}

}  // namespace
