// Zone set-up of interleaved printing on engine records built by hand: start
// lines of the top zones, the margin variant rules, the bottom zones.
#include <gtest/gtest.h>

#include <memory>

#include "weave/weave_engine.h"

namespace {

// P = 4, two phases (g0 = g1 = 45), channel 1 the reference, 20 lines lower.
class ZoneSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e_ = std::make_unique<WeaveEngine>();
    e_->par.pitch = 4;
    e_->par.page_length = 1000;
    e_->par.channel_count = 2;
    e_->par.vertical_offsets[1] = 20;
    e_->par.channel_order[0] = 1;
    for (int z = 0; z < kWeaveZoneCount; ++z) {
      HeadLayout& h = e_->layouts[z];
      h.groups[0] = 45;
      h.groups[1] = 45;
      h.pitch = 4;
      h.phase_override = -1;
      h.divisor_override = -1;
      layout_derive(&h, 0);
      e_->zones[z].feed_table = {-1, 0, nullptr};
      e_->zones[z].mask_table = {-1, 0, nullptr};
      e_->zones[z].feed_code = -1;
      e_->zones[z].pass_count = kPassCountComputed;
    }
  }
  std::unique_ptr<WeaveEngine> e_;
};

TEST_F(ZoneSetupTest, TopEdgeStartsAboveThePageByItsFeeds) {
  // F = 2, P = 4, feed 1, one lead row: n = 7 passes of feeds before the
  // last, start -(4 + 7 - 4 + 1) = -8, less the reference offset.
  e_->layouts[0].groups[2] = 1;
  ASSERT_EQ(zone_setup_top(e_.get(), 0, 0, 0), 1);
  EXPECT_EQ(e_->zones[0].start_line, -8 - 20);
  EXPECT_EQ(e_->zones[0].pass_count, 8);
  EXPECT_EQ(e_->zones[0].layout_zone, 0);
  // The top line moves it down.
  e_->par.top_line = 6;
  ASSERT_EQ(zone_setup_top(e_.get(), 0, 0, 0), 1);
  EXPECT_EQ(e_->zones[0].start_line, -8 - 20 + 6);
}

TEST_F(ZoneSetupTest, TopTransitionFollowsTheTopEdge) {
  ASSERT_EQ(zone_setup_top(e_.get(), 0, 0, 0), 1);  // -(7 - 4 + 1) - 20 = -24
  e_->zones[1].pass_count = 3;
  ASSERT_EQ(zone_setup_top(e_.get(), 1, 2, 0), 1);
  // Zone 0's eight passes of one line each.
  EXPECT_EQ(e_->zones[1].start_line, -24 + 8);
  EXPECT_EQ(e_->zones[1].layout_zone, 2);
  // As the first zone (no edge zones) it starts by its own feeds: 2 passes.
  ASSERT_EQ(zone_setup_top(e_.get(), 1, 2, 1), 1);
  EXPECT_EQ(e_->zones[1].start_line, -(2 - 4 + 1) - 20);
}

TEST_F(ZoneSetupTest, FeedCodeNineLeavesTheTopAndBottomTransitionsEmpty) {
  e_->zones[1].feed_code = -9;
  ASSERT_EQ(zone_setup_top(e_.get(), 1, 2, 1), 1);
  EXPECT_EQ(e_->zones[1].pass_count, 0);
  EXPECT_EQ(e_->zones[1].start_line, -20);
  ASSERT_EQ(zone_setup_bottom_transition(e_.get(), 3, 3), 1);
  EXPECT_EQ(e_->zones[3].pass_count, 0);
  EXPECT_EQ(e_->zones[3].start_line, 0);
  EXPECT_EQ(e_->zones[3].layout_zone, 3);
}

TEST_F(ZoneSetupTest, MarginVariantBits) {
  const struct {
    const char* name;
    int16_t bits;
    int32_t phase_override;
    int32_t start;
    int16_t top_offset;
    int32_t feed_code;
    int32_t first_pass_top;
  } cases[] = {
      {"bit 0, one phase", 0x01, 1, -20, 20, -1, 0},
      {"bit 0, two phases", 0x01, -1, -20, 20, -6, 0},
      {"bit 3", 0x08, -1, -20, 20, -1, 0},
      {"bit 4", 0x10, -1, -7 - 20, 0, -1, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    e_->sw.margin_bits = c.bits;
    e_->par.margin_override = 7;
    e_->par.top_offset1 = 99;
    e_->layouts[1].phase_override = c.phase_override;
    layout_derive(&e_->layouts[1], 0);
    ASSERT_EQ(zone_setup_top(e_.get(), 1, 2, 1), 1);
    EXPECT_EQ(e_->zones[1].start_line, c.start);
    EXPECT_EQ(e_->par.top_offset1, c.top_offset);
    EXPECT_EQ(e_->zones[1].feed_code, c.feed_code);
    EXPECT_EQ(e_->par.first_pass_top, c.first_pass_top);
  }
}

TEST_F(ZoneSetupTest, MarginBitFourAddsTheReferenceOffsetOnce) {
  // With edge zones both top zones are set up.
  e_->sw.margin_bits = 0x10;
  ASSERT_EQ(zone_setup_top(e_.get(), 0, 0, 0), 1);
  ASSERT_EQ(zone_setup_top(e_.get(), 1, 2, 0), 1);
  EXPECT_EQ(e_->par.first_pass_top, 20);
}

TEST_F(ZoneSetupTest, UnlimitedTopPassesWhoseFeedsOverflowFail) {
  e_->zones[1].pass_count = kPassCountUnlimited;
  e_->zones[1].feed_code = -8;
  e_->layouts[1].groups[0] = 200;  // 200 x 0xFFFFFE lines
  EXPECT_EQ(zone_setup_top(e_.get(), 1, 2, 1), 0);
  EXPECT_EQ(e_->pos.error, kWeavePlanning);
}

TEST_F(ZoneSetupTest, BottomTransitionStartsOneHeadAboveThePageEnd) {
  e_->zones[2].mask_table.id = -1;
  ASSERT_EQ(zone_setup_bottom_transition(e_.get(), 3, 3), 1);
  EXPECT_EQ(e_->zones[3].start_line, 1000 - 4 * 90);
  EXPECT_EQ(e_->zones[3].pass_count, 8);
  // Margin variant bit 1: searched placement, one-line feeds.
  e_->sw.margin_bits = 0x02;
  e_->par.top_offset2 = 12;
  e_->zones[3].parameter = 5;
  ASSERT_EQ(zone_setup_bottom_transition(e_.get(), 3, 3), 1);
  EXPECT_EQ(e_->zones[3].parameter, 100);
  EXPECT_EQ(e_->zones[3].feed_code, -6);
  EXPECT_EQ(e_->par.top_offset2, 0);
}

TEST_F(ZoneSetupTest, BottomZone) {
  e_->layouts[4].groups[1] = 0;
  e_->layouts[4].groups[0] = 30;
  ASSERT_EQ(zone_setup_bottom(e_.get(), 4, 4), 1);
  EXPECT_EQ(e_->zones[4].feed_code, -4);
  EXPECT_EQ(e_->zones[4].start_line, 1000 - 4 * 30);
  EXPECT_EQ(e_->zones[4].pass_count, kPassCountUnlimited);
  // A bottom weave row may not name a feed table for the bottom zone.
  e_->sw.beyond_page = 1;
  e_->zones[4].feed_table.id = 3;
  EXPECT_EQ(zone_setup_bottom(e_.get(), 4, 4), 0);
}

}  // namespace
