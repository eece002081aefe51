// Resampling onto the halftone engines' grids: the density domain, the
// 64-point table with its grey diagonal, and the Original engine's grids.
#include "color/resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A source table on the same nodes on all three axes.
struct Source {
  ColorLut3D lut = {};
  std::vector<uint8_t> data;
  Source(const std::vector<int>& nodes, int channels, int low = 100, int full = 100) {
    const int g = static_cast<int>(nodes.size());
    lut.channel_count = channels;
    lut.density_low = low;
    lut.density_full = full;
    for (int a = 0; a < 3; ++a) {
      lut.grid_count[a] = g;
      for (int i = 0; i < g; ++i) lut.grid_nodes[a][i] = static_cast<uint8_t>(nodes[i]);
    }
    lut.grid_count[3] = 1;
    data.resize(static_cast<size_t>(g * g * g * channels));
    lut.data = data.data();
  }
  // Entry channels = the node's coordinates (identity), extra channels 0.
  void Identity() {
    const int g = lut.grid_count[0], c = lut.channel_count;
    uint8_t* e = lut.data;
    for (int i = 0; i < g; ++i)
      for (int j = 0; j < g; ++j)
        for (int k = 0; k < g; ++k, e += c) {
          const int v[3] = {lut.grid_nodes[0][i], lut.grid_nodes[1][j], lut.grid_nodes[2][k]};
          for (int ch = 0; ch < c; ++ch) e[ch] = static_cast<uint8_t>(ch < 3 ? v[ch] : 0);
        }
  }
};

// Resamples as the Refine engine does: map from the source, then the copy's
// grid set to the 64 points.
int32_t resample(Source& s, std::vector<uint8_t>& out) {
  LutGridMap map;
  lut_grid_map(&map, &s.lut);
  ColorLut3D copy = s.lut;
  for (int a = 0; a < 3; ++a) {
    copy.grid_count[a] = kLutGridPoints;
    for (int i = 0; i < kLutGridPoints; ++i)
      copy.grid_nodes[a][i] = static_cast<uint8_t>(lut_grid_points[i]);
  }
  out.assign(
      static_cast<size_t>(kLutGridPoints) * kLutGridPoints * kLutGridPoints * s.lut.channel_count,
      0xEE);
  return resample_lut_64(out.data(), &copy, &map, lut_grid_points);
}

const uint8_t* entry64(const std::vector<uint8_t>& out, int i, int j, int k, int c) {
  return &out[static_cast<size_t>(((i * 64 + j) * 64 + k) * c)];
}

TEST(LutGridPoints, SixtyFourPositions) {
  EXPECT_EQ(lut_grid_points[0], 0);
  EXPECT_EQ(lut_grid_points[1], 5);
  EXPECT_EQ(lut_grid_points[5], 24);
  EXPECT_EQ(lut_grid_points[30], 130);
  EXPECT_EQ(lut_grid_points[52], 223);
  EXPECT_EQ(lut_grid_points[60], 249);
  EXPECT_EQ(lut_grid_points[63], 255);
  for (int i = 1; i < kLutGridPoints; ++i) EXPECT_LT(lut_grid_points[i - 1], lut_grid_points[i]);
}

TEST(DensityDomain, ValuesAndRoundTrip) {
  for (uint32_t u : {0u, 1u, 100u, 4096u, 8160u}) EXPECT_EQ(density_value(100, 100, u), 8 * u);
  EXPECT_EQ(density_value(150, 100, 8160), 65280u);
  EXPECT_EQ(density_value(400, 200, 8160), 32640u);
  struct Pair {
    int low, full;
    int32_t dens128;
  } pairs[] = {{100, 100, 32768},
               {200, 200, 16384},
               {150, 100, 29152},
               {300, 100, 21902},
               {400, 200, 13127}};
  for (const Pair& p : pairs) {
    DensityTables t;
    ASSERT_TRUE(build_density_tables(&t, p.low, p.full));
    EXPECT_EQ(t.dens[128], p.dens128) << p.low << "/" << p.full;
    // A node's own value comes back through the domain.
    for (int v = 0; v < 256; ++v)
      ASSERT_EQ(density_to_ink(128u * static_cast<uint32_t>(t.dens[v]), &t), v)
          << p.low << "/" << p.full << " at " << v;
  }
}

TEST(Resample64, LinearDomainIsTetrahedralWithSevenBitFractions) {
  Source s({0, 255}, 3);
  s.Identity();
  std::vector<uint8_t> out;
  ASSERT_EQ(resample(s, out), 0);
  // Position 5: fraction (127 + 5 * 128) / 255 = 3, so 3 * 65280 in density,
  // which maps back to (160 + 31 + 16) >> 5 = 6.
  EXPECT_EQ(entry64(out, 1, 0, 0, 3)[0], 6);
  EXPECT_EQ(entry64(out, 1, 0, 0, 3)[1], 0);
  // Grid ends and a node of the source are exact.
  const uint8_t* white = entry64(out, 63, 63, 63, 3);
  EXPECT_EQ(white[0], 255);
  EXPECT_EQ(white[2], 255);
  EXPECT_EQ(entry64(out, 0, 63, 0, 3)[1], 255);
  EXPECT_EQ(entry64(out, 0, 63, 0, 3)[0], 0);
}

TEST(Resample64, SourceOnTheSameGridIsCopiedForEveryDensityPair) {
  std::vector<int> nodes(lut_grid_points, lut_grid_points + kLutGridPoints);
  struct Pair {
    int low, full;
  } pairs[] = {{100, 100}, {150, 100}, {400, 200}};
  for (const Pair& p : pairs) {
    Source s(nodes, 2, p.low, p.full);
    for (size_t i = 0; i < s.data.size(); ++i) s.data[i] = static_cast<uint8_t>((i * 37) % 251);
    std::vector<uint8_t> out;
    ASSERT_EQ(resample(s, out), 0);
    EXPECT_EQ(out, s.data) << p.low << "/" << p.full;
  }
}

TEST(Resample64, LowestLevelOfSixInkTablesIsCleared) {
  Source s({0, 255}, 6);
  std::fill(s.data.begin(), s.data.end(), 1);
  std::vector<uint8_t> out;
  ASSERT_EQ(resample(s, out), 0);
  const uint8_t expected[6] = {0, 1, 0, 1, 1, 0};
  for (int ch = 0; ch < 6; ++ch) EXPECT_EQ(entry64(out, 20, 7, 40, 6)[ch], expected[ch]) << ch;
}

TEST(Resample64, GreyCurveOnTheDiagonal) {
  Source s({0, 255}, 3);
  s.Identity();
  GreyCurve curve = {};
  uint16_t values[9] = {0, 0, 0, 130, 100, 70, 255, 255, 255};
  curve.value_bits = 8;
  curve.node_count = 3;
  curve.channel_count = 3;
  curve.nodes[0] = 0, curve.nodes[1] = 130, curve.nodes[2] = 255;
  curve.values = values;
  s.lut.grey_curve = &curve;
  std::vector<uint8_t> out;
  ASSERT_EQ(resample(s, out), 0);
  // Grid point 30 lies at 130, a curve node: its values as they stand.
  const uint8_t* at_node = entry64(out, 30, 30, 30, 3);
  EXPECT_EQ(at_node[0], 130);
  EXPECT_EQ(at_node[1], 100);
  EXPECT_EQ(at_node[2], 70);
  // Grid point 15 lies at 66, between levels 0 and 130: in the linear
  // domain (64 * dens[0] + 66 * dens[130]) / 130 maps back to 66.
  EXPECT_EQ(entry64(out, 15, 15, 15, 3)[0], 66);
  // Off the diagonal the table is the plain resampling.
  EXPECT_EQ(entry64(out, 30, 30, 31, 3)[0], entry64(out, 30, 31, 30, 3)[0]);
}

TEST(Resample64, RefusedTables) {
  struct Case {
    const char* name;
    int low, full, channels;
    int value_bits;  // 0: no grey curve
    int last_level;
  } cases[] = {
      {"full density 150", 150, 150, 3, 0, 255},
      {"low below full", 100, 200, 3, 0, 255},
      {"nine channels", 100, 100, 9, 0, 255},
      {"12-bit grey curve", 100, 100, 3, 12, 255},
      {"grey curve ending below 255", 100, 100, 3, 8, 250},
  };
  for (const Case& c : cases) {
    Source s({0, 255}, c.channels, c.low, c.full);
    GreyCurve curve = {};
    uint16_t values[6] = {};
    curve.value_bits = c.value_bits;
    curve.node_count = 2;
    curve.channel_count = 3;
    curve.nodes[1] = static_cast<uint8_t>(c.last_level);
    curve.values = values;
    if (c.value_bits) s.lut.grey_curve = &curve;
    std::vector<uint8_t> out;
    EXPECT_EQ(resample(s, out), kColorBadResource) << c.name;
  }
}

TEST(Resample3d, OntoTheDestinationGrid) {
  Source s({0, 128, 255}, 4);
  s.Identity();
  for (size_t i = 3; i < s.data.size(); i += 4) s.data[i] = static_cast<uint8_t>(i / 4);
  // On the source's own grid the entries are copied.
  Source same({0, 128, 255}, 4);
  ASSERT_EQ(resample_lut_3d(&s.lut, &same.lut), 0);
  EXPECT_EQ(same.data, s.data);
  // On nodes 0, 64, 255: 64 lies half-way in the first cell (fraction 64).
  Source half({0, 64, 255}, 4);
  ASSERT_EQ(resample_lut_3d(&s.lut, &half.lut), 0);
  const uint8_t* e = &half.data[((1 * 3 + 0) * 3 + 2) * 4];
  EXPECT_EQ(e[0], 64);
  EXPECT_EQ(e[1], 0);
  EXPECT_EQ(e[2], 255);
  Source three({0, 255}, 3);
  EXPECT_EQ(resample_lut_3d(&three.lut, &half.lut), kColorBadResource);
}

}  // namespace

namespace {

TEST(LutEncode, CurvePointsAndModes) {
  struct Case {
    double x;
    int mode;
    long double expected;
  } cases[] = {
      {1.0, 0, 3.921875L},  {128.0, 0, 183.75L}, {0.5, 0, 1.9609375L}, {255.0, 0, 255.0L},
      {128.0, 1, 64.1875L}, {255.0, 1, 255.0L},  {0.0, 1, 0.0L},       {100.0, 2, 0.0L},
      {-1.0, 0, 0.0L},      {300.0, 1, 0.0L},
  };
  for (const Case& c : cases)
    EXPECT_EQ(color_lut_encode(c.x, c.mode), c.expected) << c.x << " mode " << c.mode;
}

TEST(ResampleNodePlain, TetrahedraOnTheEntryBytes) {
  // A 2 x 2 x 2 one-channel table; corners named by bits (axis 1, 2, 3).
  Source s({0, 255}, 1);
  const uint8_t corners[8] = {0, 40, 100, 120, 200, 220, 240, 255};  // 000, 001, 010, ..., 111
  for (int n = 0; n < 8; ++n) s.data[static_cast<size_t>(n)] = corners[n];
  LutGridMap map;
  lut_grid_map(&map, &s.lut);
  // Fractions on the nodes 0 and 255: (127 + 128 v) / 255, so 64 -> 32,
  // 128 -> 64, 160 -> 80 and 255 -> 128.
  const struct {
    const char* name;
    int x, y, z;
    int value;
  } cases[] = {
      // x 64 >= y 32 >= z 0: 000 x 64, 100 x 32, 110 x 32: (6400 + 7680 + 64) / 128.
      {"x >= y >= z", 128, 64, 0, 110},
      // z 128 > x = y = 0: all weight on 001.
      {"z > x >= y", 0, 0, 255, 40},
      // y 80 > x 32 >= z 0: 000 x 48, 010 x 48, 110 x 32: (4800 + 7680 + 64) / 128.
      {"y > x >= z", 64, 160, 0, 98},
      // every fraction 128: the far corner.
      {"the last node", 255, 255, 255, 255},
      {"the first node", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    uint8_t out[2] = {0xEE, 0xEE};
    resample_node_plain(out, &map, c.x, c.y, c.z);
    EXPECT_EQ(out[0], c.value) << c.name;
    EXPECT_EQ(out[1], 0xEE) << c.name << ": one channel written";
  }
}

TEST(FindGreyNode, FirstLevelNotBelow) {
  GreyCurve curve = {};
  curve.node_count = 4;
  const uint8_t nodes[4] = {0, 64, 128, 255};
  for (int i = 0; i < 4; ++i) curve.nodes[i] = nodes[i];
  const struct {
    int level;
    int32_t index;
  } cases[] = {{0, 0}, {1, 1}, {64, 1}, {65, 2}, {200, 3}, {255, 3}, {256, 4}, {-5, 0}};
  for (const auto& c : cases) EXPECT_EQ(find_grey_node(&curve, c.level), c.index) << c.level;
}

// A table on the nodes 0, 100, 200, 255 and a two-channel curve on the levels
// 0, 50, 100, 255; every entry starts at 0xEE.
struct DiagonalTable : Source {
  DiagonalTable(int value_bits, const std::vector<uint16_t>& values)
      : Source({0, 100, 200, 255}, 3) {
    std::fill(data.begin(), data.end(), 0xEE);
    curve.value_bits = value_bits;
    curve.node_count = 4;
    curve.channel_count = 2;
    const uint8_t levels[4] = {0, 50, 100, 255};
    for (int i = 0; i < 4; ++i) curve.nodes[i] = levels[i];
    this->values = values;
    curve.values = this->values.data();
    lut.grey_curve = &curve;
  }
  const uint8_t* diagonal(int i) const { return &data[static_cast<size_t>(i) * 21 * 3]; }
  GreyCurve curve = {};
  std::vector<uint16_t> values;
};

TEST(GreyCurveDiagonal, NodeLevelsRoundedAndLevelsBetweenInterpolated) {
  const struct {
    const char* name;
    int value_bits;
    std::vector<uint16_t> values;            // node-major, two channels
    std::vector<std::vector<int>> diagonal;  // nodes 0, 100, 200, 255: channels 0 and 1
  } cases[] = {
      // Level 200 lies between 100 and 255: (55 x 60 + 100 x 250) / 155 =
      // 28300 / 155 = 182.6 -> 183; (55 x 70 + 100 x 0) / 155 = 24.8 -> 25.
      {"8-bit values",
       8,
       {10, 20, 30, 40, 60, 70, 250, 0},
       {{10, 20}, {60, 70}, {183, 25}, {250, 0}}},
      // 12 bits: values / 16 with rounding at the nodes: 168 -> 10.5 -> 11,
      // 967 -> 60.4 -> 60, 1112 -> 69.5 -> 70, 4095 -> 256 -> 255; level 200
      // interpolated first: (55 x 967 + 100 x 4000) / (155 x 16) = 453185 /
      // 2480 = 182.7 -> 183; (55 x 1112 + 100 x 8) / 2480 = 61960 / 2480 =
      // 24.98 -> 25.
      {"12-bit values",
       12,
       {168, 4095, 0, 0, 967, 1112, 4000, 8},
       {{11, 255}, {60, 70}, {183, 25}, {250, 1}}},
  };
  for (const auto& c : cases) {
    DiagonalTable t(c.value_bits, c.values);
    ASSERT_EQ(apply_grey_curve_diagonal(&t.lut), 0) << c.name;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(t.diagonal(i)[0], c.diagonal[i][0]) << c.name << " node " << i;
      EXPECT_EQ(t.diagonal(i)[1], c.diagonal[i][1]) << c.name << " node " << i;
      EXPECT_EQ(t.diagonal(i)[2], 0xEE) << c.name << ": the curve's channels only";
    }
    // Off the diagonal nothing changes.
    EXPECT_EQ(t.data[3], 0xEE) << c.name;
  }
}

TEST(GreyCurveDiagonal, RefusedCurvesLeaveTheTable) {
  const struct {
    const char* name;
    void (*spoil)(DiagonalTable&);
  } cases[] = {
      {"7-bit values", [](DiagonalTable& t) { t.curve.value_bits = 7; }},
      {"17-bit values", [](DiagonalTable& t) { t.curve.value_bits = 17; }},
      {"no values", [](DiagonalTable& t) { t.curve.values = nullptr; }},
      {"no curve", [](DiagonalTable& t) { t.lut.grey_curve = nullptr; }},
      {"more channels than the table", [](DiagonalTable& t) { t.curve.channel_count = 4; }},
      {"two nodes at one level", [](DiagonalTable& t) { t.curve.nodes[2] = 50; }},
      {"no nodes", [](DiagonalTable& t) { t.curve.node_count = 0; }},
      {"unequal grids", [](DiagonalTable& t) { t.lut.grid_count[1] = 3; }},
  };
  for (const auto& c : cases) {
    DiagonalTable t(8, {10, 20, 30, 40, 60, 70, 250, 0});
    c.spoil(t);
    EXPECT_EQ(apply_grey_curve_diagonal(&t.lut), kColorBadResource) << c.name;
    EXPECT_EQ(t.data, std::vector<uint8_t>(t.data.size(), 0xEE)) << c.name;
  }
}

TEST(DensityDomain, InverseOfALinearDomain) {
  // Equal densities: density(u) = 8 u, so level j is first reached at u = 32 j.
  int32_t inverse[256][2];
  ASSERT_TRUE(build_density_inverse(inverse, 100, 100));
  for (int j : {0, 1, 100, 254}) {
    EXPECT_EQ(inverse[j][0], 32 * j) << j;
    EXPECT_EQ(inverse[j][1], 32) << j;
  }
  EXPECT_EQ(inverse[255][0], 8160);
  EXPECT_EQ(inverse[255][1], 0);
}

// Both node functions on a two-point grid {0, 255}, where inputs 64, 128,
// 192 and 255 have fractions 32, 64, 96 and 128. In the density domain of
// the pair (100, 100) density is linear, so the 64-point node is the plain
// node: (weighted sum + 64) >> 7. Channel 0 holds distinct corner values,
// channel 1 only corner 100 = 1 (the rounding), channel 3 = 255 throughout.
TEST(ResampleNode, SixTetrahedraOnATwoPointGrid) {
  Source s({0, 255}, 4);
  const int corner0[8] = {0, 40, 80, 120, 160, 200, 240, 255};  // index = axis1 axis2 axis3 bits
  for (int corner = 0; corner < 8; ++corner) {
    uint8_t* e = s.lut.data + 4 * corner;
    e[0] = static_cast<uint8_t>(corner0[corner]);
    e[1] = corner == 4 ? 1 : 0;
    e[2] = 0;
    e[3] = 255;
  }
  LutGridMap map;
  lut_grid_map(&map, &s.lut);
  DensityTables d;
  ASSERT_TRUE(build_density_tables(&d, 100, 100));
  const struct {
    const char* name;
    int x, y, z;
    int ch0, ch1;
  } cases[] = {
      // 32 x (0 + 160 + 240 + 255) = 20960 -> 164
      {"x >= y >= z", 192, 128, 64, 164, 0},
      // 32 x (0 + 160 + 200 + 255) = 19680 -> 154
      {"x >= z > y", 192, 64, 128, 154, 0},
      // 32 x (0 + 40 + 200 + 255) = 15840 -> 124
      {"z > x >= y", 128, 64, 192, 124, 0},
      // 32 x (0 + 80 + 240 + 255) = 18400 -> 144
      {"y > x >= z", 128, 192, 64, 144, 0},
      // 32 x (0 + 80 + 120 + 255) = 14560 -> 114
      {"y >= z > x", 64, 192, 128, 114, 0},
      // 32 x (0 + 40 + 120 + 255) = 13280 -> 104
      {"z > y > x", 64, 128, 192, 104, 0},
      // 000: 0, 100: 64, 110: 64: 64 x 160 + 64 x 240 = 25600 -> 200; channel 1: 64 -> 1
      {"unequal weights", 255, 128, 0, 200, 1},
      // 010: 32, 011: 64, 111: 32: 2560 + 7680 + 8160 = 18400 -> 144
      {"unequal weights, y first", 64, 255, 192, 144, 0},
      // 000: 64, 100: 64: 10240 -> 80; channel 1: 64 x 1 rounds up to 1
      {"half way on axis 1", 128, 0, 0, 80, 1},
      {"at a node", 255, 255, 0, 240, 0},
      {"far corner", 255, 255, 255, 255, 0},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> want = {static_cast<uint8_t>(c.ch0), static_cast<uint8_t>(c.ch1), 0,
                                       255};
    std::vector<uint8_t> node64(4, 0xEE), node32(5, 0xEE);
    resample_node_64(node64.data(), &map, &d, c.x, c.y, c.z);
    EXPECT_EQ(node64, want) << c.name;
    resample_node_32(node32.data(), map.index, map.fraction, s.lut.data, 2, c.x, c.y, c.z);
    EXPECT_EQ(std::vector<uint8_t>(node32.begin(), node32.begin() + 4), want) << c.name;
    EXPECT_EQ(node32[4], 0xEE) << c.name << ": four bytes only";
  }
}

// In a darker density domain the 64-point node is not the plain one: the
// midpoint of 0 and 255 on axis 1 lies where the density is half the top.
TEST(ResampleNode, SixtyFourPointNodeInterpolatesDensities) {
  Source s({0, 255}, 1, 200, 100);
  s.lut.data[4] = 255;  // corner 100
  LutGridMap map;
  lut_grid_map(&map, &s.lut);
  DensityTables d;
  ASSERT_TRUE(build_density_tables(&d, 200, 100));
  uint8_t node = 0;
  resample_node_64(&node, &map, &d, 128, 0, 0);
  // Weights 64 / 64 on dens[0] = 0 and dens[255] = the top density: the node
  // is the u where the density is half the top. With the pair (200, 100),
  // density(u) = 65280 s / (1 + (1 - s)^2) for s = u / 8160, which is half the
  // top 65280 at s^2 - 4 s + 2 = 0, s = 2 - sqrt 2: 255 s = 149.4. Plain
  // interpolation would give 128.
  EXPECT_NEAR(node, 149, 1);
}

}  // namespace
