// Four-plane ordered dither against a hand-made 2 x 2 matrix of ranks 0..3:
// a constant colour table of inks (255, 0, 128, 64) and a curve whose levels
// 255, 128 and 64 are all large, all medium and all small.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "halftone/original/original_work.h"
#include "tests/support/original_resources.h"

namespace {

using kvtest::Bytes;
using Planes = std::array<uint8_t, 4>;

constexpr uint32_t kStride = 16;
constexpr uint8_t kInks[4] = {255, 0, 128, 64};

class FourPlaneTest : public ::testing::Test {
 protected:
  void SetUpEngine(const ColorLut3D* second = nullptr, int x_step = 0) {
    lut_ = kvtest::rgb4_lut(600, 603, kInks);
    ConversionOptions o = kvtest::orig_options(5, 2, 720, 720, 64, 1);
    o.x_step = x_step;
    o.step_marker = x_step == -1 ? kStepModeMarker : 0;
    ASSERT_EQ(engine_.Open(o, &lut_.lut, second), 0);
    const Bytes curve = kvtest::orig_curve({}, [](int level) {
      if (level == 255) return kvtest::Triple{0, 0, 255};
      if (level == 128) return kvtest::Triple{0, 128, 0};
      if (level == 64) return kvtest::Triple{64, 0, 0};
      return kvtest::Triple{0, 0, 0};
    });
    ASSERT_EQ(engine_.FeedAll({kvtest::orig_id_list({601, 602, 602, 602, 602}),
                               kvtest::orig_nodes(kvtest::orig_nodes32()),
                               kvtest::orig_matrix(2, 2, {0, 1, 2, 3}), curve}),
              0);
    ASSERT_EQ(engine_.next_id(), -1);
  }
  // First byte of each of the four planes of a row buffer.
  static Planes FirstBytes(const std::vector<uint8_t>& row) {
    return {row[0], row[kStride], row[2 * kStride], row[3 * kStride]};
  }
  kvtest::LutFixture lut_;
  kvtest::OriginalEngine engine_;
};

// Four RGB pixels of one colour.
std::vector<uint8_t> pixels(uint8_t r, uint8_t g, uint8_t b, int n = 4) {
  std::vector<uint8_t> p;
  for (int i = 0; i < n; ++i) p.insert(p.end(), {r, g, b});
  return p;
}

TEST_F(FourPlaneTest, ScreensEachInkAgainstItsThreshold) {
  SetUpEngine();
  const std::vector<uint8_t> src = pixels(10, 20, 30);
  // Line 0 (matrix 0, 1): ink 0 always large, ink 1 never, ink 2 against
  // 3 - m (3, 2: none), ink 3 against m (0: small, 1: none).
  // Line 1 (matrix 2, 3): ink 2 against 1, 0: medium; ink 3 none.
  struct Case {
    uint32_t line;
    Planes planes;
  };
  for (const Case& c : {Case{0, {0xFF, 0x00, 0x00, 0x44}}, Case{1, {0xFF, 0x00, 0xAA, 0x00}}}) {
    std::vector<uint8_t> row(4 * kStride, 0);
    ASSERT_EQ(
        engine_.Process(src.data(), nullptr, row.data(), nullptr, kStride, 0, 4, 0, 1, c.line), 0);
    EXPECT_EQ(FirstBytes(row), c.planes) << "line " << c.line;
  }
}

TEST_F(FourPlaneTest, WhiteLeavesEveryPlaneEmpty) {
  SetUpEngine();
  const std::vector<uint8_t> src = pixels(255, 255, 255);
  std::vector<uint8_t> row(4 * kStride, 0);
  ASSERT_EQ(engine_.Process(src.data(), nullptr, row.data(), nullptr, kStride, 0, 4, 0, 1, 0), 0);
  EXPECT_EQ(FirstBytes(row), (Planes{0, 0, 0, 0}));
}

TEST_F(FourPlaneTest, TwoRowsShareTheirThirdPlane) {
  SetUpEngine();
  const std::vector<uint8_t> src = pixels(10, 20, 30);
  std::vector<uint8_t> a(4 * kStride, 0), b(4 * kStride, 0);
  ASSERT_EQ(engine_.Process(src.data(), src.data(), a.data(), b.data(), kStride, 0, 4, 0, 2, 0), 0);
  EXPECT_EQ(FirstBytes(a), (Planes{0xFF, 0x00, 0xAA, 0x44}));
  EXPECT_EQ(FirstBytes(b), (Planes{0xFF, 0x00, 0xAA, 0x00}));
}

TEST_F(FourPlaneTest, MergeFromAPhaseKeepsEachRowsEarlierDots) {
  SetUpEngine();
  const std::vector<uint8_t> src = pixels(10, 20, 30, 3);
  std::vector<uint8_t> a(4 * kStride, 0), b(4 * kStride, 0);
  a[2 * kStride] = 0x40;  // an earlier small dot in row A's plane 2
  b[2 * kStride] = 0x80;  // an earlier medium dot in row B's
  ASSERT_EQ(engine_.Process(src.data(), src.data(), a.data(), b.data(), kStride, 1, 3, 0, 2, 0), 0);
  // Row B's three medium dots (0x2A) reach row A; the first dots stay apart.
  EXPECT_EQ(a[2 * kStride], 0x6A);
  EXPECT_EQ(b[2 * kStride], 0xAA);
}

TEST_F(FourPlaneTest, AttributeChoosesTheSecondTable) {
  const uint8_t none[4] = {0, 0, 0, 0};
  kvtest::LutFixture second = kvtest::rgb4_lut(600, 603, none);
  SetUpEngine(&second.lut);
  // Alternate colours far apart on the grid, so no dot is smoothed with the last.
  std::vector<uint8_t> src;
  for (int i = 0; i < 2; ++i) src.insert(src.end(), {10, 20, 30, 200, 200, 200});
  const uint8_t attr[4] = {1, 2, 1, 2};
  std::vector<uint8_t> row(4 * kStride, 0);
  ASSERT_EQ(engine_.Process(src.data(), nullptr, row.data(), nullptr, kStride, 0, 4, 0, 1, 0, attr),
            0);
  // Dots 1 and 3 come from the empty table.
  EXPECT_EQ(row[0], 0xCC);
}

TEST_F(FourPlaneTest, SingleTableServesEveryAttribute) {
  SetUpEngine();
  const std::vector<uint8_t> src = pixels(10, 20, 30);
  const uint8_t attr[4] = {1, 2, 0, 7};
  std::vector<uint8_t> row(4 * kStride, 0);
  ASSERT_EQ(engine_.Process(src.data(), nullptr, row.data(), nullptr, kStride, 0, 4, 0, 1, 0, attr),
            0);
  EXPECT_EQ(row[0], 0xFF);
}

TEST_F(FourPlaneTest, HalfStepTreatsABlackPixelAsBlack) {
  SetUpEngine(nullptr, -1);
  // Pairs: black + white -> black; white + white -> white; grey + white -> grey.
  std::vector<uint8_t> src;
  for (uint8_t v : {0, 255, 255, 255, 200, 255}) src.insert(src.end(), {v, v, v});
  std::vector<uint8_t> row(4 * kStride, 0);
  ASSERT_EQ(engine_.Process(src.data(), nullptr, row.data(), nullptr, kStride, 0, 3, 0, 1, 0), 0);
  EXPECT_EQ(row[0], 0xCC);
}

TEST_F(FourPlaneTest, RangeBeyondTheLineDrawsNothing) {
  SetUpEngine();
  const std::vector<uint8_t> src = pixels(10, 20, 30);
  std::vector<uint8_t> row(4 * kStride, 0x5A);
  EXPECT_EQ(engine_.Process(src.data(), nullptr, row.data(), nullptr, kStride, 0, 4, 62, 1, 0),
            518);
  EXPECT_EQ(FirstBytes(row), (Planes{0x5A, 0x5A, 0x5A, 0x5A}));
}

TEST(FourPlaneTables, LevelSplitOfThe32Nodes) {
  OriginalWorkStruct w{};
  w.lut0.grid_count[0] = 32;
  const std::vector<int> nodes = kvtest::orig_nodes32();
  for (int i = 0; i < 32; ++i) w.lut0.grid_nodes[0][i] = static_cast<uint8_t>(nodes[i]);
  LevelSplit s[256];
  build_level_split(&w, s);
  const int expected[][3] = {{0, 0, 255},    {1, 0, 223},    {4, 0, 127},   {8, 1, 255},
                             {100, 12, 127}, {241, 30, 238}, {254, 30, 17}, {255, 31, 255}};
  for (const auto& e : expected) {
    EXPECT_EQ(s[e[0]].index, e[1]) << "value " << e[0];
    EXPECT_EQ(s[e[0]].fraction, e[2]) << "value " << e[0];
  }
}

}  // namespace
