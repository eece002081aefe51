// Zone transitions on engine records built by hand: the coverage test, the
// body start search at open, the bottom transition rules and the bottom entry.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "weave/weave_engine.h"

namespace {

// A zero engine with a pass record of `rows` nozzle entries and pitch p.
class TransitionTest : public ::testing::Test {
 protected:
  void SetUp() override { Build(4, 90); }

  void Build(int32_t p, int32_t rows) {
    e_.reset(new WeaveEngine{});
    entries_.assign(static_cast<size_t>(rows), NozzleEntry{});
    pass_ = PassRecord{};
    pass_.nozzle_count = rows;
    pass_.entries = entries_.data();
    e_->pass = &pass_;
    e_->par.pitch = p;
    for (PageZone& z : e_->zones) {
      z.feed_table = {-1, 0, nullptr};
      z.mask_table = {-1, 0, nullptr};
    }
    for (int z = 0; z < kWeaveZoneCount; ++z) e_->zones[z].layout_zone = z;
  }

  // Sets the groups of layout z and derives its phase count.
  void Layout(int z, int32_t g0, int32_t g1, int32_t g2 = 0, int32_t mode = 0) {
    HeadLayout& h = e_->layouts[z];
    h = HeadLayout{};
    h.groups[0] = g0;
    h.groups[1] = g1;
    h.groups[2] = g2;
    h.pitch = e_->par.pitch;
    h.phase_override = -1;
    h.divisor_override = -1;
    h.weave_mode = mode;
    layout_derive(&h, 0);
  }

  void FeedTable(int z, std::vector<int16_t> values) {
    tables_.push_back(std::move(values));
    e_->zones[z].feed_code = -5;
    e_->zones[z].feed_table = {1, static_cast<int32_t>(tables_.back().size()),
                               tables_.back().data()};
  }

  std::unique_ptr<WeaveEngine> e_;
  std::vector<NozzleEntry> entries_;
  PassRecord pass_{};
  std::vector<std::vector<int16_t>> tables_;
};

TEST_F(TransitionTest, CoverageTest) {
  // P = 2 and two phases: four lines, the first two need one hit, the last
  // two need two; a position h reaches line l through row (l - h) / 2.
  const struct {
    const char* name;
    int32_t lead_rows;  // g2
    std::vector<int32_t> candidates;
    int covered;
  } cases[] = {
      {"every line reached", 0, {6, 8, 9, 11}, 1},
      {"a line reached once where it needs two", 0, {8, 9, 11, 14}, 0},
      {"no position reaches the first line", 0, {9, 11, 12, 14}, 0},
      {"lead rows do not count", 1, {10, 11, 12, 13}, 0},
      {"rows below the lead rows do", 1, {6, 8, 9, 11}, 1},
  };
  const int32_t lines[4] = {10, 11, 12, 13};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Build(2, 4);
    Layout(kZoneBody, 2, 2, c.lead_rows);
    EXPECT_EQ(coverage_test(lines, c.candidates.data(), 2, &e_->layouts[kZoneBody]), c.covered);
  }
  // Without phases there is nothing to test.
  HeadLayout none{};
  EXPECT_EQ(coverage_test(lines, lines, 2, &none), 1);
}

TEST_F(TransitionTest, BodyStartAtOpen) {
  // P = 2, rows g0 = g1 = 3 (two phases, six rows); zone 1 has four passes
  // one line apart from line -2, so its last pass is at d = 1 and the lines
  // below its rows are 10 to 13.
  const struct {
    const char* name;
    int32_t parameter;
    std::vector<int16_t> body_feeds;  // empty: feed g0 = 3
    int ok;
    int32_t body_start;
  } cases[] = {
      {"an offset from the last top pass", 5, {}, 1, 6},
      {"the first position tried covers", -1, {}, 1, 4},
      {"searched upwards from d + 4", -400, {4, 3}, 1, 3},
      {"no position above d + 1 covers", -1, {5, 3}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Build(2, 6);
    Layout(kZoneBody, 3, 3);
    e_->layouts[kZoneTopTransition] = e_->layouts[kZoneBody];
    PageZone* z = e_->zones;
    z[1].start_line = -2;
    z[1].pass_count = 4;
    z[1].feed_code = -1;
    z[2].feed_code = -4;
    z[2].pass_count = kPassCountUnlimited;
    z[2].parameter = c.parameter;
    if (!c.body_feeds.empty()) FeedTable(kZoneBody, c.body_feeds);
    ASSERT_EQ(zone_setup_transition(e_.get(), 1), c.ok);
    if (c.ok)
      EXPECT_EQ(z[2].start_line, c.body_start);
    else
      EXPECT_EQ(e_->pos.error, kWeaveAssignment);
  }
}

TEST_F(TransitionTest, BodyStartWithoutTopPasses) {
  Layout(kZoneBody, 45, 45);
  e_->zones[1].start_line = -30;
  e_->zones[1].pass_count = 1;
  e_->zones[2].parameter = 0;
  ASSERT_EQ(zone_setup_transition(e_.get(), 1), 1);
  EXPECT_EQ(e_->zones[2].start_line, -30);
  e_->zones[1].pass_count = 0;
  e_->zones[2].parameter = -1;
  ASSERT_EQ(zone_setup_transition(e_.get(), 1), 1);
  EXPECT_EQ(e_->zones[2].start_line, -30);
  ASSERT_EQ(zone_setup_transition(e_.get(), 0), 1);
  EXPECT_EQ(e_->zones[2].start_line, 0);
}

// P = 4, two phases, the body feeds 45 and zone 3 feeds 3 lines per pass.
class BottomTransitionTest : public TransitionTest {
 protected:
  void Setup(int32_t parameter, int32_t mode) {
    Layout(kZoneBody, 45, 45, 0, mode);
    e_->layouts[kZoneBottomTransition] = e_->layouts[kZoneBody];
    PageZone* z = e_->zones;
    z[1].feed_code = -1;
    z[1].pass_count = 8;
    z[2].feed_code = -4;
    z[2].pass_count = kPassCountUnlimited;
    z[3].feed_code = -2;
    z[3].pass_count = 8;
    z[3].parameter = parameter;
    e_->par.page_length = 1000;
    e_->pos.pass_number = 30;
  }
};

TEST_F(BottomTransitionTest, FirstFeedAndPassCount) {
  const struct {
    const char* name;
    int32_t parameter;
    int32_t mode;
    int32_t rest;
    int ok;
    int32_t feed;
    int32_t passes;
  } cases[] = {
      {"102: rest' 18 / 3 and a cycle of 8", 102, 0, 21, 1, 3, 14},
      {"101: one pass fewer", 101, 0, 21, 1, 3, 13},
      {"102: rest below the pitch", 102, 0, 3, 1, 3, 8},
      {"103: a cycle", 103, 0, 21, 1, 3, 8},
      {"104: the first zone 3 feed", 104, 0, 21, 1, 3, 8},
      {"105: the body feed less the pitch", 105, 0, 21, 1, 41, 8},
      {"106: one more than the first feed", 106, 0, 21, 1, 4, 8},
      {"108 has no rule", 108, 0, 21, 0, 0, 0},
      {"mode 8", 50, 8, 21, 1, 11, 16},
      {"mode 47", 50, 47, 21, 1, 13, 16},
      {"mode 62", 50, 62, 21, 1, 45, 8},
      {"mode 4 with rest 10", 50, 4, 10, 1, 3, 34},
      {"mode 4 with rest 5", 50, 4, 5, 1, 3, 31},
      {"mode 10 with rest 7", 50, 10, 7, 1, 3, 18},
      {"mode 55 with rest 3", 50, 55, 3, 1, 3, 6},
      {"mode 81", 50, 81, 21, 1, 41, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Build(4, 90);
    Setup(c.parameter, c.mode);
    int32_t position = 0, zone = kZoneBody, pass_index = 7;
    const int32_t a = 900;
    ASSERT_EQ(bottom_transition(e_.get(), &position, &zone, &pass_index, a, 45, c.rest), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(zone, kZoneBottomTransition);
    EXPECT_EQ(pass_index, 0);
    EXPECT_EQ(position, a + c.feed);
    const PageZone& z3 = e_->zones[kZoneBottomTransition];
    EXPECT_EQ(z3.start_line, a + c.feed);
    EXPECT_EQ(z3.pass_count, c.passes);
    EXPECT_EQ(z3.end_line, a + c.feed + 3 * c.passes);
    EXPECT_EQ(e_->zones[kZoneTail].start_line, z3.end_line);
  }
}

TEST_F(BottomTransitionTest, AWeaveModeWithoutARuleFailsWithCodeEight) {
  Setup(50, 99);
  int32_t position = 0, zone = kZoneBody, pass_index = 0;
  EXPECT_EQ(bottom_transition(e_.get(), &position, &zone, &pass_index, 900, 45, 21), 0);
  EXPECT_EQ(e_->pos.error, kWeavePlanning);
}

TEST_F(BottomTransitionTest, ASearchedStartBelowTheNextBodyPassKeepsTheBody) {
  // Zone 3 already starts below a + b + P x g2: no move; the start is the
  // search result and zone 3 begins there.
  Setup(100, 0);
  e_->zones[3].start_line = 960;
  e_->zones[3].end_line = 984;
  int32_t start = 0;
  ASSERT_EQ(transition_search_bottom(e_.get(), 900, 45, &start), 1);
  EXPECT_EQ(start, 960);
  EXPECT_EQ(e_->zones[3].start_line, 960);
  // The found start lies beyond a + b: the body prints one more pass at
  // a + b and zone 3 moves to two lines below it.
  int32_t position = 0, zone = kZoneBody, pass_index = 7;
  ASSERT_EQ(bottom_transition(e_.get(), &position, &zone, &pass_index, 900, 45, 21), 1);
  EXPECT_EQ(zone, kZoneBody);
  EXPECT_EQ(pass_index, 7);
  EXPECT_EQ(position, 945);
  EXPECT_EQ(e_->zones[3].start_line, 960 - 13);
  EXPECT_EQ(e_->zones[3].end_line, 984 - 13);
}

TEST_F(BottomTransitionTest, WithATailZone) {
  // The body ended at a = 900 with pass index 11 (pass number 30); zone 3
  // feeds 3 lines for 8 passes, zone 5 has passes of its own.
  const struct {
    const char* name;
    int32_t p3;
    int32_t p5;
    int32_t feed;
    int32_t tail_start;  // -1: unchanged
  } cases[] = {
      {"-400: the planned start", -400, 0, 50, -1},
      {"-303: the feed of pass 11 mod 8", -303, 0, 3, -1},
      {"-302: the first feed", -302, 0, 3, -1},
      {"-301: the feed of pass number 30 mod 8", -301, 0, 3, -1},
      {"-300: the body feed less the pitch", -300, 0, 41, -1},
      {"-200: the body feed", -200, 0, 45, -1},
      {"0: the body feed", 0, 0, 45, -1},
      {"positive: the parameter", 7, 0, 7, -1},
      {"tail at the end of zone 3", -302, -400, 3, 903 + 24},
      {"tail one feed below zone 3", -302, -301, 3, 904},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Build(4, 90);
    Setup(c.p3, 0);
    PageZone* z = e_->zones;
    z[3].start_line = 950;
    z[5].pass_count = 4;
    z[5].feed_code = -1;
    z[5].parameter = c.p5;
    z[5].start_line = 1234;
    int32_t position = 0, zone = kZoneBody, pass_index = 11;
    ASSERT_EQ(bottom_transition_tail(e_.get(), &position, &zone, &pass_index, 900, 45, 0), 1);
    EXPECT_EQ(zone, kZoneBottomTransition);
    EXPECT_EQ(pass_index, 0);
    EXPECT_EQ(position, 900 + c.feed);
    EXPECT_EQ(z[3].start_line, 900 + c.feed);
    EXPECT_EQ(z[3].end_line, 900 + c.feed + 24);
    EXPECT_EQ(z[5].start_line, c.tail_start < 0 ? 1234 : c.tail_start);
  }
}

TEST_F(BottomTransitionTest, ParameterMinus304RotatesTheFeedTable) {
  Setup(-304, 0);
  FeedTable(kZoneBottomTransition, {1, 2, 3, 4, 5, 6, 7, 8});
  e_->zones[5].pass_count = 4;
  e_->zones[5].feed_code = -1;
  int32_t position = 0, zone = kZoneBody, pass_index = 11;
  ASSERT_EQ(bottom_transition_tail(e_.get(), &position, &zone, &pass_index, 900, 45, 0), 1);
  // Rotated left by 11 mod 8 = 3: the first feed is 4.
  EXPECT_EQ(tables_.back(), (std::vector<int16_t>{4, 5, 6, 7, 8, 1, 2, 3}));
  EXPECT_EQ(position, 904);
  EXPECT_EQ(e_->zones[3].end_line, 904 + 36);
}

TEST_F(TransitionTest, BottomEntry) {
  const struct {
    const char* name;
    int32_t parameter;
    int32_t mode;
    int32_t rest;
    int ok;
    int32_t c;
  } cases[] = {
      {"mode 24, rest 0", -200, 24, 0, 1, 5},
      {"mode 24, rest 1", -200, 24, 1, 1, 6},
      {"mode 24, rest 6", -200, 24, 6, 1, 6},
      {"mode 24, rest 7", -200, 24, 7, 1, 7},
      {"mode 24, negative rest keeps the sign", -200, 24, -3, 1, 2},
      {"mode 1 is at most 6", -200, 1, 9, 1, 6},
      {"mode 26, rest 12", -200, 26, 12, 1, 7},
      {"mode 30", -200, 30, 4, 1, 6},
      {"mode without a rule", -200, 77, 4, 0, 0},
      {"-8 with rest 3", -8, 0, 3, 1, 3},
      {"-2 with rest 3", -2, 0, 3, 1, 2},
      {"2", 2, 0, 3, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Build(4, 90);
    Layout(kZoneBottom, 5, 0, 0, c.mode);
    e_->zones[kZoneBottom].feed_code = -4;
    e_->zones[kZoneBottom].parameter = c.parameter;
    e_->par.bottom_rest = c.rest;
    int32_t position = 0;
    ASSERT_EQ(bottom_entry(e_.get(), &position, 800), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(position, 800 + c.c + 5);
    EXPECT_EQ(e_->zones[kZoneBottom].start_line, position);
    // One cycle of positions, 5 lines apart.
    ASSERT_EQ(e_->zones[kZoneBottom].position_count, 8);
    EXPECT_EQ(e_->zones[kZoneBottom].positions[7], position + 35);
  }
}

// A page without top, body or bottom transition passes enters the bottom
// zone with its first pass, placed by the rest of the last body pass. No
// body pass ran on this page: the rest an earlier page left must not place it.
TEST_F(TransitionTest, PageResetForgetsTheEarlierPagesBottomRest) {
  Layout(kZoneBottom, 5, 0);
  PageZone& z4 = e_->zones[kZoneBottom];
  z4.feed_code = -4;
  z4.parameter = -1;
  z4.pass_count = kPassCountUnlimited;
  z4.end_line = 1000;
  z4.line_limit = 1000;
  weave_save_zones(e_.get(), 1);
  for (int32_t earlier_rest : {0, -100, 40}) {
    SCOPED_TRACE(earlier_rest);
    e_->par.bottom_rest = earlier_rest;
    ASSERT_EQ(weave_reset_page(e_.get()), 1);
    EXPECT_EQ(e_->pos.zone, kZoneBottom);
    // From the reset position -1: rest 0 (c = min(1, 0)), then g0 = 5.
    EXPECT_EQ(e_->pass->start_line, -1 + 0 + 5);
  }
}

TEST_F(TransitionTest, ModeFortyOneReplaysTheBodyBoundedly) {
  Layout(kZoneBottom, 5, 0, 0, 41);
  Layout(kZoneBody, 45, 45);
  e_->zones[kZoneBottom].feed_code = -4;
  e_->zones[kZoneBottom].parameter = -200;
  e_->zones[kZoneBody].pass_count = kPassCountUnlimited;
  e_->zones[kZoneBottomTransition].start_line = 100;
  e_->par.bottom_rest = 2;
  FeedTable(kZoneBody, {13});
  int32_t position = 0;
  ASSERT_EQ(bottom_entry(e_.get(), &position, 500), 1);
  EXPECT_EQ(position, 500 + 2 + 12 + 5);
  // Feeds of 0 would replay forever: the replay gives up.
  FeedTable(kZoneBody, {0});
  EXPECT_EQ(bottom_entry(e_.get(), &position, 500), 0);
}

}  // namespace
