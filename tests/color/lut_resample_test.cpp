// Resampling onto the halftone engines' grids: the 64-point grid and its
// density domain, the grey diagonal, the four-channel resampling onto a
// destination grid, and the exported curve lookup. Expected values are worked
// out by hand in the comments.
#include "color/lut_resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(LutGridPoints, AreTheSixtyFourPositions) {
  const int32_t expected[64] = {0,   5,   10,  15,  20,  24,  28,  32,  37,  41,  45,  49,  54,
                                58,  62,  66,  71,  75,  79,  83,  88,  92,  96,  100, 105, 109,
                                113, 117, 122, 126, 130, 134, 139, 143, 147, 151, 156, 160, 164,
                                168, 173, 177, 181, 185, 190, 194, 198, 202, 207, 211, 215, 219,
                                223, 227, 231, 234, 237, 240, 243, 246, 249, 251, 253, 255};
  for (int i = 0; i < 64; ++i) EXPECT_EQ(lut_grid_points[i], expected[i]) << "point " << i;
}

TEST(DensityDomain, ValuesOfTheCurve) {
  // 100/100: denominator 8160, so density(u) = 65280 u / 8160 = 8 u.
  EXPECT_EQ(density_value(0, 100, 100), 0u);
  EXPECT_EQ(density_value(1000, 100, 100), 8000u);
  // density(8160) = 8160 x 65280 / (81.6 b) = 6,528,000 / b.
  EXPECT_EQ(density_value(8160, 100, 100), 65280u);
  EXPECT_EQ(density_value(8160, 200, 200), 32640u);
  // 150/100 at u = 4096: d = 4064; 8160 + ((50 x 4064 / 100) x 4064) / 8160
  // = 8160 + (2032 x 4064) / 8160 = 8160 + 1012 = 9172; 4096 x 65280 / 9172 = 29152.
  EXPECT_EQ(density_value(4096, 150, 100), 29152u);
}

TEST(DensityDomain, InkValuesComeBackFromTheirDensity) {
  const int32_t pairs[][2] = {{100, 100}, {200, 200}, {150, 100}, {300, 100}, {400, 200}};
  for (const auto& p : pairs) {
    DensityTables t;
    ASSERT_TRUE(build_density_tables(&t, p[0], p[1]));
    for (int v = 0; v < 256; ++v)
      EXPECT_EQ(density_to_ink(128u * static_cast<uint32_t>(t.dens[v]), &t), v)
          << p[0] << "/" << p[1] << " value " << v;
  }
}

TEST(GridMap, NodesBelongToTheCellAbove) {
  // Nodes 0, 100, 255: v = 100 starts the second cell with fraction 0; v = 255
  // ends the last cell with fraction 128; v = 50 is (50 + 6400) / 100 = 64.
  const uint8_t nodes[3] = {0, 100, 255};
  int32_t fraction[256], index[256];
  EXPECT_EQ(grid_fractions(fraction, index, 3, nodes), 2);
  EXPECT_EQ(index[0], 0);
  EXPECT_EQ(fraction[0], 0);
  EXPECT_EQ(index[50], 0);
  EXPECT_EQ(fraction[50], 64);
  EXPECT_EQ(index[99], 0);
  EXPECT_EQ(fraction[99], (50 + 99 * 128) / 100);
  EXPECT_EQ(index[100], 1);
  EXPECT_EQ(fraction[100], 0);
  EXPECT_EQ(index[255], 1);
  EXPECT_EQ(fraction[255], 128);
}

// A two-node table (positions 0 and 255): channel 0 follows axis 1, channel 1
// axis 2, channel 2 axis 3; channel 3 is full only at the far corner.
struct TwoNodeTable {
  Bytes data;
  ColorLut3D lut{};
  explicit TwoNodeTable(int channels = 4) {
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j)
        for (int k = 0; k < 2; ++k) {
          const uint8_t e[4] = {uint8_t(255 * i), uint8_t(255 * j), uint8_t(255 * k),
                                uint8_t(i && j && k ? 255 : 0)};
          for (int c = 0; c < channels; ++c) data.push_back(c < 4 ? e[c] : 0);
        }
    lut.channel_count = channels;
    lut.density_low = lut.density_full = 100;
    for (int a = 0; a < 3; ++a) {
      lut.grid_count[a] = 2;
      lut.grid_nodes[a][0] = 0;
      lut.grid_nodes[a][1] = 255;
    }
    lut.grid_count[3] = 1;
    lut.data = data.data();
  }
};

const uint8_t* entry64(const Bytes& out, int i, int j, int k, int c) {
  return out.data() + ((i * 64 + j) * 64 + k) * c;
}

TEST(ExpandLut64, LinearDomainIsTetrahedralInterpolation) {
  TwoNodeTable t;
  Bytes out(64 * 64 * 64 * 4);
  ASSERT_EQ(expand_lut_64(&t.lut, out.data()), 0);
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(t.lut.grid_count[a], 64);
    EXPECT_EQ(t.lut.grid_nodes[a][1], 5);
    EXPECT_EQ(t.lut.grid_nodes[a][63], 255);
  }
  struct Case {
    const char* name;
    int i, j, k;
    uint8_t expected[4];
  };
  // Fractions of the two-node grid: (127 + 128 p) / 255.
  const Case cases[] = {
      {"corner 000", 0, 0, 0, {0, 0, 0, 0}},
      {"corner 111", 63, 63, 63, {255, 255, 255, 255}},
      // p = 5: x = 3; weights 000 125, 100 3. Channel 0: t = 3 x 65280 = 195840,
      // k = 5, f = 250, (160 + 250 x 32 / 256 + 16) >> 5 = 207 >> 5 = 6.
      {"first point above 0", 1, 0, 0, {6, 0, 0, 0}},
      // p = 130, 88, 24: x = 65, y = 44, z = 12; x >= y >= z: 000 63, 100 21,
      // 110 32, 111 12. Channel 0: weight 65, t = 4243200, k = 129, f = 126:
      // (4128 + 15 + 16) >> 5 = 129. Channel 1: weight 44, t = 2872320, k = 87,
      // f = 168: (2784 + 21 + 16) >> 5 = 88. Channels 2 and 3: weight 12,
      // t = 783360, k = 23, f = 232: (736 + 29 + 16) >> 5 = 24.
      {"inside the cell", 30, 20, 5, {129, 88, 24, 24}},
  };
  for (const Case& c : cases) {
    const uint8_t* e = entry64(out, c.i, c.j, c.k, 4);
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(e[ch], c.expected[ch]) << c.name << " channel " << ch;
  }
}

TEST(ExpandLut64, SourceOnTheGridIsCopiedWhateverTheDensityPair) {
  // On the 64-point grid every fraction is 0, so every node is one corner and
  // comes back through its own density.
  Bytes source(64 * 64 * 64 * 3);
  for (size_t n = 0; n < source.size(); ++n) source[n] = static_cast<uint8_t>((n * 37) >> 3);
  for (int low : {100, 150, 300}) {
    ColorLut3D lut{};
    lut.channel_count = 3;
    lut.density_low = low;
    lut.density_full = 100;
    for (int a = 0; a < 3; ++a) {
      lut.grid_count[a] = 64;
      for (int i = 0; i < 64; ++i) lut.grid_nodes[a][i] = static_cast<uint8_t>(lut_grid_points[i]);
    }
    lut.grid_count[3] = 1;
    lut.data = source.data();
    Bytes out(source.size());
    ASSERT_EQ(expand_lut_64(&lut, out.data()), 0) << low;
    EXPECT_EQ(out, source) << "density_low " << low;
  }
}

TEST(ExpandLut64, SixInkTablesHaveNoSingleStepDotsInChannelsZeroTwoFive) {
  // Every entry 1: 128 x dens[1] = 32768 gives k = 1, f = 0, (32 + 16) >> 5 = 1.
  Bytes source(8 * 6, 1);
  ColorLut3D lut = TwoNodeTable(6).lut;
  lut.data = source.data();
  Bytes out(64 * 64 * 64 * 6);
  ASSERT_EQ(expand_lut_64(&lut, out.data()), 0);
  const uint8_t* e = entry64(out, 10, 20, 30, 6);
  const uint8_t expected[6] = {0, 1, 0, 1, 1, 0};
  for (int ch = 0; ch < 6; ++ch) EXPECT_EQ(e[ch], expected[ch]) << "channel " << ch;
}

// A grey curve with levels 0, 130, 255 of four 8-bit channels.
struct Curve {
  std::vector<uint16_t> values = {9, 8, 7, 6, 77, 66, 55, 44, 255, 200, 100, 0};
  GreyCurve curve{};
  Curve() {
    curve.value_bits = 8;
    curve.node_count = 3;
    curve.channel_count = 4;
    curve.nodes[0] = 0;
    curve.nodes[1] = 130;
    curve.nodes[2] = 255;
    curve.values = values.data();
  }
};

TEST(ExpandLut64, GreyCurveOnTheDiagonal) {
  TwoNodeTable t;
  Curve c;
  t.lut.grey_curve = &c.curve;
  Bytes out(64 * 64 * 64 * 4);
  ASSERT_EQ(expand_lut_64(&t.lut, out.data()), 0);
  struct Case {
    const char* name;
    int i;
    uint8_t expected[4];
  };
  const Case cases[] = {
      {"level 0 is curve node 0", 0, {9, 8, 7, 6}},
      {"level 130 is curve node 1", 30, {77, 66, 55, 44}},
      {"level 255 is curve node 2", 63, {255, 200, 100, 0}},
      // Level 5 between the nodes at 0 and 130, channel 0: (125 x dens[9] +
      // 5 x dens[77]) / 130 = (288000 + 98560) / 130 = 2973; t = 2973 << 7 =
      // 380544: k = 11, f = 157, (352 + 19 + 16) >> 5 = 12.
      {"level 5 between nodes 0 and 1", 1, {12, 0, 0, 0}},
  };
  for (const Case& k : cases) {
    const uint8_t* e = entry64(out, k.i, k.i, k.i, 4);
    EXPECT_EQ(e[0], k.expected[0]) << k.name;
    if (k.i != 1) {
      for (int ch = 1; ch < 4; ++ch) EXPECT_EQ(e[ch], k.expected[ch]) << k.name << " " << ch;
    }
  }
  // Off the diagonal the table is untouched by the curve.
  EXPECT_EQ(entry64(out, 1, 0, 0, 4)[0], 6);
}

TEST(ExpandLut64, RefusedTables) {
  struct Case {
    const char* name;
    void (*spoil)(ColorLut3D& lut, GreyCurve& curve);
  };
  const Case cases[] = {
      {"density_full 150", [](ColorLut3D& l, GreyCurve&) { l.density_full = l.density_low = 150; }},
      {"density_low below full", [](ColorLut3D& l, GreyCurve&) { l.density_low = 90; }},
      {"twelve-bit grey curve",
       [](ColorLut3D& l, GreyCurve& c) {
         c.value_bits = 12;
         l.grey_curve = &c;
       }},
      {"grey curve ending below 255",
       [](ColorLut3D& l, GreyCurve& c) {
         c.nodes[2] = 200;
         l.grey_curve = &c;
       }},
      {"grey curve value above 255",
       [](ColorLut3D& l, GreyCurve& c) {
         c.values[5] = 300;
         l.grey_curve = &c;
       }},
      {"nine channels", [](ColorLut3D& l, GreyCurve&) { l.channel_count = 9; }},
      {"unequal axes", [](ColorLut3D& l, GreyCurve&) { l.grid_nodes[2][1] = 254; }},
      {"one node", [](ColorLut3D& l, GreyCurve&) { l.grid_count[0] = 1; }},
  };
  for (const Case& c : cases) {
    TwoNodeTable t(9);  // room for the nine-channel case
    t.lut.channel_count = 4;
    Curve curve;
    c.spoil(t.lut, curve.curve);
    Bytes out(64 * 64 * 64 * 9);
    EXPECT_EQ(expand_lut_64(&t.lut, out.data()), kColorBadResource) << c.name;
  }
}

TEST(ResampleLut3d, FourChannelsOntoTheDestinationGrid) {
  TwoNodeTable source;
  ColorLut3D dest{};
  dest.channel_count = 4;
  Bytes out(27 * 4, 0xEE);
  dest.data = out.data();
  for (int a = 0; a < 3; ++a) {
    dest.grid_count[a] = 3;
    dest.grid_nodes[a][0] = 0;
    dest.grid_nodes[a][1] = 130;
    dest.grid_nodes[a][2] = 255;
  }
  ASSERT_EQ(resample_lut_3d(&source.lut, &dest), 0);
  struct Case {
    const char* name;
    int i, j, k;
    uint8_t expected[4];
  };
  // Fraction of 130 is 65, of 255 is 128; bytes are (sum + 64) >> 7.
  const Case cases[] = {
      {"node 000", 0, 0, 0, {0, 0, 0, 0}},
      {"far node", 2, 2, 2, {255, 255, 255, 255}},
      // (65, 65, 0): 000 63, 110 65: (65 x 255 + 64) >> 7 = 129.
      {"middle of a face", 1, 1, 0, {129, 129, 0, 0}},
      // (128, 65, 0): 100 63, 110 65: channel 0 (128 x 255 + 64) >> 7 = 255.
      {"edge", 2, 1, 0, {255, 129, 0, 0}},
      // (65, 128, 128): y >= z > x: 011 63, 111 65.
      {"y >= z > x", 1, 2, 2, {129, 255, 255, 129}},
  };
  for (const Case& c : cases) {
    const uint8_t* e = out.data() + ((c.i * 3 + c.j) * 3 + c.k) * 4;
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(e[ch], c.expected[ch]) << c.name << " channel " << ch;
  }
}

TEST(ResampleLut3d, RefusesSourcesThatAreNotFourChannels) {
  TwoNodeTable source(3);
  ColorLut3D dest{};
  Bytes out(4 * 8);
  dest.data = out.data();
  for (int a = 0; a < 3; ++a) {
    dest.grid_count[a] = 2;
    dest.grid_nodes[a][1] = 255;
  }
  EXPECT_EQ(resample_lut_3d(&source.lut, &dest), kColorBadResource);
  TwoNodeTable four;
  dest.grid_count[1] = 65;
  EXPECT_EQ(resample_lut_3d(&four.lut, &dest), kColorBadResource);
}

TEST(ColorLutEncode, GivenRowsAndRange) {
  // Mode 0: T[n] / 128 at whole x; mode 1: T[n] / 16.
  EXPECT_EQ(color_lut_encode(255.0, 0), 255.0L);
  EXPECT_EQ(color_lut_encode(255.0, 1), 255.0L);
  EXPECT_EQ(color_lut_encode(1.0, 0), 3.921875L);   // 502 / 128
  EXPECT_EQ(color_lut_encode(128.0, 0), 183.75L);   // 23520 / 128
  EXPECT_EQ(color_lut_encode(0.5, 0), 1.9609375L);  // 128 x 502 / 32768
  EXPECT_EQ(color_lut_encode(128.0, 1), 64.1875L);  // 1027 / 16
  EXPECT_EQ(color_lut_encode(16.0, 1), 4.3125L);    // 69 / 16
  EXPECT_EQ(color_lut_encode(100.0, 2), 0.0L);
  EXPECT_EQ(color_lut_encode(-1.0, 0), 0.0L);
  EXPECT_EQ(color_lut_encode(256.0, 0), 0.0L);
  EXPECT_EQ(color_lut_encode(std::nan(""), 1), 0.0L);
}

}  // namespace
