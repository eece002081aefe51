// Table lookups on non-uniform grids: tetrahedral cells, the fourth axis,
// pre-LUT application and resampling.
#include <gtest/gtest.h>

#include <vector>

#include "color/color_context.h"
#include "platform/platform.h"

namespace {

// A three-input table held by the test.
struct TestTable {
  // lut.data points into the vector below, not at memory of its own. Returning a TestTable by
  // value still works because moving a vector hands over its heap block; a copied TestTable would
  // keep pointing at the source's bytes.
  ColorLut3D lut = {};
  std::vector<uint8_t> data;

  // The three input axes share one node list. Without nodes4 the fourth axis gets a count of 1,
  // not 0, so it drops out of the size product and of the index in entry().
  TestTable(const std::vector<int>& nodes, int channels, std::vector<int> nodes4 = {}) {
    const int g = static_cast<int>(nodes.size());
    lut.channel_count = channels;
    for (int a = 0; a < 3; ++a) {
      lut.grid_count[a] = g;
      for (int i = 0; i < g; ++i) lut.grid_nodes[a][i] = static_cast<uint8_t>(nodes[i]);
    }
    lut.grid_count[3] = nodes4.empty() ? 1 : static_cast<int>(nodes4.size());
    for (size_t i = 0; i < nodes4.size(); ++i)
      lut.grid_nodes[3][i] = static_cast<uint8_t>(nodes4[i]);
    data.resize(static_cast<size_t>(g * g * g * lut.grid_count[3] * channels));
    lut.data = data.data();
  }
  // The first input varies slowest, then the second, the third, the fourth, and the channels lie
  // side by side. In the ramp table entry (2, 0, 1) is at ((2 * 3 + 0) * 3 + 1) * 1 + 0 = 19.
  uint8_t* entry(int i, int j, int k, int l = 0) {
    const int g = lut.grid_count[0], g4 = lut.grid_count[3];
    return lut.data + (((i * g + j) * g + k) * g4 + l) * lut.channel_count;
  }
};

// Two nodes per axis whose corners hold the axis coordinates: the identity.
TestTable identity_table() {
  TestTable t({0, 255}, 3);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k) {
        uint8_t* e = t.entry(i, j, k);
        e[0] = static_cast<uint8_t>(255 * i);
        e[1] = static_cast<uint8_t>(255 * j);
        e[2] = static_cast<uint8_t>(255 * k);
      }
  return t;
}

// Nodes 0, 64, 255; entry (i, j, k) = 40 i + 20 j + 10 k.
TestTable ramp_table() {
  // The axes have different steps, so a lookup that mixes them up shows: (2, 0, 1) holds 90 but
  // (1, 0, 2) holds 60. The largest entry is 80 + 40 + 20 = 140, which fits a byte.
  TestTable t({0, 64, 255}, 1);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k)
        *t.entry(i, j, k) = static_cast<uint8_t>(40 * i + 20 * j + 10 * k);
  return t;
}

// The case names call a, b and c x, y and z: with a single cell 0..255 per axis, an input is also
// its offset in the cell.
struct Point {
  const char* name;
  int a, b, c;
};

TEST(GridLookup, IdentityGridReturnsItsInputInEveryTetrahedron) {
  TestTable t = identity_table();
  // The first six points take the six orderings of the offsets, one for each tetrahedron of the
  // cell. The rest lie on shared faces, edges or corners, where a tie has to fall into one of the
  // orderings: 60, 60, 90 belongs to y<=x<z.
  const Point points[] = {
      {"x<y<z", 10, 100, 200},  {"x<z<=y", 10, 200, 100}, {"z<=x<y", 100, 200, 10},
      {"y<=x<z", 100, 50, 200}, {"y<z<=x", 200, 10, 100}, {"z<=y<=x", 200, 100, 10},
      {"grey", 77, 77, 77},     {"black", 0, 0, 0},       {"white", 255, 255, 255},
      {"x=y<z", 60, 60, 90},    {"x<y=z", 30, 90, 90},
  };
  for (const Point& p : points) {
    uint8_t out[3];
    EXPECT_EQ(color_lookup3(&t.lut, p.a, p.b, p.c, out), 0);
    EXPECT_EQ(out[0], p.a) << p.name;
    EXPECT_EQ(out[1], p.b) << p.name;
    EXPECT_EQ(out[2], p.c) << p.name;
  }
}

TEST(GridLookup, NonUniformGridAtNodesAndBetween) {
  TestTable t = ramp_table();
  struct Case {
    const char* name;
    int a, b, c;
    int expected;
  } cases[] = {
      // At nodes the entry comes back: an input equal to a node lies in the
      // cell that ends there, with all weight on the upper corner.
      {"node (1,1,1)", 64, 64, 64, 70},
      {"node (2,0,1)", 255, 0, 64, 90},
      {"node (0,0,0)", 0, 0, 0, 0},
      {"node (2,2,2)", 255, 255, 255, 140},
      // x = y = z = 32 in the 64-wide first cell: (32*0 + 32*70) / 64.
      {"centre of first cell", 32, 32, 32, 35},
      // Cells: axis 1 [64,255] x = 36 d = 191; axis 2 [0,64] y = 10*191/64 = 29;
      // axis 3 [64,255] z = 136. Row y<=x<z: 55*50 + 100*60 + 7*100 + 29*120 = 12930; /191.
      {"mixed cells", 100, 10, 200, 67},
  };
  for (const Case& c : cases) {
    uint8_t out;
    color_lookup3(&t.lut, c.a, c.b, c.c, &out);
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

TEST(GridLookup, FourthAxisIsLinearBetweenItsNodes) {
  TestTable t({0, 255}, 1, {0, 100, 255});
  // The entries depend on the fourth index alone, so the first three inputs of the lookup (40, 90,
  // 200) cannot affect the result.
  const int along4[] = {0, 200, 250};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k)
        for (int l = 0; l < 3; ++l) *t.entry(i, j, k, l) = static_cast<uint8_t>(along4[l]);
  struct Case {
    int d;
    int expected;
  } cases[] = {
      {0, 0},
      {100, 200},
      {255, 250},
      {50, 100},
      // Cell [100, 255], u = 78: (250*78 + 200*77) / 155 = 225.
      {178, 225},
  };
  for (const Case& c : cases) {
    uint8_t out;
    EXPECT_EQ(color_lookup4(&t.lut, 40, 90, 200, c.d, &out), 0);
    EXPECT_EQ(out, c.expected) << "fourth input " << c.d;
  }
}

TEST(GridLookup, PixelLookupReadsThePixelLayout) {
  TestTable t = identity_table();
  ColorConvContext ctx = {};
  ctx.lut = &t.lut;
  ctx.layout = {4, {3, 2, 1}};  // four-byte pixels, inputs in bytes 3, 2, 1
  // Byte 0 of each pixel, the 9, is named by no layout offset and must not reach the output, which
  // is packed at three bytes per pixel. Pixel 9, 250, 128, 1 is read from its end as 1, 128, 250.
  const uint8_t pixels[8] = {9, 30, 20, 10, 9, 250, 128, 1};
  uint8_t out[6];
  EXPECT_EQ(color_lut_lookup(&ctx, 2, pixels, out), 0);
  const uint8_t expected[6] = {10, 20, 30, 1, 128, 250};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

// The data pointer stays null here; the caller must set it, and keep the bytes alive, before the
// table is used.
ClutTable two_node_prelut() {
  ClutTable table = {};
  table.channel_count = 3;
  for (int a = 0; a < 3; ++a) {
    table.grid_count[a] = 2;
    table.nodes[a][0] = 0;
    table.nodes[a][1] = 255;
  }
  return table;
}

TEST(GridLookup, PrelutReplacesTheThreeInputsInPlace) {
  for (bool invert : {false, true}) {
    std::vector<uint8_t> data;
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j)
        for (int k = 0; k < 2; ++k)
          for (int v : {i, j, k})
            data.push_back(static_cast<uint8_t>(invert ? 255 - 255 * v : 255 * v));
    ClutTable table = two_node_prelut();
    // Set only once the vector is full, since push_back may move its storage. The bytes follow the
    // same order as TestTable::entry(), first input slowest.
    table.data = data.data();
    ColorConvContext ctx = {};
    ctx.layout = {4, {1, 2, 3}};
    uint8_t pixels[8] = {7, 10, 20, 30, 8, 0, 128, 255};
    EXPECT_EQ(color_apply_prelut(&ctx, pixels, 2, &table), 0);
    // The leading 7 and 8 lie outside the layout's offsets 1, 2 and 3, so they stay even when the
    // table inverts: 10, 20, 30 becomes 245, 235, 225 behind an unchanged 7.
    const uint8_t same[8] = {7, 10, 20, 30, 8, 0, 128, 255};
    const uint8_t inverted[8] = {7, 245, 235, 225, 8, 255, 127, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(pixels[i], invert ? inverted[i] : same[i]) << i;
  }
}

TEST(GridLookup, RegridOntoFivePoints) {
  // The table is moved into handle memory, which the regrid replaces.
  TestTable t = identity_table();
  void* handle = handle_alloc(t.data.size());
  auto* block = static_cast<uint8_t*>(handle_lock(handle));
  std::copy(t.data.begin(), t.data.end(), block);
  t.lut.data = block;
  t.lut.data_handle = handle;
  const int32_t positions[5] = {0, 64, 128, 192, 255};
  ASSERT_EQ(color_lut_regrid(&t.lut, 5, positions), 0);
  EXPECT_EQ(t.lut.grid_count[0], 5);
  EXPECT_EQ(t.lut.grid_count[2], 5);
  EXPECT_EQ(t.lut.grid_count[3], 1);
  EXPECT_EQ(t.lut.grid_nodes[1][3], 192);
  // Node (1, 3, 4) of the new grid is the point (64, 192, 255).
  const uint8_t* e = t.lut.data + ((1 * 5 + 3) * 5 + 4) * 3;
  EXPECT_EQ(e[0], 64);
  EXPECT_EQ(e[1], 192);
  EXPECT_EQ(e[2], 255);
  // Release goes through the handle now in the table, as the local one dates from before the
  // regrid. It comes last because e points into the locked block.
  handle_unlock(t.lut.data_handle);
  handle_free(t.lut.data_handle);
}

TEST(GridLookup, RegridRefusesGridsTheLookupsCannotUse) {
  TestTable t = identity_table();
  const int32_t ascending[3] = {0, 128, 255};
  const int32_t late_start[3] = {5, 128, 255};
  const int32_t repeated[3] = {0, 255, 255};
  std::vector<int32_t> many(65);
  // The 65 positions rise strictly from 0 to 64 * 255 / 64 = 255, in steps of at least 3, so the
  // count alone can be the reason for the refusal.
  for (int i = 0; i < 65; ++i) many[i] = i * 255 / 64;
  struct Case {
    const char* name;
    uint32_t count;
    const int32_t* positions;
  } cases[] = {
      {"one node", 1, ascending},       {"65 nodes", 65, many.data()},
      {"first above 0", 3, late_start}, {"repeated node", 3, repeated},
      {"no positions", 3, nullptr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(color_lut_regrid(&t.lut, c.count, c.positions), kColorBadParams) << c.name;
  // All cases share one table, so a count still at 2 shows that no refused call changed this axis.
  EXPECT_EQ(t.lut.grid_count[0], 2);
}

}  // namespace
