// Density passes: the density limit over every entry byte and the density
// curve of tag 768 over the table, the black table and the grey curve.
#include <gtest/gtest.h>

#include <vector>

#include "color/color_context.h"
#include "color/table_passes.h"
#include "platform/platform.h"
#include "tests/support/color_resources.h"

namespace {

using kvtest::OpenEngine;
using kvtest::PageSetup;

// A 2 x 2 x 2 one-channel table held in the test's vector.
void attach(ColorLut3D* lut, std::vector<uint8_t>& data, int low, int full) {
  lut->channel_count = 1;
  for (int a = 0; a < 3; ++a) lut->grid_count[a] = 2;
  lut->grid_count[3] = 1;
  lut->density_low = low;
  lut->density_full = full;
  lut->data = data.data();
}

TEST(DensityLimit, EveryEntryByteCorrected) {
  // D(v) = 255 full + ((low - full)(255 - v)^2 + 1) / 255, corrected value
  // (255 v + (D / 100) / 2) / (D / 100). With low 200, full 100:
  //   v = 0:   D = 25500 + 6502501 / 255 = 51000, q = 510, 127 / 510 = 0
  //   v = 64:  D = 25500 + 3648101 / 255 = 39806, q = 398, 16519 / 398 = 41
  //   v = 128: D = 25500 + 1612901 / 255 = 31825, q = 318, 32799 / 318 = 103
  //   v = 200: D = 25500 + 302501 / 255 = 26686, q = 266, 51133 / 266 = 192
  //   v = 255: D = 25500, q = 255, 65152 / 255 = 255
  // With low = full = 100 every D is 25500 and every byte stays.
  struct Case {
    const char* name;
    int low, full;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"low 200, full 100", 200, 100, {0, 41, 103, 192, 255, 255, 103, 0}},
      {"equal densities keep the table", 100, 100, {0, 64, 128, 200, 255, 255, 128, 0}},
      // Both 80: q = 204 for every v, (255 v + 102) / 204: 64 -> 80, 128 ->
      // 160, 200 -> 250, 255 -> 319, stored as 255 (its low byte would be 63).
      {"densities below 100 clamp at 255", 80, 80, {0, 80, 160, 250, 255, 255, 160, 0}},
      // Both 50: q = 127; 64 -> 129, 128 -> 257 and 255 -> 512, whose low
      // byte would leave full ink without any.
      {"density 50 clamps from the middle up", 50, 50, {0, 129, 255, 255, 255, 255, 255, 0}},
  };
  for (const Case& c : cases) {
    OpenEngine engine;
    std::vector<uint8_t> data = {0, 64, 128, 200, 255, 255, 128, 0};
    attach(engine.lut(), data, c.low, c.full);
    EXPECT_EQ(color_apply_density_limit(engine.ctx()), 0) << c.name;
    EXPECT_EQ(data, c.expected) << c.name;
    engine.lut()->data = nullptr;
  }
}

TEST(DensityCurveLevels, DoubleScale) {
  // Equal densities: f(i) = i, the target of level i is (2048 i + 512) >> 10
  // = 2 i, so M[i] = 2 i up to i = 127; from 128 on no level reaches the
  // target and M keeps 254.
  int32_t scale = 2048;
  TagValueTable tags = {};
  tags.count = 1;
  tags.entries[0] = {768, reinterpret_cast<intptr_t>(&scale)};
  struct Case {
    const char* name;
    int lut_type;
    std::vector<uint8_t> expected;  // the table {0, 1, 50, 127, 128, 200, 255, 100}
  } cases[] = {
      {"type 1: bytes through M", 1, {0, 2, 100, 254, 254, 254, 254, 200}},
      {"type 4: bytes doubled, capped", 4, {0, 2, 100, 254, 255, 255, 255, 200}},
  };
  for (const Case& c : cases) {
    PageSetup page;
    page.params.tags = &tags;
    OpenEngine engine(page);
    ColorLut3D* lut = engine.lut();
    std::vector<uint8_t> data = {0, 1, 50, 127, 128, 200, 255, 100};
    attach(lut, data, 100, 100);
    lut->lut_type = c.lut_type;
    const std::pair<int, int> black[] = {{0, 0}, {1, 2}, {127, 254}, {128, 254}, {255, 254}};
    for (int i = 0; i < 5; ++i) lut->black_table[i] = static_cast<uint8_t>(black[i].first);
    // Grey values: (2048 v + 512) >> 10 = 2 v, capped at 4079.
    GreyCurve* curve = lut->grey_curve;
    curve->node_count = 2;
    curve->channel_count = 2;
    curve->values_handle = handle_alloc(8);
    curve->values = static_cast<uint16_t*>(handle_lock(curve->values_handle));
    const uint16_t values[4] = {0, 1000, 2039, 2040};
    std::copy(values, values + 4, curve->values);

    ASSERT_EQ(color_apply_density_curve(engine.ctx()), 0) << c.name;
    EXPECT_EQ(data, c.expected) << c.name;
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(lut->black_table[i], black[i].second) << c.name << " black of " << black[i].first;
    const uint16_t scaled[4] = {0, 2000, 4078, 4079};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(curve->values[i], scaled[i]) << c.name << " value " << i;
    lut->data = nullptr;
  }
}

TEST(DensityCurveLevels, NoTagNoChange) {
  OpenEngine engine;
  std::vector<uint8_t> data = {0, 1, 50, 127, 128, 200, 255, 100};
  attach(engine.lut(), data, 100, 100);
  engine.lut()->lut_type = 0;  // would be refused with a tag
  EXPECT_EQ(color_apply_density_curve(engine.ctx()), 0);
  EXPECT_EQ(data, (std::vector<uint8_t>{0, 1, 50, 127, 128, 200, 255, 100}));
  engine.lut()->data = nullptr;
}

}  // namespace
