// Mask alignment across a transition and feed table rotation.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "weave/weave_engine.h"

namespace {

TEST(MaskAlignment, EachPhaseContinuesWithTheNextPassOfThatPhase) {
  // P = 2, two phases: zone A's cycle of four passes at lines 0, 3, 6, 9
  // (phases 0, 1, 0, 1); zone B's passes at 20, 21, 23, 24 (0, 1, 1, 0).
  auto e = std::make_unique<WeaveEngine>();
  e->par.pitch = 2;
  e->layouts[2].phase_count = 2;
  std::vector<int16_t> a = {0x1111, 0x2222, 0x4444, static_cast<int16_t>(0x8888)};
  std::vector<int16_t> b(5, 0x7777);
  PageZone& za = e->zones[2];
  PageZone& zb = e->zones[3];
  za.mask_table = {1, 4, a.data()};
  zb.mask_table = {2, 5, b.data()};
  const int32_t pa[4] = {0, 3, 6, 9};
  const int32_t pb[4] = {20, 21, 23, 24};
  for (int i = 0; i < 4; ++i) {
    za.positions[i] = pa[i];
    zb.positions[i] = pb[i];
  }
  za.position_count = zb.position_count = 8;
  // From zone A's pass 1 on: phase 0 takes A's passes 2, 0; phase 1 A's 1, 3.
  ASSERT_EQ(align_zone_masks(e.get(), 2, 3, 1), 1);
  EXPECT_EQ(b,
            (std::vector<int16_t>{0x4444, 0x2222, static_cast<int16_t>(0x8888), 0x1111, 0x7777}));
  // A zone B table shorter than the cycle cannot take the masks.
  zb.mask_table.count = 3;
  EXPECT_EQ(align_zone_masks(e.get(), 2, 3, 0), 0);
  // Without a full cycle in zone A nothing changes.
  zb.mask_table.count = 5;
  za.mask_table.count = 3;
  b.assign(5, 0x7777);
  EXPECT_EQ(align_zone_masks(e.get(), 2, 3, 0), 1);
  EXPECT_EQ(b, std::vector<int16_t>(5, 0x7777));
}

TEST(MaskAlignment, NegativePositionsUseTheirPhase) {
  auto e = std::make_unique<WeaveEngine>();
  e->par.pitch = 2;
  e->layouts[1].phase_count = 1;
  std::vector<int16_t> a = {0x0101, 0x0202};
  std::vector<int16_t> b = {0, 0};
  e->zones[1].mask_table = {1, 2, a.data()};
  e->zones[2].mask_table = {2, 2, b.data()};
  e->zones[1].positions[0] = -3;  // phase 1
  e->zones[1].positions[1] = -2;  // phase 0
  e->zones[2].positions[0] = 4;
  e->zones[2].positions[1] = 7;
  e->zones[1].position_count = e->zones[2].position_count = 4;
  ASSERT_EQ(align_zone_masks(e.get(), 1, 2, 0), 1);
  EXPECT_EQ(b, (std::vector<int16_t>{0x0202, 0x0101}));
}

TEST(FeedTableRotation, RotatesLeft) {
  const struct {
    const char* name;
    int32_t n;
    std::vector<int16_t> want;
  } cases[] = {
      {"by one", 1, {2, 3, 4, 1}},
      {"by the count", 4, {1, 2, 3, 4}},
      {"by more than the count", 6, {3, 4, 1, 2}},
      {"by a negative amount", -1, {4, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int16_t> v = {1, 2, 3, 4};
    ResourceTable t = {5, 4, v.data()};
    rotate_feed_table(&t, c.n);
    EXPECT_EQ(v, c.want);
  }
  ResourceTable empty = {-1, 0, nullptr};
  rotate_feed_table(&empty, 3);
  EXPECT_EQ(empty.data, nullptr);
}

}  // namespace
