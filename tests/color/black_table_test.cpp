// The black table: the black amount of every grey level, read from the grey
// diagonal of a three-input table or the fourth axis of a four-input one.
#include <gtest/gtest.h>

#include <vector>

#include "color/color_context.h"
#include "color/table_passes.h"
#include "tests/support/color_resources.h"

namespace {

using kvtest::OpenEngine;

// Two channels (colour, black) on the grid 0, 255 of every axis; black is
// channel 1. The table is the test's vector, detached again before close.
struct TwoNodeTable {
  OpenEngine engine;
  std::vector<uint8_t> data;
  TwoNodeTable(int lut_type, int inputs, const std::vector<uint8_t>& entries) : data(entries) {
    ColorLut3D* lut = engine.lut();
    lut->lut_type = lut_type;
    lut->channel_count = 2;
    for (int a = 0; a < 4; ++a) {
      lut->grid_count[a] = a < inputs ? 2 : 1;
      lut->grid_nodes[a][0] = 0;
      lut->grid_nodes[a][1] = 255;
    }
    lut->data = data.data();
    engine.ctx()->black_position = 1;
  }
  ~TwoNodeTable() { engine.lut()->data = nullptr; }
};

// Eight three-input entries: black b0 at node (0, 0, 0), b1 at (1, 1, 1) and
// 0 elsewhere. On the diagonal (i, i, i) the whole weight lies on those two
// corners: black(i) = (b0 (255 - i) + b1 i) / 255.
std::vector<uint8_t> diagonal(int b0, int b1) {
  std::vector<uint8_t> e(16, 0);
  e[1] = static_cast<uint8_t>(b0);
  e[15] = static_cast<uint8_t>(b1);
  return e;
}

TEST(BlackTable, ThreeInputDiagonal) {
  struct Case {
    const char* name;
    int lut_type, b0, b1;
    std::vector<std::pair<int, int>> expected;  // {level, black}
  } cases[] = {
      // Types other than 0 keep some black below white: 0 becomes 1.
      {"type 1, black up to full", 1, 0, 255, {{0, 1}, {1, 1}, {2, 2}, {128, 128}, {255, 255}}},
      // 100 i / 255: 1 -> 0 (raised to 1), 128 -> 50, 255 -> 100.
      {"type 1, black up to 100", 1, 0, 100, {{1, 1}, {128, 50}, {254, 99}, {255, 100}}},
      {"type 3, no black at all", 3, 0, 0, {{0, 1}, {100, 1}, {254, 1}, {255, 0}}},
      // Type 0 keeps black below full below white: 255 becomes 254.
      {"type 0, black down from full", 0, 255, 0, {{0, 254}, {1, 254}, {2, 253}, {255, 0}}},
      {"type 0, full black everywhere", 0, 255, 255, {{0, 254}, {254, 254}, {255, 255}}},
  };
  for (const Case& c : cases) {
    TwoNodeTable t(c.lut_type, 3, diagonal(c.b0, c.b1));
    ASSERT_EQ(color_build_black_table(t.engine.ctx()), 0) << c.name;
    for (const auto& [level, black] : c.expected)
      EXPECT_EQ(t.engine.lut()->black_table[level], black) << c.name << " level " << level;
  }
}

TEST(BlackTable, FourInputAxisReversed) {
  // Sixteen entries (i, j, k, l); only (0, 0, 0, 0) and (0, 0, 0, 1) count at
  // the inputs (0, 0, 0, v): black = (e0 (255 - v) + e1 v) / 255, stored at
  // level 255 - v, with no raising or lowering at the ends.
  std::vector<uint8_t> e(32, 0);
  e[1] = 200;  // (0, 0, 0, 0)
  e[3] = 50;   // (0, 0, 0, 1)
  TwoNodeTable t(1, 4, e);
  ASSERT_EQ(color_build_black_table(t.engine.ctx()), 0);
  const uint8_t* black = t.engine.lut()->black_table;
  EXPECT_EQ(black[255], 200);  // v = 0
  EXPECT_EQ(black[0], 50);     // v = 255
  // v = 51: (200 * 204 + 50 * 51) / 255 = 43350 / 255 = 170.
  EXPECT_EQ(black[204], 170);
  // v = 128: (200 * 127 + 50 * 128) / 255 = 31800 / 255 = 124.7.
  EXPECT_EQ(black[127], 124);
}

}  // namespace
