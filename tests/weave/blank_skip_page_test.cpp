// Blank-line skipping (the weave mode's switch 17) end to end: with the
// switch given to the stand-in's weave mode, passes start at the next line
// with data, and the printer model still decodes every dot of the page, with
// its code, exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "preview/stream_decoder.h"
#include "tests/support/interleave_pages.h"
#include "tests/support/weave_fixture.h"
#include "weave/weave_engine.h"

namespace {

using namespace kvtest::interleave;

// Data at the top and the bottom of the page only.
void TopAndBottom(Page& page, std::mt19937& rng) {
  for (Plane& p : page.planes)
    for (int line = 0; line < page.lines; ++line)
      if (line < 20 || line >= page.lines - 20)
        for (int b = 0; b < kBytes; ++b) p[line * kBytes + b] = static_cast<uint8_t>(rng());
}

// One line of each two-bit code (1, 2, 3 and all three mixed), far apart.
void LonelyLines(Page& page, std::mt19937&) {
  const uint8_t codes[4] = {0x55, 0xAA, 0xFF, 0x1B};
  for (size_t c = 0; c < page.planes.size(); ++c)
    for (int k = 0; k < 4; ++k) {
      const int line = 150 + 211 * k + 7 * static_cast<int>(c);
      if (line < page.lines) std::fill_n(page.planes[c].begin() + line * kBytes, kBytes, codes[k]);
    }
}

const PatternCase kSkipPatterns[] = {
    {"blank page", Blank},
    {"random", Random},
    {"blank bands between printed bands", BlankBands},
    {"top and bottom only", TopAndBottom},
    {"lonely lines of every code", LonelyLines},
    {"last line", LastLine},
};

// Records, at each command, the number of the pass being printed.
struct PassCounter {
  kvtest::RecordingSink rec;
  WeaveEngine* engine = nullptr;
  int32_t last_pass = -1;
};

int count_pass(unsigned char* data, unsigned length, int flush, void* user) {
  auto* c = static_cast<PassCounter*>(user);
  if (c->engine && c->engine->pos.pass_number > c->last_pass)
    c->last_pass = c->engine->pos.pass_number;
  return c->rec.sink.callback(data, length, flush, c->rec.sink.user);
}

class BlankSkipPage : public ::testing::Test {
 protected:
  struct Run {
    bool ended = false;
    int32_t last_pass = -1;
    std::vector<uint8_t> stream;
    kvpreview::HeadDescription head;
    int blank_skip = -1;
    int32_t error = 0;
    int failed_at = -1;
  };

  Run PrintPage(const Output& o, uint32_t flags, const Page& page, int band_lines) {
    Run run;
    PassCounter counter;
    EngineSink sink{0, &counter, count_pass};
    void* h = nullptr;
    if (weave_open(&h, kLayoutFour, o.x_dpi, o.y_dpi, 0, flags, 0, kBytes, page.lines, &sink,
                   nullptr) != 1)
      return run;
    auto* e = static_cast<WeaveEngine*>(h);
    counter.engine = e;
    run.blank_skip = e->sw.blank_skip;
    run.ended = true;
    for (int first = 0; run.ended && first < page.lines; first += band_lines) {
      BandDescriptor band{};
      band.bytes_per_line = kBytes;
      band.first_line = static_cast<uint32_t>(first);
      band.line_count = static_cast<uint32_t>(std::min(band_lines, page.lines - first));
      for (int p = 0; p < 4; ++p)
        band.planes[p] = const_cast<uint8_t*>(page.planes[p].data()) + first * kBytes;
      BandInput input = {1, &band};
      run.ended = weave_put_band(h, &input, 0, 1, 0) == 1;
      if (!run.ended) run.error = e->pos.error, run.failed_at = first;
    }
    if (run.ended) {
      run.ended = weave_put_band(h, nullptr, 1, 1, 1) == 1;
      if (!run.ended) run.error = e->pos.error, run.failed_at = page.lines;
    }
    run.head.channels = 4;
    run.head.bits_per_dot = o.bits;
    run.head.nozzle_pitch = e->par.pitch;
    run.head.nozzles = kNozzles;
    run.head.x_dpi = o.x_dpi;
    run.head.y_dpi = o.y_dpi;
    run.head.page_width = kBytes * 8 / o.bits;
    run.head.page_length = page.lines;
    run.head.move_unit = o.x_dpi;
    uint16_t top = 0;
    weave_get_value(h, TAG_VALUE_TOP_OFFSET1, &top, sizeof(top));
    run.head.top_offset = top;
    for (int ch = 0; ch < 4; ++ch) run.head.vertical_offsets.push_back(e->par.vertical_offsets[ch]);
    counter.engine = nullptr;
    weave_close(h);
    run.last_pass = counter.last_pass;
    run.stream = counter.rec.Bytes();
    return run;
  }

  kvtest::WeaveResources res_;
};

TEST_F(BlankSkipPage, EveryDotOnceWithItsCode) {
  const struct {
    const char* name;
    Output output;
    uint32_t flags;
    int skips;  // the switch holds (nozzle pitch 1), or is let go
  } configs[] = {
      {"720x720, one weave", {720, 720, 2}, 0xC0, 1},
      {"1440x720, one weave, two column phases", {1440, 720, 2}, 0xC0, 1},
      {"720x720, interleaved", {720, 720, 2}, 0xD0, 0},
      {"1440x720, interleaved", {1440, 720, 2}, 0xD0, 0},
  };
  constexpr int kLines = 1200;
  for (const auto& c : configs) {
    SCOPED_TRACE(c.name);
    res_.standin().Reset();
    ASSERT_GE(EnableBlankSkip(res_, c.output, c.flags), 0);
    for (const PatternCase& pattern : kSkipPatterns) {
      SCOPED_TRACE(pattern.name);
      const Page page = MakePage(kLines, pattern.fill);
      for (int band_lines : {16, 300}) {
        SCOPED_TRACE(band_lines);
        const Run run = PrintPage(c.output, c.flags, page, band_lines);
        ASSERT_EQ(run.blank_skip, c.skips);
        ASSERT_TRUE(run.ended) << "error " << run.error << " at line " << run.failed_at;
        ExpectDecoded(run.head, run.stream, page, false);
        // With only the last line to print, the first pass goes straight to
        // it; without skipping it is reached some passes later.
        if (pattern.fill == LastLine) {
          if (c.skips) {
            EXPECT_EQ(run.last_pass, 0);
          } else {
            EXPECT_GT(run.last_pass, 0);
          }
        }
        if (pattern.fill == Blank) {
          EXPECT_EQ(run.last_pass, -1);  // nothing printed
        }
      }
    }
  }
}

}  // namespace
