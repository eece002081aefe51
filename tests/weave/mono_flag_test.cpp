// The mono command's flag on whole pages: 1 only when no line of the coming
// pass cycle is known to have data beyond the black channel. Lines above the
// top are never printed and are passed over; a line of the cycle that is not
// stored (not received yet, or printed and given back) counts as colour, and
// the pass is still printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/support/weave_fixture.h"
#include "weave/weave_engine.h"

namespace {

constexpr int kLines = 600;
constexpr int kBytes = 100;

std::vector<int> MonoFlags(const kvtest::RecordingSink& rec) {
  std::vector<int> flags;
  for (const auto& call : rec.calls) {
    const std::vector<uint8_t>& b = call.bytes;
    if (b.size() == 8 && b[0] == 0x1B && b[1] == 0x28 && b[2] == 0x4B) flags.push_back(b[6]);
  }
  return flags;
}

TEST(MonoFlag, PagesAt1440x720) {
  enum Expect { kAllMono, kAllColour, kFirstMonoThenSomeColour };
  const struct {
    const char* name;
    uint32_t flags;  // 0x10: zone mode 1 (interleaved)
    bool colour;     // one cyan dot on every line besides the black
    Expect expect;
  } cases[] = {
      {"black only, interleaved: above the top passed over, unstored lines colour", 0xD0, false,
       kFirstMonoThenSomeColour},
      {"black only, one weave: every line stored when asked", 0xC0, false, kAllMono},
      {"colour on every line, interleaved", 0xD0, true, kAllColour},
      {"colour on every line, one weave", 0xC0, true, kAllColour},
  };
  kvtest::WeaveResources res;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kvtest::RecordingSink rec;
    void* h = nullptr;
    ASSERT_EQ(
        weave_open(&h, kLayoutFour, 1440, 720, 0, c.flags, 0, kBytes, kLines, &rec.sink, nullptr),
        1);
    std::vector<uint8_t> black(kBytes * kLines, 0xFF);
    std::vector<uint8_t> cyan(kBytes * kLines, 0);
    if (c.colour)
      for (int line = 0; line < kLines; ++line) cyan[line * kBytes + line % kBytes] = 0x40;
    // Bands of 50 lines; plane 3 is the black channel, plane 0 cyan.
    for (int first = 0; first < kLines; first += 50) {
      BandDescriptor band{};
      band.bytes_per_line = kBytes;
      band.first_line = static_cast<uint32_t>(first);
      band.line_count = 50;
      band.planes[3] = black.data() + first * kBytes;
      band.planes[0] = cyan.data() + first * kBytes;
      BandInput in = {1, &band};
      ASSERT_EQ(weave_put_band(h, &in, 0, 1, 0), 1) << first;
    }
    // No pass failed over the mono check: the page ends.
    ASSERT_EQ(weave_put_band(h, nullptr, 1, 1, 1), 1);
    weave_close(h);
    const std::vector<int> flags = MonoFlags(rec);
    ASSERT_GT(flags.size(), 3u);
    const auto mono = std::count(flags.begin(), flags.end(), 1);
    const auto colour = std::count(flags.begin(), flags.end(), 0);
    EXPECT_EQ(static_cast<size_t>(mono + colour), flags.size());
    switch (c.expect) {
      case kAllMono:
        EXPECT_EQ(colour, 0);
        break;
      case kAllColour:
        EXPECT_EQ(mono, 0);
        break;
      case kFirstMonoThenSomeColour:
        // The first cycle reaches lines above the top: passed over, it is mono.
        EXPECT_EQ(flags[0], 1);
        // Nothing but black was handed in: each 0 comes from a line not stored.
        EXPECT_GT(colour, 0);
        break;
    }
  }
}

}  // namespace
