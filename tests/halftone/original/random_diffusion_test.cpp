// Random-threshold diffusion: the process-wide random word worked out from
// its formula, full dots for black, none for white, the first byte's earlier
// dots, the threshold curve by resolution and the level table.
#include <gtest/gtest.h>

#include <vector>

#include "halftone/original/original_work.h"
#include "tests/support/original_resources.h"

namespace {

using kvtest::Bytes;

class RandomTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = ht_random_state(); }
  void TearDown() override { ht_random_set_state(saved_); }
  // One bit per dot at x by 720 dpi; the curve's large amount is 16 x level
  // on the 12-bit scale.
  void SetUpEngine(int x_dpi = 720) {
    lut_ = kvtest::mono_lut(600, 603);
    ASSERT_EQ(engine_.Open(kvtest::orig_options(0, 1, x_dpi, 720, 64, 0), &lut_.lut), 0);
    kvtest::CurveHeader h;
    h.version = 3;
    h.bits = 16;
    h.shift = 4;
    const Bytes curve = kvtest::orig_curve(h, [](int level) {
      return kvtest::Triple{0, 0, 16 * level};
    });
    ASSERT_EQ(engine_.FeedAll({kvtest::orig_id_list({601, 602, 602, 602, 602}),
                               kvtest::orig_matrix(2, 2, {0, 1, 2, 3}), curve}),
              0);
    ASSERT_EQ(engine_.next_id(), -1);
  }
  OriginalWorkStruct* work() { return static_cast<OriginalWorkStruct*>(engine_.handle()); }
  uint32_t saved_ = 1;
  kvtest::LutFixture lut_;
  kvtest::OriginalEngine engine_;
};

TEST_F(RandomTest, RandomWordFollowsItsFormula) {
  ht_random_set_state(1);
  const uint32_t words[] = {1812433253u, 88293849u, 1790253981u, 42330609u, 3130934549u};
  const int32_t values[] = {13827, 673, 13658, 322, 23887};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ht_random(), values[i]) << "call " << i + 1;
    EXPECT_EQ(ht_random_state(), words[i]) << "call " << i + 1;
  }
}

TEST_F(RandomTest, BlackGivesEveryDotWhiteNone) {
  SetUpEngine();
  // Black: A = 65535 and A - B = 32767, above every threshold, error 0.
  const std::vector<uint8_t> black(16, 0), white(16, 255);
  std::vector<uint8_t> dst(3, 0);
  ASSERT_EQ(engine_.Process(black.data(), nullptr, dst.data(), nullptr, 0, 0, 16, 0, 1, 0), 0);
  EXPECT_EQ(dst, (std::vector<uint8_t>{0xFF, 0xFF, 0x00}));

  // White draws one random value per dot all the same.
  ht_random_set_state(1);
  ASSERT_EQ(engine_.Process(white.data(), nullptr, dst.data(), nullptr, 0, 0, 5, 0, 1, 3), 0);
  EXPECT_EQ(dst[0], 0x00);
  EXPECT_EQ(ht_random_state(), 3130934549u);
  // An empty level passes the error above on and leaves its entries empty.
  const int32_t* e = error_line(work(), 0);
  for (int x = 1; x <= 5; ++x) EXPECT_EQ(e[x], 0) << "dot " << x;
}

TEST_F(RandomTest, FirstByteKeepsEarlierDots) {
  SetUpEngine();
  const std::vector<uint8_t> black(8, 0);
  std::vector<uint8_t> dst(2, 0);
  dst[0] = 0xA0;
  ASSERT_EQ(engine_.Process(black.data(), nullptr, dst.data(), nullptr, 0, 3, 5, 0, 1, 0), 0);
  EXPECT_EQ(dst[0], 0xBF);
  // Two dots from phase 0 into a full byte: the rest of the byte is emptied.
  dst[0] = 0xFF;
  ASSERT_EQ(engine_.Process(black.data(), nullptr, dst.data(), nullptr, 0, 0, 2, 0, 1, 3), 0);
  EXPECT_EQ(dst[0], 0xC0);
}

TEST_F(RandomTest, RangeBeyondTheLineIsRefused) {
  SetUpEngine();
  const std::vector<uint8_t> black(8, 0);
  std::vector<uint8_t> dst(2, 0x5A);
  EXPECT_EQ(engine_.Process(black.data(), nullptr, dst.data(), nullptr, 0, 0, 8, 60, 1, 0), 518);
  EXPECT_EQ(dst[0], 0x5A);
}

TEST_F(RandomTest, LevelTableFromTheGreyDiagonal) {
  SetUpEngine();
  const auto* t = block_ptr<RandomLevel>(work(), kBlockLevels);
  // Level 0 sits on node 0 (black 255): A = 65535, B = 128 x 256.
  EXPECT_EQ(t[0].amount, 65535);
  EXPECT_EQ(t[0].offset, 32767);
  // Level 255 sits on node 1 (black 0): A = 0 and B is entry 0 unscaled.
  EXPECT_EQ(t[255].amount, 0);
  EXPECT_EQ(t[255].offset, -128);
  // Between them A and B fall on the straight lines from node 0 to node 1,
  // whose B is that of an empty level (entry 1: 30 x 256 = 7680): level 128
  // gives A = 65535 - 65535 x 128 / 255 = 32639 and
  // B = 32768 - 25088 x 128 / 255 = 20175 (truncated).
  EXPECT_EQ(t[128].amount, 32639);
  EXPECT_EQ(t[128].offset, 32639 - 20175);
}

TEST(RandomTables, ThresholdCurveByResolution) {
  struct Case {
    int x, y;
    std::vector<std::pair<int, int>> entries;
    int32_t code;
  };
  const Case cases[] = {
      {360, 360, {{0, 128}, {1, 30}, {2, 38}, {3, 47}, {15, 69}, {255, 128}}, 0},
      {720, 720, {{1, 30}, {2, 38}, {12, 38}, {13, 40}, {39, 80}, {40, 82}}, 0},
      {1440, 720, {{1, 29}, {128, 125}, {255, 215}}, 0},
      {2880, 1440, {{1, 29}, {255, 215}}, 0},
      {2880, 2880, {{1, 30}, {64, 119}, {255, 193}}, 0},
      {600, 600, {}, 768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " x " << c.y);
    kvtest::LutFixture lut = kvtest::mono_lut(600, 603);
    kvtest::OriginalEngine e;
    ASSERT_EQ(e.Open(kvtest::orig_options(0, 1, c.x, c.y, 64, 0), &lut.lut), 0);
    ASSERT_EQ(e.Feed(kvtest::orig_id_list({601, 602, 602, 602, 602})), 0);
    EXPECT_EQ(e.Feed(kvtest::orig_matrix(1, 1, {0})), c.code);
    const auto* w = static_cast<OriginalWorkStruct*>(e.handle());
    for (const auto& [entry, value] : c.entries) {
      EXPECT_EQ(w->dpi_table[entry], value) << "entry " << entry;
    }
  }
}

}  // namespace

namespace {

// Dots set in the first n bits of a row.
int count_bits(const std::vector<uint8_t>& row, int n) {
  int dots = 0;
  for (int x = 0; x < n; ++x) dots += (row[x / 8] >> (7 - x % 8)) & 1;
  return dots;
}

TEST_F(RandomTest, MidGreyAreaGetsItsShareOfDots) {
  SetUpEngine();
  // Grey 127: A = 65535 - 32639 = 32896, a share of 0.502 over 64 x 64 dots
  // printed as line pairs from the top.
  const std::vector<uint8_t> grey(64, 127);
  int dots = 0;
  for (uint32_t line = 0; line < 64; line += 2) {
    std::vector<uint8_t> a(8, 0), b(8, 0);
    ASSERT_EQ(engine_.Process(grey.data(), grey.data(), a.data(), b.data(), 0, 0, 64, 0, 2, line),
              0);
    dots += count_bits(a, 64) + count_bits(b, 64);
  }
  EXPECT_NEAR(dots, 2056, 160);
}

}  // namespace
