// Two keyword jobs of one process on two threads at once: they share the
// resource library, and each writes the stream it writes alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/job_keywords.h"
#include "tests/support/libprt_job.h"
#include "tests/support/standin_control.h"

namespace {

constexpr int kWidth = 96;   // input pixels
constexpr int kLength = 48;  // input lines

// A small job of the first library (ink set CMYK) at 720 dpi.
kvtest::JobKeywords small_job(const char* color, const char* media, const char* quality) {
  kvtest::JobKeywords k;
  k.color = color;
  k.media = media;
  k.quality = quality;
  k.paper_width = k.page_width = kWidth;
  k.paper_length = k.page_length = kLength;
  return k;
}

// Two pages of hues and greys, so every tone reaches the engines.
std::vector<kvtest::PagePlan> pages_of(const kvtest::JobKeywords& k) {
  const bool mono = std::string(k.color) == "MONO";
  kvtest::PagePlan plan;
  plan.band_lines = 16;
  plan.source = [mono](int line, uint8_t* px) {
    for (int x = 0; x < kWidth; ++x) {
      if (mono) {
        px[x] = static_cast<uint8_t>(x * 255 / kWidth + line);
      } else {
        px[3 * x] = static_cast<uint8_t>(x * 255 / kWidth);
        px[3 * x + 1] = static_cast<uint8_t>(line * 255 / kLength);
        px[3 * x + 2] = static_cast<uint8_t>(x + 2 * line);
      }
    }
  };
  return {plan, plan};
}

void ExpectSameJob(const kvtest::JobRecord& got, const kvtest::JobRecord& want) {
  EXPECT_EQ(got.init, want.init);
  EXPECT_EQ(got.page_results, want.page_results);
  EXPECT_EQ(got.end, want.end);
  EXPECT_TRUE(got.start == want.start) << "job start";
  EXPECT_TRUE(got.pages == want.pages) << "pages";
  EXPECT_TRUE(got.end_bytes == want.end_bytes) << "job end";
}

struct PairCase {
  const char* name;
  kvtest::JobKeywords first;
  kvtest::JobKeywords second;
};

// Both jobs of a pair take ink sets of one library: a process shares it.
const PairCase kPairs[] = {
    {"colour and colour", small_job("COLOR", "KVPHOTO", "PHOTO1440"),
     small_job("COLOR", "VQN", "SFINE720")},
    {"colour and mono", small_job("COLOR", "KVPHOTO", "PHOTO1440"),
     small_job("MONO", "KVPHOTO", "PHOTO1440")},
};

constexpr int kRounds = 4;

TEST(TwoThreadJobs, StreamsEqualTheJobsRunOneAfterTheOther) {
  for (const PairCase& c : kPairs) {
    SCOPED_TRACE(c.name);
    const std::vector<kvtest::PagePlan> first_pages = pages_of(c.first);
    const std::vector<kvtest::PagePlan> second_pages = pages_of(c.second);
    const kvtest::JobRecord first_alone = kvtest::RunJob(c.first, first_pages);
    const kvtest::JobRecord second_alone = kvtest::RunJob(c.second, second_pages);
    ASSERT_EQ(first_alone.init, 0);
    ASSERT_EQ(second_alone.init, 0);
    ASSERT_EQ(first_alone.pages.size(), 2u);
    ASSERT_EQ(second_alone.pages.size(), 2u);
    ASSERT_FALSE(first_alone.pages[0] == second_alone.pages[0]);

    // The first round loads the library from the two jobs; later rounds run
    // while a third user (the test's control handle) keeps it loaded and
    // the request log is recorded.
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(round);
      std::unique_ptr<kvtest::StandIn> held;
      if (round > 0) held = std::make_unique<kvtest::StandIn>("libkv418tR1.so");
      kvtest::JobRecord first, second;
      std::thread a([&] { first = kvtest::RunJob(c.first, first_pages); });
      std::thread b([&] { second = kvtest::RunJob(c.second, second_pages); });
      a.join();
      b.join();
      ExpectSameJob(first, first_alone);
      ExpectSameJob(second, second_alone);
    }
  }
}

}  // namespace
