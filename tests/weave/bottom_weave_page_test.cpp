// End to end through the bottom weave: pages opened with a printable length
// beyond their page length go through the stand-in's body, bottom transition
// and bottom zones, and the printer model decodes the stream back: the same
// planes, every line down to the printable length printed once per column
// phase, no phase twice, nothing below the printable length.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "preview/stream_decoder.h"
#include "tests/support/interleave_pages.h"
#include "tests/support/weave_fixture.h"
#include "weave/weave_engine.h"

namespace {

using namespace kvtest::interleave;

// Mode-variant selectors of the stand-in's mode-number maps.
constexpr int16_t kDefaultSelector = -1;
constexpr int16_t kBottomWeave = 2;
constexpr int16_t kPageToPrintable = 3;
constexpr int16_t kPageToPrintableOnBodyFeeds = 4;

// 720 x 360: P = 2, one column phase, the body feeds 89 lines.
const Output kBottomOutput = kOutputs[0];
constexpr int kPitch = 2;
constexpr int kBodyFeed = 89;

// A HeadOffsetOption of kind 0 that outlives the engine opened with it.
struct Option {
  Option(int32_t printable, int16_t selector) : data{printable, selector}, option{0, &data} {}
  HeadOffsetData0 data;
  HeadOffsetOption option;
};

// A page of printable lines whose data ends after `handed` lines.
Page MakeBottomPage(int printable, int handed, Pattern fill) {
  Page page = MakePage(printable, fill);
  for (Plane& p : page.planes)
    std::fill(p.begin() + static_cast<size_t>(handed) * kBytes, p.end(), 0);
  return page;
}

class BottomWeavePage : public ::testing::Test {
 protected:
  // Prints one page through a new engine and checks the decoded stream.
  void Check(int page_length, int printable, int handed, const PatternCase& pattern,
             int band_lines = 16, int16_t selector = kBottomWeave) {
    SCOPED_TRACE(testing::Message() << "page " << page_length << ", printable " << printable << ", "
                                    << handed << " lines handed, " << pattern.name);
    const Page page = MakeBottomPage(printable, handed, pattern.fill);
    const Option option(printable, selector);
    Engine engine(kBottomOutput, page_length, 0, &option.option);
    ASSERT_TRUE(engine.opened());
    ASSERT_TRUE(engine.Print(page, band_lines, handed)) << "error " << engine.engine()->pos.error;
    ExpectDecoded(engine.Head(printable), engine.TakeStream(), page, pattern.fill == Solid, handed);
  }

  // The body's start line (it does not depend on the page's lengths).
  int BodyStart() {
    const Option option(1000, kBottomWeave);
    Engine engine(kBottomOutput, 900, 0, &option.option);
    return engine.opened() ? engine.engine()->zones[kZoneBody].start_line : 0;
  }

  kvtest::WeaveResources res_;
};

TEST_F(BottomWeavePage, SelectorPicksTheFormOfThePageEnd) {
  constexpr int kPage = 500;
  const struct {
    const char* name;
    Output output;
    int16_t selector;
    int32_t printable;
    // Expected configuration.
    int page_length;
    int beyond_page;
    int last_zone;
    int zone3_feed_code;
    int zone3_parameter;
    int zone4_passes;
  } cases[] = {
      {"default selector: the interleaved weave", kBottomOutput, kDefaultSelector, kPage + 40,
       kPage, 0, 3, -1, 102, 0},
      {"selector 1: the interleaved weave", kBottomOutput, 1, kPage + 40, kPage, 0, 3, -1, 102, 0},
      {"unknown selector: the interleaved weave", kBottomOutput, 9, kPage + 40, kPage, 0, 3, -1,
       102, 0},
      {"bottom weave", kBottomOutput, kBottomWeave, kPage + 40, kPage, 1, 4, -4, 105,
       kPassCountUnlimited},
      {"bottom weave without room below the page", kBottomOutput, kBottomWeave, kPage, kPage, 0, 3,
       -1, 105, 0},
      {"page length becomes the printable length", kBottomOutput, kPageToPrintable, kPage + 40,
       kPage + 40, 0, 3, -1, 102, 0},
      {"the same with the transition on body feeds", kBottomOutput, kPageToPrintableOnBodyFeeds,
       kPage + 40, kPage + 40, 0, 3, -4, 102, 0},
      {"a weave with feed tables has no bottom weave", kOutputs[1], kBottomWeave, kPage + 40, kPage,
       0, 3, -5, 102, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Option option(c.printable, c.selector);
    Engine engine(c.output, kPage, 0, &option.option);
    ASSERT_TRUE(engine.opened());
    const WeaveEngine* e = engine.engine();
    EXPECT_EQ(e->par.page_length, c.page_length);
    EXPECT_EQ(e->par.printable_length, c.printable);
    EXPECT_EQ(e->sw.beyond_page, c.beyond_page);
    EXPECT_EQ(e->sw.last_zone, c.last_zone);
    EXPECT_EQ(e->zones[kZoneBottomTransition].feed_code, c.zone3_feed_code);
    EXPECT_EQ(e->zones[kZoneBottomTransition].parameter, c.zone3_parameter);
    EXPECT_EQ(e->zones[kZoneBottom].pass_count, c.zone4_passes);
    if (c.zone4_passes != 0) {
      // One nozzle row feeding one line, entered by parameter -1.
      const HeadLayout& h = e->layouts[kZoneBottom];
      EXPECT_EQ(h.groups[0], 1);
      EXPECT_EQ(h.groups[1] + h.groups[2] + h.groups[3] + h.groups[4], 0);
      EXPECT_EQ(h.phase_count, 1);
      EXPECT_EQ(h.divisor, 1);
      EXPECT_EQ(e->zones[kZoneBottom].parameter, -1);
      EXPECT_EQ(e->zones[kZoneBottom].feed_code, -4);
      // The bottom transition starts at the printable length; the bottom
      // zone ends there.
      EXPECT_EQ(e->zones[kZoneBottomTransition].start_line, c.printable);
      EXPECT_EQ(e->zones[kZoneBottom].line_limit, c.printable);
      EXPECT_EQ(e->zones[kZoneBottom].end_line, c.printable);
    }
  }
}

TEST_F(BottomWeavePage, PatternsAndPageEnds) {
  const int page = PageLines(kBottomOutput);
  for (int below : {1, 17, 2 * kBodyFeed})
    for (const PatternCase& pattern : kPatterns) Check(page, page + below, page + below, pattern);
}

// Where the data ends and how far the printable length reaches: the body's
// next pass right at the printable length (the body ends exactly at the
// bottom transition), data ending at the page length or inside the bottom
// zone, a bottom zone longer than the slot pool (its passes then run while
// lines still arrive), pages shorter than the head.
TEST_F(BottomWeavePage, PageLengthsAndDataEnds) {
  const int page = PageLines(kBottomOutput);
  const int body_start = BodyStart();
  const int span = kNozzles * kPitch;
  const int on_pass = body_start + 6 * kBodyFeed;  // a printable length on a body pass
  const struct {
    const char* name;
    int page_length;
    int printable;
    int handed;
  } cases[] = {
      {"body ends on the printable length", on_pass - 30, on_pass, on_pass},
      {"body ends one line short of it", on_pass - 30, on_pass + 1, on_pass + 1},
      {"body ends one line beyond it", on_pass - 30, on_pass - 1, on_pass - 1},
      {"data ends at the page length", page, page + 60, page},
      {"data ends inside the bottom zone", page, page + 60, page + 25},
      {"data ends above the page length", page, page + 60, page - 100},
      {"bottom zone beyond the slot pool", page, page + 3 * span, page + 3 * span},
      {"page shorter than the head", 40, 100, 100},
      {"page of one line", 1, 30, 30},
      {"printable length shorter than the head", 5, 20, 20},
      {"long page", 6 * span + 1, 6 * span + 41, 6 * span + 41},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Check(c.page_length, c.printable, c.handed, kPatterns[1]);
    Check(c.page_length, c.printable, c.handed, kPatterns[4]);
  }
}

TEST_F(BottomWeavePage, BandSizes) {
  const int page = PageLines(kBottomOutput);
  for (int band_lines : {1, 7, 64, 2000})
    Check(page, page + 50, page + 50, kPatterns[4], band_lines);
}

TEST_F(BottomWeavePage, SeveralPagesThroughOneEngine) {
  // The option rows of flags 0x50 reset the page state at every page end.
  const int page = PageLines(kBottomOutput);
  const int printable = page + 70;
  const Option option(printable, kBottomWeave);
  Engine engine(kBottomOutput, page, 0, &option.option);
  ASSERT_TRUE(engine.opened());
  std::vector<uint8_t> first;
  for (const PatternCase& pattern : {kPatterns[1], kPatterns[4], kPatterns[5], kPatterns[1]}) {
    SCOPED_TRACE(pattern.name);
    const Page p = MakeBottomPage(printable, printable, pattern.fill);
    ASSERT_TRUE(engine.Print(p, 40)) << "error " << engine.engine()->pos.error;
    const std::vector<uint8_t> stream = engine.TakeStream();
    ExpectDecoded(engine.Head(printable), stream, p, pattern.fill == Solid);
    if (first.empty()) {
      first = stream;
    } else if (pattern.fill == Solid) {
      EXPECT_TRUE(stream == first) << "the same page gives another stream after a reset";
    }
  }
}

// A page longer than its printable length extends the page and runs the body
// into the bottom transition; a short page after it, whose first passes enter
// the bottom zone directly, prints as it did before.
TEST_F(BottomWeavePage, ShortPagesAroundAnExtendedPage) {
  constexpr int kPage = 5;
  constexpr int kPrintable = 20;
  const Option option(kPrintable, kBottomWeave);
  Engine engine(kBottomOutput, kPage, 0, &option.option);
  ASSERT_TRUE(engine.opened());
  std::vector<uint8_t> first;
  for (int lines : {kPrintable, 20 * kPrintable, kPrintable}) {
    SCOPED_TRACE(testing::Message() << lines << " lines");
    const Page page = MakePage(lines, Solid);
    ASSERT_TRUE(engine.Print(page, 16)) << "error " << engine.engine()->pos.error;
    const std::vector<uint8_t> stream = engine.TakeStream();
    ExpectDecoded(engine.Head(lines), stream, page, true);
    if (first.empty()) {
      first = stream;
    } else if (lines == kPrintable) {
      EXPECT_TRUE(stream == first) << "the short page prints otherwise after the long one";
    }
  }
}

// Without a bottom weave the body prints the whole printable length as its
// page (second weave modes -1001 and -1002).
TEST_F(BottomWeavePage, PageLengthBecomesThePrintableLength) {
  const int page = PageLines(kBottomOutput);
  for (int16_t selector : {kPageToPrintable, kPageToPrintableOnBodyFeeds}) {
    SCOPED_TRACE(selector);
    for (int below : {1, 60, 3 * kBodyFeed})
      for (const PatternCase& pattern : {kPatterns[1], kPatterns[4], kPatterns[6]})
        Check(page, page + below, page + below, pattern, 16, selector);
  }
}

// The bottom variant of the weave (its bottom transition rule) also prints a
// page with no room below it, where no bottom weave is read.
TEST_F(BottomWeavePage, BottomVariantWithoutRoomBelowThePage) {
  const int page = PageLines(kBottomOutput);
  for (int lines : {page, 40, 2 * kNozzles * kPitch + 3})
    for (const PatternCase& pattern : {kPatterns[1], kPatterns[4]})
      Check(lines, lines, lines, pattern);
}

TEST_F(BottomWeavePage, MissingOrBrokenBottomRowsFailTheOpen) {
  const int page = PageLines(kBottomOutput);
  const std::vector<int> rows = res_.Get(105);
  const struct {
    const char* name;
    std::vector<int> bottom_rows;  // empty: resource 105 not served
    int16_t selector;
    int32_t printable;
    bool opens;
  } cases[] = {
      {"no bottom rows", {}, kBottomWeave, page + 10, false},
      {"no bottom rows, not asked for", {}, kDefaultSelector, page + 10, true},
      {"no bottom rows, no room below the page", {}, kBottomWeave, page, true},
      {"no bottom rows, page length becomes the printable length",
       {},
       kPageToPrintable,
       page + 10,
       true},
      {"a bottom row naming a feed table",
       {8, 1, 0, 0, 0, 3, -1, -1, -1},
       kBottomWeave,
       page + 10,
       false},
      {"bottom rows as served", rows, kBottomWeave, page + 10, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bottom_rows.empty())
      res_.Remove(105);
    else
      res_.Put(105, c.bottom_rows);
    const Option option(c.printable, c.selector);
    Engine engine(kBottomOutput, page, 0, &option.option);
    EXPECT_EQ(engine.opened(), c.opens);
    if (!c.opens) {
      EXPECT_EQ(engine.engine(), nullptr);
    }
  }
}

}  // namespace
