// The GRAPH pass with a legacy profile's memory colours, and the percent
// matrix over CMY components.
#include <gtest/gtest.h>

#include <vector>

#include "color/color_context.h"
#include "color/matrix_percent.h"
#include "color/table_passes.h"
#include "tests/support/color_resources.h"

namespace {

using kvtest::Bytes;
using kvtest::OpenEngine;
using kvtest::PageSetup;

// A one-channel format '3' profile on 0, 128, 255 whose entry is the first
// input's node; memory colours T[x] = x / 2 and grey rows 7, 8, 9.
kvtest::LegacyProfile memory_colour_profile() {
  kvtest::LegacyProfile p;
  p.format = '3';
  p.channels = 1;
  p.nodes = {0, 128, 255};
  for (int r : p.nodes)
    for (int n = 0; n < 9; ++n) p.table.push_back(static_cast<uint8_t>(r));
  p.ramp = Bytes(3, 0);
  p.grey_rows = {7, 8, 9};
  for (int x = 0; x < 256; ++x) p.memory_colours.push_back(static_cast<uint8_t>(x / 2));
  return p;
}

uint8_t entry(const ColorLut3D* lut, int i, int j, int k) { return lut->data[(i * 3 + j) * 3 + k]; }

TEST(GraphPassPage, MemoryColoursAndGreyRows) {
  PageSetup page;
  page.params.matching_type = 2;
  OpenEngine engine(page);
  ColorConvContext* ctx = engine.ctx();
  ASSERT_EQ(color_load_legacy_profile(ctx, memory_colour_profile().Build().data()), 0);
  ctx->layout = {4, {1, 2, 3}};
  ASSERT_EQ(color_graph_pass(ctx), 0);
  const ColorLut3D* lut = engine.lut();
  // The grey share g = min(c, m, y) of each component X goes through T:
  // X := ((X - g) X + g T[X] + X / 2) / X; the controls are all 0.
  struct Case {
    const char* name;
    int i, j, k, red;
  } cases[] = {
      // (0, 128, 128): C 255, M = Y = 127, g 127:
      // C = (128 * 255 + 127 * 127 + 127) / 255 = 191, red 255 - 191.
      {"(0, 128, 128)", 0, 1, 1, 64},
      // (128, 0, 0): C 127 = g: (127 * 63 + 63) / 127 = 63, red 192.
      {"(128, 0, 0)", 1, 0, 0, 192},
      // (255, 0, 0): no grey share, nothing changes.
      {"(255, 0, 0)", 2, 0, 0, 255},
      {"diagonal 0 from the grey rows", 0, 0, 0, 7},
      {"diagonal 1 from the grey rows", 1, 1, 1, 8},
      {"diagonal 2 from the grey rows", 2, 2, 2, 9},
  };
  for (const Case& c : cases) EXPECT_EQ(entry(lut, c.i, c.j, c.k), c.red) << c.name;
}

TEST(GraphPassPage, PageWord9KeepsThePixels) {
  PageSetup page;
  page.params.matching_type = 2;
  page.params.page_reserved = 1;
  OpenEngine engine(page);
  ColorConvContext* ctx = engine.ctx();
  ASSERT_EQ(color_load_legacy_profile(ctx, memory_colour_profile().Build().data()), 0);
  ctx->controls.density[0] = 50;
  ctx->layout = {4, {1, 2, 3}};
  ASSERT_EQ(color_graph_pass(ctx), 0);
  EXPECT_EQ(entry(engine.lut(), 0, 1, 1), 0);
  EXPECT_EQ(entry(engine.lut(), 1, 0, 0), 128);
  EXPECT_EQ(entry(engine.lut(), 2, 0, 1), 255);
}

TEST(GraphPassPage, SecondaryAndHueControls) {
  // Format '2': no memory colours. Only cyan (the red input) shows in the
  // one-channel table.
  struct Case {
    const char* name;
    int legacy_magenta, hue_yellow;
    int j, k;  // node (1, j, k)
    int red;
  } cases[] = {
      // (128, 255, 0): C 127, M 0, Y 255; magenta is the strict minimum and
      // g = 50 * (127 - 0) / 100 = 63 comes off cyan and yellow: red 191.
      {"secondary, magenta minimum", 50, 0, 2, 0, 191},
      // (128, 0, 255): C 127, M 255, Y 0; yellow is the strict minimum,
      // g = (127 * 30 + 50) / 100 = 38 comes off cyan: red 166.
      {"hue +30, yellow minimum", 0, 30, 0, 2, 166},
      // A negative control adds g = (127 * -30 - 50) / 100 = -38 to magenta
      // instead: cyan keeps 127.
      {"hue -30, yellow minimum", 0, -30, 0, 2, 128},
  };
  for (const Case& c : cases) {
    PageSetup page;
    page.params.matching_type = 2;
    OpenEngine engine(page);
    ColorConvContext* ctx = engine.ctx();
    kvtest::LegacyProfile p = memory_colour_profile();
    p.format = '2';
    p.memory_colours.clear();
    ASSERT_EQ(color_load_legacy_profile(ctx, p.Build().data()), 0) << c.name;
    ctx->controls.legacy[1] = static_cast<int16_t>(c.legacy_magenta);
    ctx->controls.hue[2] = static_cast<int16_t>(c.hue_yellow);
    ctx->layout = {4, {1, 2, 3}};
    ASSERT_EQ(color_graph_pass(ctx), 0) << c.name;
    EXPECT_EQ(entry(engine.lut(), 1, c.j, c.k), c.red) << c.name;
  }
}

TEST(MatrixPercent, RowsInPercent) {
  struct Case {
    const char* name;
    int16_t k[9];
    int c, m, y;
    int C, M, Y;
  } cases[] = {
      {"identity", {100, 0, 0, 0, 100, 0, 0, 0, 100}, 10, 200, 255, 10, 200, 255},
      // Every row reads the components as they came in.
      {"swap cyan and magenta", {0, 100, 0, 100, 0, 0, 0, 0, 100}, 10, 20, 30, 20, 10, 30},
      // (3300 + 50) / 100, (4950 + 50) / 100, (33 + 50) / 100.
      {"rounded", {33, 0, 0, 0, 33, 0, 0, 0, 33}, 100, 150, 1, 33, 50, 0},
      // 150; 300 clamped to 255; (-10000 + 50) / 100 clamped to 0.
      {"clamped", {50, 50, 0, 0, 100, 100, -100, 0, 0}, 100, 200, 100, 150, 255, 0},
  };
  for (const Case& c : cases) {
    int32_t C = c.c, M = c.m, Y = c.y;
    color_matrix_percent(&C, &M, &Y, c.k);
    EXPECT_EQ(C, c.C) << c.name;
    EXPECT_EQ(M, c.M) << c.name;
    EXPECT_EQ(Y, c.Y) << c.name;
  }
}

}  // namespace
