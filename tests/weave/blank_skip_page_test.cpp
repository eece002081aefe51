// Blank-line skipping (the weave mode's switch 17) end to end: with the
// switch given to a weave mode, passes start at the next line with data where
// that keeps every line printed once (one weave, and weaves cut into blocks
// at any nozzle pitch), keep their planned start where it would not
// (interleaved weaves, top zones, channels set lower, a data line not reached
// yet), and the printer model decodes every dot of the page, with its code,
// exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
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

// Records, at each command, the number and start line of the pass being
// printed.
struct PassCounter {
  kvtest::RecordingSink rec;
  WeaveEngine* engine = nullptr;
  int32_t last_pass = -1;
  std::vector<std::pair<int32_t, int32_t>> starts;  // {pass number, start line}
};

int count_pass(unsigned char* data, unsigned length, int flush, void* user) {
  auto* c = static_cast<PassCounter*>(user);
  if (c->engine && c->engine->pos.pass_number > c->last_pass) {
    c->last_pass = c->engine->pos.pass_number;
    c->starts.push_back({c->last_pass, c->engine->pos.pass_start});
  }
  return c->rec.sink.callback(data, length, flush, c->rec.sink.user);
}

// Weaves given the switch, as changes to the stand-in's resources.
using WeaveSetup = void (*)(kvtest::WeaveResources& res, const Output& o, uint32_t flags);

// The stand-in's own weave mode of the output.
void StandInWeave(kvtest::WeaveResources& res, const Output& o, uint32_t flags) {
  ASSERT_GE(EnableBlankSkip(res, o, flags), 0);
}

void StandInWeaveNoOffsets(kvtest::WeaveResources& res, const Output& o, uint32_t flags) {
  NoChannelOffsets(res);
  StandInWeave(res, o, flags);
}

void BlocksOfEightWithATopZone(kvtest::WeaveResources& res, const Output&, uint32_t) {
  PutBlockWeave(res, {8, true, false});
  NoChannelOffsets(res);
}

void BlocksOfEightAlsoInZone3(kvtest::WeaveResources& res, const Output&, uint32_t) {
  PutBlockWeave(res, {8, true, true});
  NoChannelOffsets(res);
}

void BlocksOfThreeWithATopZone(kvtest::WeaveResources& res, const Output&, uint32_t) {
  PutBlockWeave(res, {3, true, false});
  NoChannelOffsets(res);
}

// The stand-in's channel offsets (odd channels 20 lines lower at 720 dpi).
void BlocksOfEightChannelsSetLower(kvtest::WeaveResources& res, const Output&, uint32_t) {
  PutBlockWeave(res, {8, true, false});
}

void BlocksOfOneRow(kvtest::WeaveResources& res, const Output&, uint32_t) {
  PutBlockWeave(res, {1, false, false});
}

// Data on the given lines: in every plane one byte with each two-bit code.
Page DataOn(int lines, const std::vector<int>& data) {
  Page page{lines, std::vector<Plane>(4, Plane(static_cast<size_t>(kBytes) * lines, 0))};
  for (int line : data)
    for (int p = 0; p < 4; ++p) page.planes[p][line * kBytes + (line + p) % kBytes] = 0x1B;
  return page;
}

class BlankSkipPage : public ::testing::Test {
 protected:
  struct Run {
    bool ended = false;
    int32_t last_pass = -1;
    std::vector<std::pair<int32_t, int32_t>> starts;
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
    run.starts = counter.starts;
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
    WeaveSetup setup;
    // The pass that prints a page whose only data is its last line: the
    // first pass that may skip goes straight to it; -1: passes keep their
    // planned starts and reach it later.
    int32_t last_line_pass;
  } configs[] = {
      {"720x720, one weave", {720, 720, 2}, 0xC0, StandInWeave, 0},
      {"1440x720, one weave, two column phases", {1440, 720, 2}, 0xC0, StandInWeave, 0},
      {"720x720, interleaved", {720, 720, 2}, 0xD0, StandInWeave, -1},
      {"1440x720, interleaved", {1440, 720, 2}, 0xD0, StandInWeave, -1},
      {"720x360, interleaved, no channel offsets", {720, 360, 2}, 0xD0, StandInWeaveNoOffsets, -1},
      // Nozzle pitch 4: the body's first pass (after the top transition's
      // four) may skip.
      {"720x720, blocks of 8 rows", {720, 720, 2}, 0xD0, BlocksOfEightWithATopZone, 4},
      {"720x720, blocks of 8 rows, zone 3 too", {720, 720, 2}, 0xD0, BlocksOfEightAlsoInZone3, 4},
      {"720x720, blocks of 3 rows", {720, 720, 2}, 0xD0, BlocksOfThreeWithATopZone, 4},
      {"720x720, blocks of 8 rows, channels set lower",
       {720, 720, 2},
       0xD0,
       BlocksOfEightChannelsSetLower,
       -1},
  };
  constexpr int kLines = 1200;
  for (const auto& c : configs) {
    SCOPED_TRACE(c.name);
    res_.standin().Reset();
    c.setup(res_, c.output, c.flags);
    for (const PatternCase& pattern : kSkipPatterns) {
      SCOPED_TRACE(pattern.name);
      const Page page = MakePage(kLines, pattern.fill);
      for (int band_lines : {16, 300}) {
        SCOPED_TRACE(band_lines);
        const Run run = PrintPage(c.output, c.flags, page, band_lines);
        ASSERT_EQ(run.blank_skip, 1);
        ASSERT_TRUE(run.ended) << "error " << run.error << " at line " << run.failed_at;
        ExpectDecoded(run.head, run.stream, page, false);
        if (pattern.fill == LastLine) {
          if (c.last_line_pass >= 0) {
            EXPECT_EQ(run.last_pass, c.last_line_pass);
          } else {
            EXPECT_GT(run.last_pass, 4);
          }
        }
        if (pattern.fill == Blank) {
          EXPECT_EQ(run.last_pass, -1);  // nothing printed
        }
      }
    }
  }
}

// At nozzle pitch 4, in a weave of passes one line apart (rows of one
// nozzle, no top zones: the body starts at the top), a pass whose index is
// a multiple of 4 starts at the next data line; the others follow it. Data
// on lines 0-3, 7-10 and 40-50: passes 0-3 at 0-3; pass 4 (planned at 4)
// at 7, passes 5-7 at 8-10; pass 8, planned at 11 with the next data line
// at 40 beyond the current pass start 10, starts at 40; pass 9 does not skip
// and starts at 41, and so on to 50.
TEST_F(BlankSkipPage, PassIndexEightStartsAtTheNextDataLine) {
  BlocksOfOneRow(res_, {720, 720, 2}, 0xD0);
  std::vector<int> data;
  for (int line = 0; line < 60; ++line)
    if (line <= 3 || (line >= 7 && line <= 10) || (line >= 40 && line <= 50)) data.push_back(line);
  const Page page = DataOn(60, data);
  const Run run = PrintPage({720, 720, 2}, 0xD0, page, 60);
  ASSERT_EQ(run.blank_skip, 1);
  ASSERT_TRUE(run.ended) << "error " << run.error;
  EXPECT_EQ(run.head.nozzle_pitch, 4);
  const std::vector<std::pair<int32_t, int32_t>> starts = {
      {0, 0},   {1, 1},   {2, 2},   {3, 3},   {4, 7},   {5, 8},   {6, 9},
      {7, 10},  {8, 40},  {9, 41},  {10, 42}, {11, 43}, {12, 44}, {13, 45},
      {14, 46}, {15, 47}, {16, 48}, {17, 49}, {18, 50},
  };
  EXPECT_EQ(run.starts, starts);
  ExpectDecoded(run.head, run.stream, page, true, 0);
}

// Where moving a pass to the next data line would lose a line, the pass keeps
// its planned start. Each page is the shortest found (searching pages of one
// to three data lines) on which the rule of moving every pass whose index is
// a multiple of P to the next data line loses a line in that place.
TEST_F(BlankSkipPage, PassesKeepTheirStartWhereASkipWouldLoseALine) {
  const struct {
    const char* name;
    Output output;
    WeaveSetup setup;
    int lines;
    std::vector<int> data;
  } cases[] = {
      // The body's first pass would go up to line 3 and the bottom zones
      // follow it: the page ends at line 95, and lines from 256 on are
      // refused.
      {"interleaved weave, P = 2", {720, 360, 2}, StandInWeaveNoOffsets, 269, {3}},
      // Line 226 lies between rows of passes before the moved one.
      {"interleaved weave, P = 4", {720, 720, 2}, StandInWeaveNoOffsets, 227, {223, 226}},
      // The top transition places its passes from its start line: pass 0
      // moved to line 1 is followed by pass 1 there again, and lines 0, 4,
      // ... are never printed.
      {"top transition", {720, 720, 2}, BlocksOfEightWithATopZone, 5, {1, 4}},
      // The channels set lower print line 0 from rows above the moved pass.
      {"channels set lower", {720, 720, 2}, BlocksOfEightChannelsSetLower, 1, {0}},
      // No data line stored since the pass before reached the next data
      // line (line 1, by the top transition): the rule fails the body's
      // first pass (code 3), or, on a page whose lines all came before its
      // first pass, ends the page there (code 9), while lines that only the
      // body prints still wait (line 32).
      {"no data line beyond the pass before", {720, 720, 2}, BlocksOfEightWithATopZone, 65, {1}},
      {"no data line beyond the pass before, at the page end",
       {720, 720, 2},
       BlocksOfEightAlsoInZone3,
       33,
       {3, 32}},
      // Line 49 lies between the planned start and the next data line.
      {"a data line passed over", {720, 720, 2}, BlocksOfEightWithATopZone, 75, {14, 49, 64}},
      // The blank lines passed over, kept by the top transition, would hold
      // their slots for good.
      {"blank lines passed over", {720, 720, 2}, BlocksOfThreeWithATopZone, 29, {4, 27}},
      // The moved pass, asked for while its lines were still coming, would
      // print before they came.
      {"a moved pass over lines still to come",
       {720, 720, 2},
       BlocksOfThreeWithATopZone,
       48,
       {4, 27, 29}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    res_.standin().Reset();
    c.setup(res_, c.output, 0xD0);
    const Page page = DataOn(c.lines, c.data);
    const Run run = PrintPage(c.output, 0xD0, page, 16);
    EXPECT_EQ(run.blank_skip, 1);
    EXPECT_TRUE(run.ended) << "error " << run.error << " at line " << run.failed_at;
    if (run.ended) ExpectDecoded(run.head, run.stream, page, false);
  }
}

}  // namespace
