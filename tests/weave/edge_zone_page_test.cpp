// End to end in zone mode 1 with edge zones: the page goes through the top
// edge, top transition, body, bottom transition and tail zones of the
// stand-in head, and the printer model decodes the stream back: the same
// planes, every line printed once per column phase, no phase twice.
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

class EdgeZonePage : public PagesThroughEngine {
 protected:
  EdgeZonePage() : PagesThroughEngine(kEdgeZones) {}
};

TEST_F(EdgeZonePage, SixZonesFromTheEdgeEntries) {
  for (const Output& o : kOutputs) {
    SCOPED_TRACE(testing::Message() << o.x_dpi << "x" << o.y_dpi);
    Engine engine(o, PageLines(o), kEdgeZones);
    ASSERT_TRUE(engine.opened());
    const WeaveEngine* e = engine.engine();
    const int phases = e->layouts[kZoneBody].phase_count;
    const int cycle = phases * e->par.pitch;
    // The top edge prints a cycle where rows pick the phases their lines lack.
    const int edge_passes = phases <= 2 ? cycle : 0;
    EXPECT_EQ(e->sw.last_zone, 5);
    EXPECT_EQ(e->zones[kZoneTopEdge].pass_count, edge_passes);
    EXPECT_EQ(e->zones[kZoneTopTransition].pass_count, cycle);
    EXPECT_EQ(e->zones[kZoneBottomTransition].pass_count, cycle);
    EXPECT_EQ(e->zones[kZoneBottom].pass_count, 0);
    EXPECT_GT(e->zones[kZoneTail].pass_count, 0);
    // The top transition follows the top edge's single-line feeds.
    EXPECT_EQ(e->zones[kZoneTopTransition].start_line,
              e->zones[kZoneTopEdge].start_line + edge_passes);
  }
}

TEST_F(EdgeZonePage, PatternsAtEveryOutputResolution) {
  for (const Output& o : kOutputs)
    for (const PatternCase& pattern : kPatterns) Check(o, PageLines(o), pattern, 16);
}

TEST_F(EdgeZonePage, PageHeightsAroundTheEdgesAndTransitions) {
  for (const Output& o : kOutputs) {
    const int p = o.y_dpi / kNozzleDpi;
    const int span = kNozzles * p;
    for (int lines : {1, 5, span / 4, span - 3, span + 45 * p / 4, 2 * span - p / 2, 6 * span + 1})
      Check(o, lines, kPatterns[4], 32);
  }
}

TEST_F(EdgeZonePage, SeveralPagesThroughOneEngine) {
  for (const Output& o : kOutputs) {
    SCOPED_TRACE(testing::Message() << o.x_dpi << "x" << o.y_dpi);
    const int lines = PageLines(o);
    Engine engine(o, lines, kEdgeZones);
    ASSERT_TRUE(engine.opened());
    for (const PatternCase& pattern : {kPatterns[1], kPatterns[4], kPatterns[5], kPatterns[1]}) {
      SCOPED_TRACE(pattern.name);
      const Page page = MakePage(lines, pattern.fill);
      ASSERT_TRUE(engine.Print(page, 40)) << "error " << engine.engine()->pos.error;
      ExpectDecoded(engine.Head(lines), engine.TakeStream(), page, pattern.fill == Solid);
    }
  }
}

// A bottom transition that starts by rotating its feed table (zone 3
// parameter -304) over a table of unequal feeds: every page after a reset must
// start from the table as loaded, so the same page gives the same stream.
TEST_F(EdgeZonePage, RotatedBottomFeedsStartAfreshOnEveryPage) {
  constexpr int kMode = 2;  // the 720 x 720 weave
  constexpr int kFeeds = 99;
  constexpr int kRowValues = 15;
  std::vector<int> list = res_.Get(106);
  size_t at = 0;
  while (at + 3 <= list.size() && list[at] >= 0 && list[at] != kMode)
    at += 3 + static_cast<size_t>(list[at + 1]) * list[at + 2];
  ASSERT_LT(at + 3 + 6 * kRowValues, list.size());
  ASSERT_EQ(list[at], kMode);
  int* zone3 = &list[at + 3 + kRowValues * kZoneBottomTransition];
  zone3[6] = kFeeds;
  zone3[10] = -304;
  res_.Put(106, list);
  std::vector<int> feeds = res_.Get(101);
  feeds.insert(feeds.end(), {kFeeds, 7, 1, 1, 1, 1, 1, 1, 2});
  ++feeds[0];
  res_.Put(101, feeds);

  const Output o = kOutputs[1];
  // Pages that end the body after different pass counts rotate by different steps.
  for (int lines : {PageLines(o), PageLines(o) + 45, PageLines(o) + 90, PageLines(o) + 135}) {
    SCOPED_TRACE(testing::Message() << lines << " lines");
    Engine engine(o, lines, kEdgeZones);
    ASSERT_TRUE(engine.opened());
    const int16_t* table = engine.engine()->zones[kZoneBottomTransition].feed_table.data;
    ASSERT_NE(table, nullptr);
    const std::vector<int16_t> loaded = {1, 1, 1, 1, 1, 1, 2};
    ASSERT_TRUE(std::equal(loaded.begin(), loaded.end(), table));
    const Page page = MakePage(lines, Random);
    std::vector<uint8_t> first;
    for (int n = 0; n < 3; ++n) {
      SCOPED_TRACE(testing::Message() << "page " << n + 1);
      ASSERT_TRUE(engine.Print(page, 40)) << "error " << engine.engine()->pos.error;
      const std::vector<uint8_t> stream = engine.TakeStream();
      ExpectDecoded(engine.Head(lines), stream, page, false);
      EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), table)) << "feeds stay rotated";
      if (n == 0)
        first = stream;
      else
        EXPECT_TRUE(stream == first) << "the stream differs from the first page's";
    }
  }
}

}  // namespace
