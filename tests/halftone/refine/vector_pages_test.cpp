// Whole jobs through the keyword interface on the plain path and on every
// vector path the processor offers: the streams must be the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "halftone/refine/kernel_dispatch.h"
#include "tests/support/libprt_job.h"

namespace kvtest {
namespace {

constexpr int kWidth = 203;  // input pixels (odd, so the last cell is a one-pixel cell)
constexpr int kLength = 70;  // input lines

// A small photo-like page: a sky gradient, saturated bars, a flat disc with
// a sharp edge, noisy texture, white and a dark corner; `seed` moves it.
LineSource photo_page(int seed) {
  return [seed](int line, uint8_t* px) {
    for (int x = 0; x < kWidth; ++x, px += 3) {
      const uint32_t h = (static_cast<uint32_t>(x) * 73856093u) ^
                         (static_cast<uint32_t>(line) * 19349663u) ^ static_cast<uint32_t>(seed);
      const uint32_t n = (h ^ (h >> 13)) * 0x5BD1E995u;
      int r, g, b;
      if (line < kLength / 3) {
        r = 60 + line * 3 + seed;
        g = 110 + line * 2;
        b = 200 + line;
      } else if (line < kLength / 2) {
        static const int kBars[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 0, 255}};
        const int* c = kBars[x * 4 / kWidth];
        r = c[0];
        g = c[1];
        b = c[2];
      } else {
        r = 40 + static_cast<int>(n >> 27);
        g = 120 + static_cast<int>((n >> 20) & 63);
        b = 30 + static_cast<int>((n >> 10) & 15);
        if (x < kWidth / 4) r = g = b = 12;
        if (x > kWidth - 20) r = g = b = 255;
      }
      const int dx = x - kWidth * 2 / 3, dy = line - kLength / 2;
      if (dx * dx + dy * dy < 400) {
        r = 225;
        g = 180;
        b = 150;
      }
      px[0] = static_cast<uint8_t>(r > 255 ? 255 : r);
      px[1] = static_cast<uint8_t>(g > 255 ? 255 : g);
      px[2] = static_cast<uint8_t>(b > 255 ? 255 : b);
    }
  };
}

struct PageCase {
  const char* name;
  const char* quality;
  const char* ink_set;
  const char* weave;
};

const PageCase kPageCases[] = {
    {"CMYK 1440x720 two bits", "PHOTO1440", "CMYK", "ON"},
    {"CMYKcmDY 1440x720 two bits", "PHOTO1440", "CMYKcmDY", "OFF"},
    {"CMYK 2880x1440 one bit", "PHOTO2880", "CMYK", "OFF"},
    {"CMYKcmDY 2880x1440 one bit", "PHOTO2880", "CMYKcmDY", "ON"},
};

JobRecord run_pages(const PageCase& c) {
  JobKeywords k;
  k.quality = c.quality;
  k.ink_set = c.ink_set;
  k.weave = c.weave;
  k.paper_width = kWidth;
  k.paper_length = kLength;
  k.page_width = kWidth;
  k.page_length = kLength;
  // Two pages: the generator runs on from the first into the second.
  PagePlan first, second;
  first.source = photo_page(0);
  first.band_lines = 16;
  second.source = photo_page(7);
  second.band_lines = 33;
  return RunJob(k, {first, second});
}

TEST(VectorPages, StreamsEqualThePlainPath) {
  const KernelPath saved = refine_kernel_path();
  std::vector<KernelPath> paths;
  if (refine_kernel_path_available(KernelPath::kSse2)) paths.push_back(KernelPath::kSse2);
  if (paths.empty()) GTEST_SKIP() << "no vector path on this processor";
  for (const PageCase& c : kPageCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(refine_select_kernel_path(KernelPath::kPlain));
    const JobRecord plain = run_pages(c);
    ASSERT_EQ(plain.init, 0);
    ASSERT_EQ(plain.end, 0);
    ASSERT_EQ(plain.pages.size(), 2u);
    // The pages carry raster, and not the same raster.
    EXPECT_GT(plain.pages[0].size(), 2000u);
    EXPECT_NE(plain.pages[0], plain.pages[1]);
    for (KernelPath p : paths) {
      SCOPED_TRACE("SSE2");
      ASSERT_TRUE(refine_select_kernel_path(p));
      const JobRecord fast = run_pages(c);
      EXPECT_EQ(fast.page_results, plain.page_results);
      EXPECT_EQ(fast.start, plain.start);
      ASSERT_EQ(fast.pages.size(), plain.pages.size());
      for (size_t i = 0; i < plain.pages.size(); ++i)
        EXPECT_TRUE(fast.pages[i] == plain.pages[i]) << "page " << i << " differs";
      EXPECT_EQ(fast.end_bytes, plain.end_bytes);
    }
  }
  refine_select_kernel_path(saved);
}

}  // namespace
}  // namespace kvtest
