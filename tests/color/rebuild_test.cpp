// The rebuild on hand-made profiles whose single channel is the first input's
// node position, so that looking a pixel up gives back its red value exactly:
// every rebuilt entry shows what the image adjustment did to the node's red.
#include <gtest/gtest.h>

#include <vector>

#include "color/color_context.h"
#include "color/table_passes.h"
#include "tests/support/color_resources.h"

namespace {

using kvtest::Bytes;
using kvtest::OpenEngine;
using kvtest::PageSetup;

// A one-channel legacy profile on these nodes with entry (i, j, k) = node i.
kvtest::LegacyProfile red_profile(const std::vector<int>& nodes) {
  kvtest::LegacyProfile p;
  p.channels = 1;
  p.nodes = nodes;
  for (int r : nodes)
    for (size_t n = 0; n < nodes.size() * nodes.size(); ++n)
      p.table.push_back(static_cast<uint8_t>(r));
  p.ramp = Bytes(nodes.size(), 0);
  p.grey_rows = Bytes(nodes.size(), 0);
  return p;
}

// A page whose tag table carries the gamma level (tag 1) when it is not 0.
struct GammaPage {
  int32_t gamma;
  TagValueTable tags = {};
  PageSetup page;
  explicit GammaPage(int32_t g) : gamma(g) {
    tags.count = 1;
    tags.entries[0] = {1, reinterpret_cast<intptr_t>(&gamma)};
    if (g != 0) page.params.tags = &tags;
  }
};

const std::vector<int> kNodes = {0, 32, 64, 128, 192, 255};

uint8_t entry(const ColorLut3D* lut, int i, int j, int k) {
  const int g = lut->grid_count[0];
  return lut->data[(i * g + j) * g + k];
}

TEST(RebuildLevels, GammaAgainstTheSourceLevel) {
  // Page gamma 180 over level 150: the tables at 32, 64, 128, 192 are 21,
  // 49, 111, 181 (gamma_level with exponent 120, then smoothing); 0 and 255
  // stay. Below index version 500 the level is always 150; from 500 on it
  // is the profile's own gamma.
  const std::vector<int> moved = {0, 21, 49, 111, 181, 255};
  struct Case {
    const char* name;
    int version, profile_gamma, page_gamma;
    std::vector<int> red;  // entries (i, 1, 0) for i = 0..5
  } cases[] = {
      {"version 200: level 150 whatever the profile", 200, 180, 180, moved},
      {"version 500: profile gamma 150, page 180", 500, 150, 180, moved},
      {"version 500: profile gamma equal to the page's", 500, 180, 180, kNodes},
      {"version 500: no gamma tag means 150", 500, 150, 0, kNodes},
      // A legacy profile has no gamma of its own: it counts as level 150.
      {"version 500: profile without gamma", 500, 0, 180, moved},
  };
  for (const Case& c : cases) {
    GammaPage gp(c.page_gamma);
    OpenEngine engine(gp.page);
    ColorConvContext* ctx = engine.ctx();
    ctx->index_version = static_cast<int16_t>(c.version);
    ctx->prelut1_id = ctx->prelut2_id = ctx->matrix_id = -1;
    ctx->profile_gamma = c.profile_gamma;
    ASSERT_EQ(color_load_legacy_profile(ctx, red_profile(kNodes).Build().data()), 0) << c.name;
    ctx->layout = {4, {1, 2, 3}};
    ASSERT_EQ(color_rebuild_lut(ctx), 0) << c.name;
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(entry(engine.lut(), i, 1, 0), c.red[i]) << c.name << " node " << i;
  }
}

TEST(RebuildLevels, AllAtOnceSparesFirstAndLastNode) {
  // Red -20: max(0, v - 20), smoothed; the straight part stays straight and
  // entry 255 keeps 235. The last node (255, 255, 255) is not adjusted.
  PageSetup page;
  page.params.adjustments[3] = -20;
  OpenEngine engine(page);
  ColorConvContext* ctx = engine.ctx();
  ctx->index_version = 500;
  ctx->prelut1_id = ctx->prelut2_id = ctx->matrix_id = -1;
  ctx->profile_gamma = 150;
  ASSERT_EQ(color_load_legacy_profile(ctx, red_profile(kNodes).Build().data()), 0);
  ctx->layout = {4, {1, 2, 3}};
  ASSERT_EQ(color_rebuild_lut(ctx), 0);
  const ColorLut3D* lut = engine.lut();
  struct Case {
    const char* name;
    int i, j, k, red;
  } cases[] = {
      {"first node", 0, 0, 0, 0},      {"(32, 0, 0)", 1, 0, 0, 12},
      {"(64, 0, 0)", 2, 0, 0, 44},     {"(128, 0, 0)", 3, 0, 0, 108},
      {"(192, 0, 0)", 4, 0, 0, 172},   {"(255, 255, 192)", 5, 5, 4, 235},
      {"(255, 0, 255)", 5, 0, 5, 235}, {"last node keeps white", 5, 5, 5, 255},
  };
  for (const Case& c : cases) EXPECT_EQ(entry(lut, c.i, c.j, c.k), c.red) << c.name;
}

TEST(RebuildLevels, LargeGridAllAtOnce) {
  // 41 nodes per axis: 68,921 pixels go through one lookup, more than a
  // 16-bit count holds. Neutral settings give the profile back everywhere.
  std::vector<int> nodes;
  for (int i = 0; i <= 40; ++i) nodes.push_back((i * 255 + 20) / 40);
  const kvtest::LegacyProfile p = red_profile(nodes);
  OpenEngine engine;
  ColorConvContext* ctx = engine.ctx();
  ctx->index_version = 500;
  ctx->prelut1_id = ctx->prelut2_id = ctx->matrix_id = -1;
  ctx->profile_gamma = 150;
  ASSERT_EQ(color_load_legacy_profile(ctx, p.Build().data()), 0);
  ctx->layout = {4, {1, 2, 3}};
  ASSERT_EQ(color_rebuild_lut(ctx), 0);
  const Bytes rebuilt(engine.lut()->data, engine.lut()->data + p.table.size());
  EXPECT_EQ(rebuilt, p.table);
}

TEST(RebuildLevels, RefusedSettingsKeepTheProfile) {
  // The image adjustment refuses the page: its code comes back and the
  // profile's table stays in place.
  struct Case {
    const char* name;
    int32_t gamma, lightness, result;
  } cases[] = {
      {"page gamma 301", 301, 0, 514},
      {"lightness 51", 0, 51, 513},
  };
  for (const Case& c : cases) {
    for (int version : {200, 500}) {
      GammaPage gp(c.gamma);
      gp.page.params.adjustments[0] = c.lightness;
      OpenEngine engine(gp.page);
      ColorConvContext* ctx = engine.ctx();
      ctx->index_version = static_cast<int16_t>(version);
      ctx->prelut1_id = ctx->prelut2_id = ctx->matrix_id = -1;
      ctx->profile_gamma = 150;
      const kvtest::LegacyProfile p = red_profile(kNodes);
      ASSERT_EQ(color_load_legacy_profile(ctx, p.Build().data()), 0) << c.name;
      const uint8_t* before = engine.lut()->data;
      ctx->layout = {4, {1, 2, 3}};
      EXPECT_EQ(color_rebuild_lut(ctx), c.result) << c.name << " version " << version;
      ASSERT_EQ(engine.lut()->data, before) << c.name << " version " << version;
      EXPECT_EQ(Bytes(before, before + p.table.size()), p.table) << c.name;
    }
  }
}

TEST(RebuildLevels, ChromaJoinsTheSaturation) {
  // Node (128, 0, 255): green is the smallest, so red becomes
  // 0 + 128 (s + 100) / 100 for the page's saturation s.
  struct Case {
    const char* name;
    int matching_type, page_word9, saturation, chroma;
    int red;
  } cases[] = {
      {"GRAPH: 30 + 10", 2, 0, 30, 10, 179},  // 128 * 140 / 100
      {"GRAPH: 45 + 10 capped at 50", 2, 0, 45, 10, 192},
      // The sum is kept within the range the adjustment accepts.
      {"GRAPH: -45 - 10 kept at -50", 2, 0, -45, -10, 64},
      {"GRAPH with page word 9 set: 30", 2, 1, 30, 10, 166},  // 128 * 130 / 100
      {"not GRAPH: 30", 5, 0, 30, 10, 166},
  };
  for (const Case& c : cases) {
    PageSetup page;
    page.params.matching_type = c.matching_type;
    page.params.page_reserved = c.page_word9;
    page.params.adjustments[2] = c.saturation;
    OpenEngine engine(page);
    ColorConvContext* ctx = engine.ctx();
    ctx->index_version = 200;
    ASSERT_EQ(color_load_legacy_profile(ctx, red_profile({0, 128, 255}).Build().data()), 0)
        << c.name;
    ctx->controls.chroma = static_cast<int16_t>(c.chroma);
    ctx->layout = {4, {1, 2, 3}};
    ASSERT_EQ(color_rebuild_lut(ctx), 0) << c.name;
    EXPECT_EQ(entry(engine.lut(), 1, 0, 2), c.red) << c.name;
  }
}

}  // namespace
