// End to end in zone mode 1: pages of dot planes go through the interleaved
// weaves of the stand-in head and the printer model decodes the stream back:
// the same planes, every line printed once per column phase, no phase twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "preview/stream_decoder.h"
#include "tests/support/interleave_pages.h"
#include "tests/support/weave_fixture.h"
#include "weave/weave_engine.h"

namespace {

using namespace kvtest::interleave;

class InterleavePage : public PagesThroughEngine {};

TEST_F(InterleavePage, PatternsAtEveryOutputResolution) {
  for (const Output& o : kOutputs)
    for (const PatternCase& pattern : kPatterns) Check(o, PageLines(o), pattern, 16);
}

TEST_F(InterleavePage, BandSizes) {
  for (const Output& o : {kOutputs[1], kOutputs[3]})
    for (int band_lines : {1, 7, 64, 2000}) Check(o, PageLines(o), kPatterns[4], band_lines);
}

// Heights around the transitions: one line, shorter than the top transition,
// about one body pass, ending inside the bottom transition, a long page.
TEST_F(InterleavePage, PageHeightsAroundTheTransitions) {
  for (const Output& o : kOutputs) {
    const int p = o.y_dpi / kNozzleDpi;
    const int span = kNozzles * p;
    for (int lines : {1, 5, span / 4, span - 3, span + 45 * p / 4, 2 * span - p / 2, 6 * span + 1})
      Check(o, lines, kPatterns[4], 32);
  }
}

TEST_F(InterleavePage, SeveralPagesThroughOneEngine) {
  // The option rows of flags 0x50 reset the page state at every page end.
  for (const Output& o : {kOutputs[2], kOutputs[4]}) {
    SCOPED_TRACE(testing::Message() << o.x_dpi << "x" << o.y_dpi);
    const int lines = PageLines(o);
    Engine engine(o, lines);
    ASSERT_TRUE(engine.opened());
    for (const PatternCase& pattern : {kPatterns[1], kPatterns[4], kPatterns[5]}) {
      SCOPED_TRACE(pattern.name);
      const Page page = MakePage(lines, pattern.fill);
      ASSERT_TRUE(engine.Print(page, 40)) << "error " << engine.engine()->pos.error;
      ExpectDecoded(engine.Head(lines), engine.TakeStream(), page, pattern.fill == Solid);
    }
  }
}

TEST_F(InterleavePage, PassesUseTheHeadsPitchAndPhases) {
  // 1440 x 720: P = 4, two column phases; the body feeds 45 lines.
  const Output o = kOutputs[2];
  const int lines = PageLines(o);
  Engine engine(o, lines);
  ASSERT_TRUE(engine.opened());
  const WeaveEngine* e = engine.engine();
  EXPECT_EQ(e->par.pitch, 4);
  EXPECT_EQ(e->layouts[kZoneBody].phase_count, 2);
  EXPECT_EQ(e->zones[kZoneTopTransition].pass_count, 8);
  const Page page = MakePage(lines, Solid);
  ASSERT_TRUE(engine.Print(page, 16));
  kvpreview::StreamDecoder decoder(engine.Head(lines));
  ASSERT_TRUE(decoder.Decode(engine.TakeStream())) << decoder.error();
  // Every line of every channel in two passes of half its dots each.
  const kvpreview::DecodedPage& d = decoder.page();
  for (int line = 0; line < lines; ++line)
    for (int cls = 0; cls < d.phase_period; ++cls) ASSERT_EQ(d.ClassHits(0, line, cls), 1);
  EXPECT_GT(d.raster_blocks, 2 * 4 * lines / 90);
}

TEST_F(InterleavePage, FeedTablesDriveTheTopBodyAndBottomAt720x720) {
  Engine engine(kOutputs[1], PageLines(kOutputs[1]));
  ASSERT_TRUE(engine.opened());
  const PageZone* z = engine.engine()->zones;
  for (int zone : {kZoneTopTransition, kZoneBody, kZoneBottomTransition}) {
    SCOPED_TRACE(zone);
    EXPECT_EQ(z[zone].feed_code, -5);
  }
  ASSERT_EQ(z[kZoneBody].feed_table.count, 2);
  EXPECT_EQ(z[kZoneBody].feed_table.data[0], 43);
  EXPECT_EQ(z[kZoneBody].feed_table.data[1], 47);
}

}  // namespace
