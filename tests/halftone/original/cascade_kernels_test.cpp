// Cascaded three-level error diffusion on small lines: dots worked out by
// hand from the kernel rules for a table without jitter, a one-cell matrix
// of value 0 (modulation +24) and a curve whose large amount is the level.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "halftone/original/original_work.h"
#include "tests/support/original_resources.h"

namespace {

using kvtest::Bytes;

class CascadeTest : public ::testing::Test {
 protected:
  // Opens and sets up the engine at x by y dpi with the given x step.
  void SetUpEngine(int x_dpi, int y_dpi, int x_step = 0, const uint8_t* black_table = nullptr) {
    lut_ = kvtest::mono_lut(600, 603);
    if (black_table != nullptr) std::copy(black_table, black_table + 256, lut_.lut.black_table);
    ConversionOptions o = kvtest::orig_options(0, 2, x_dpi, y_dpi, 64, 0);
    o.x_step = x_step;
    if (x_step == -1) o.step_marker = kStepModeMarker;
    ASSERT_EQ(engine_.Open(o, &lut_.lut), 0);
    const Bytes curve = kvtest::orig_curve({}, [](int level) {
      return kvtest::Triple{0, 0, level};
    });
    ASSERT_EQ(engine_.FeedAll({kvtest::orig_id_list({601, 602, 602, 602, 602}), Bytes(4, 0),
                               kvtest::orig_matrix(1, 1, {0}), curve}),
              0);
    ASSERT_EQ(engine_.next_id(), -1);
  }
  // One row of count dots from start; returns the destination bytes.
  std::vector<uint8_t> Row(const std::vector<uint8_t>& src, uint32_t count, uint32_t line,
                           int32_t phase = 0, uint8_t fill = 0) {
    std::vector<uint8_t> dst(4, fill);
    EXPECT_EQ(
        engine_.Process(src.data(), nullptr, dst.data(), nullptr, 0, phase, count, 0, 1, line), 0);
    return dst;
  }
  kvtest::LutFixture lut_;
  kvtest::OriginalEngine engine_;
};

// Grey 127 is level 128, a large amount of 128 with threshold 128.
constexpr uint8_t kMidGrey = 127;

TEST_F(CascadeTest, WhiteBlackAndMidGreyRows) {
  SetUpEngine(720, 720);
  struct Case {
    const char* name;
    uint8_t grey;
    std::vector<uint8_t> bytes;
  };
  // Mid grey: t = 128, 160, 120, 146, 116, 143, 115, 143 against 128 gives
  // no dot and a large dot in turn.
  const Case cases[] = {
      {"white", 255, {0x00, 0x00, 0x00, 0x00}},
      {"black", 0, {0xFF, 0xFF, 0x00, 0x00}},
      {"mid grey", kMidGrey, {0x33, 0x33, 0x00, 0x00}},
  };
  uint32_t line = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Line numbers 3 apart: each row starts from cleared error lines.
    EXPECT_EQ(Row(std::vector<uint8_t>(8, c.grey), 8, line), c.bytes);
    line += 3;
  }
}

TEST_F(CascadeTest, ErrorReachesTheNextLine) {
  SetUpEngine(720, 720);
  // The first row's no-dot leaves 8 x 128 at dot 0 for the line below, which
  // then reads 160 and places a large dot.
  const uint8_t src[2] = {kMidGrey, kMidGrey};
  uint8_t dst[2][4] = {};
  ASSERT_EQ(engine_.Process(&src[0], &src[1], dst[0], dst[1], 0, 0, 1, 0, 2, 0), 0);
  EXPECT_EQ(dst[0][0], 0x00);
  EXPECT_EQ(dst[1][0], 0xC0);
}

TEST_F(CascadeTest, StaleErrorsAreClearedByLineNumber) {
  SetUpEngine(720, 720);
  const std::vector<uint8_t> grey(1, kMidGrey);
  // A call two lines below keeps the overlapping errors; any other clears them.
  EXPECT_EQ(Row(grey, 1, 10)[0], 0x00);
  EXPECT_EQ(Row(grey, 1, 12)[0], 0xC0);
  EXPECT_EQ(Row(grey, 1, 20)[0], 0x00);
  EXPECT_EQ(Row(grey, 1, 21)[0], 0x00);
}

TEST_F(CascadeTest, SameLineCallClearsOnlyTheGap) {
  SetUpEngine(720, 720);
  auto* w = static_cast<OriginalWorkStruct*>(engine_.handle());
  int32_t* large = error_line(w, 0);
  // Dot 0 without a dot: 8 x 128 at dots 0 and 1, 4 x 128 at dot 2.
  Row({kMidGrey}, 1, 10);
  EXPECT_EQ(large[0], 1024);
  EXPECT_EQ(large[1], 1024);
  EXPECT_EQ(large[2], 512);
  // The same line again from dot 5 clears dots 2..4 and keeps dot 1.
  std::vector<uint8_t> dst(4, 0);
  const uint8_t white = 255;
  ASSERT_EQ(engine_.Process(&white, nullptr, dst.data(), nullptr, 0, 0, 1, 5, 1, 10), 0);
  EXPECT_EQ(large[0], 1024);
  EXPECT_EQ(large[1], 1024);
  EXPECT_EQ(large[2], 0);
  // Two lines below from dot 1: dot 0 is cleared, dots 1..5 are kept.
  ASSERT_EQ(engine_.Process(&white, nullptr, dst.data(), nullptr, 0, 0, 0, 1, 1, 12), 0);
  EXPECT_EQ(large[0], 0);
  EXPECT_EQ(large[1], 1024);
}

TEST_F(CascadeTest, FirstByteKeepsEarlierDots) {
  SetUpEngine(720, 720);
  // Three large dots from phase 1 into a byte whose first dot is medium.
  EXPECT_EQ(Row({0, 0, 0}, 3, 0, 1, 0x80)[0], 0xBF);
  // A partial last byte ends with empty codes.
  EXPECT_EQ(Row({0, 0}, 2, 3, 0, 0xFF)[0], 0xF0);
}

// The equal-resolution kernel called on its own: the dots and the error it
// leaves are those worked out above, whatever the unused arguments hold; a
// range beyond the line draws nothing.
TEST_F(CascadeTest, EqualResolutionKernelOnItsOwn) {
  SetUpEngine(720, 720);
  auto* w = static_cast<OriginalWorkStruct*>(engine_.handle());
  const std::vector<uint8_t> grey(8, kMidGrey);
  std::vector<uint8_t> dst(4, 0xAA);
  const int marker = 0;
  EXPECT_EQ(ed_kernel(w, grey.data(), dst.data(), 12345, 0, 1, 0, 1, 0, 77, &marker), 0);
  // No large dot: 8 x 128 at dots 0 and 1, 4 x 128 at dot 2 of the large layer.
  const int32_t* large = error_line(w, 0);
  EXPECT_EQ(large[0], 1024);
  EXPECT_EQ(large[1], 1024);
  EXPECT_EQ(large[2], 512);
  EXPECT_EQ(dst, (std::vector<uint8_t>{0x00, 0xAA, 0xAA, 0xAA}));

  const struct {
    const char* name;
    uint32_t count, start, line;
    int32_t result;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"mid grey from cleared errors", 8, 8, 3, 0, {0x33, 0x33, 0xAA, 0xAA}},
      {"the last dots of the 65-dot line", 4, 61, 6, 0, {0x33, 0xAA, 0xAA, 0xAA}},
      {"one dot beyond the line", 4, 62, 9, kOrigLineRange, {0xAA, 0xAA, 0xAA, 0xAA}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out(4, 0xAA);
    EXPECT_EQ(ed_kernel(w, grey.data(), out.data(), 0, 0, c.count, c.start, 1, c.line, 0, nullptr),
              c.result)
        << c.name;
    EXPECT_EQ(out, c.bytes) << c.name;
  }
}

TEST_F(CascadeTest, StepOneSharesEachSourceByte) {
  SetUpEngine(720, 720, 1);
  EXPECT_EQ(Row({0, 255, 0, 255}, 8, 0), (std::vector<uint8_t>{0xF0, 0xF0, 0, 0}));
}

TEST_F(CascadeTest, StepThreeRepeatsEachPixelFourTimes) {
  SetUpEngine(720, 720, 3);
  auto* w = static_cast<OriginalWorkStruct*>(engine_.handle());
  EXPECT_EQ(w->replication, 2);
  EXPECT_EQ(w->options.x_step, 1);
  // Ten dots: the third source pixel covers only two of its four.
  EXPECT_EQ(Row({0, 255, 0}, 10, 0), (std::vector<uint8_t>{0xFF, 0x00, 0xF0, 0}));
}

TEST_F(CascadeTest, RefusesRangesAndRowsItCannotTake) {
  SetUpEngine(720, 720);
  const std::vector<uint8_t> src(8, 0);
  std::vector<uint8_t> dst(4, 0x5A);
  // The widened line holds 65 dots.
  EXPECT_EQ(engine_.Process(src.data(), nullptr, dst.data(), nullptr, 0, 0, 4, 62, 1, 0), 518);
  EXPECT_EQ(dst[0], 0x5A);
  EXPECT_EQ(engine_.Process(src.data(), nullptr, dst.data(), nullptr, 0, 0, 4, 61, 1, 0), 0);
  EXPECT_EQ(engine_.Process(src.data(), src.data(), dst.data(), dst.data(), 0, 0, 4, 0, 3, 0), 512);
  EXPECT_EQ(engine_.Process(src.data(), nullptr, dst.data(), nullptr, 0, 4, 4, 0, 1, 0), 512);
}

TEST_F(CascadeTest, HalfHeightKernelPlacesLargeDotsForBlack) {
  // 720 x 360 (large threshold 128 + 24 with this matrix).
  SetUpEngine(720, 360);
  EXPECT_EQ(Row(std::vector<uint8_t>(4, 0), 4, 0)[0], 0xFF);
  EXPECT_EQ(Row(std::vector<uint8_t>(4, 255), 4, 3)[0], 0x00);
}

TEST(CascadeTables, ThresholdsAndNoise) {
  int16_t t[256];
  computed_cascade_thresholds(t);
  const int16_t first[] = {128, 41, 44, 47, 50, 53, 56, 58, 61, 64, 67, 68, 68, 68, 69, 69};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(t[i], first[i]) << "entry " << i;
  EXPECT_EQ(t[128], 128);
  const int16_t last[] = {191, 194, 197, 200, 202, 205, 208, 211, 214, 128};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(t[246 + i], last[i]) << "entry " << 246 + i;

  int16_t s[256];
  stored_cascade_thresholds(2880, s);
  const int points2880[][2] = {{0, 128},   {1, 30},    {2, 36},    {3, 39},
                               {8, 50},    {16, 61},   {32, 83},   {64, 119},
                               {96, 141},  {128, 161}, {160, 170}, {192, 180},
                               {224, 188}, {240, 191}, {254, 193}, {255, 193}};
  for (const auto& p : points2880) EXPECT_EQ(s[p[0]], p[1]) << "2880 entry " << p[0];
  stored_cascade_thresholds(1440, s);
  EXPECT_EQ(s[1], 29);
  EXPECT_EQ(s[128], 125);
  EXPECT_EQ(s[255], 215);
  for (int i = 2; i < 256; ++i) EXPECT_GE(s[i], s[i - 1]) << "1440 entry " << i;

  const int noise[][2] = {{0, 24},    {7, 24},    {8, 20},    {128, 20},
                          {129, -20}, {247, -20}, {248, -24}, {255, -24}};
  for (const auto& n : noise) EXPECT_EQ(noise_table[n[0]], n[1]) << "value " << n[0];
}

}  // namespace

namespace {

TEST_F(CascadeTest, MidGreyAreaGetsHalfLargeDots) {
  SetUpEngine(720, 720);
  // Level 128 of 255: about half of 64 x 64 dots large, none smaller.
  const std::vector<uint8_t> grey(64, kMidGrey);
  int large = 0, other = 0;
  for (uint32_t line = 0; line < 64; line += 2) {
    std::vector<uint8_t> a(16, 0), b(16, 0);
    ASSERT_EQ(engine_.Process(grey.data(), grey.data(), a.data(), b.data(), 0, 0, 64, 0, 2, line),
              0);
    for (const auto* row : {&a, &b}) {
      for (int x = 0; x < 64; ++x) {
        const int code = ((*row)[x / 4] >> (6 - 2 * (x % 4))) & 3;
        large += code == 3;
        other += code == 1 || code == 2;
      }
    }
  }
  EXPECT_NEAR(large, 2056, 160);
  EXPECT_EQ(other, 0);
}

}  // namespace

namespace {

struct ShareCase {
  const char* name;
  int x_dpi, y_dpi;
  uint8_t grey;  // level 255 - grey
};

// Every kernel keeps the large-dot share of a flat area near its level,
// with its own footprints for the bands of the amounts.
TEST_F(CascadeTest, EveryKernelKeepsTheShareOfAFlatArea) {
  const ShareCase cases[] = {
      {"K1 level 128", 720, 720, 127}, {"K1 level 48", 720, 720, 207},
      {"K1 level 12", 720, 720, 243},  {"K2 level 128", 360, 720, 127},
      {"K2 level 24", 360, 720, 231},  {"K3 level 128", 720, 360, 127},
      {"K3 level 24", 720, 360, 231},  {"K4 level 128", 1440, 720, 127},
      {"K4 level 24", 1440, 720, 231}, {"K5 level 128", 2880, 720, 127},
      {"K5 level 24", 2880, 720, 231},
  };
  for (const ShareCase& c : cases) {
    SCOPED_TRACE(c.name);
    engine_.Close();
    SetUpEngine(c.x_dpi, c.y_dpi);
    const std::vector<uint8_t> grey(64, c.grey);
    int large = 0;
    for (uint32_t line = 0; line < 128; line += 2) {
      std::vector<uint8_t> a(16, 0), b(16, 0);
      ASSERT_EQ(engine_.Process(grey.data(), grey.data(), a.data(), b.data(), 0, 0, 64, 0, 2, line),
                0);
      for (const auto* row : {&a, &b}) {
        for (int x = 0; x < 64; ++x) large += (((*row)[x / 4] >> (6 - 2 * (x % 4))) & 3) == 3;
      }
    }
    const double expected = 64.0 * 128 * (255 - c.grey) / 255;
    EXPECT_NEAR(large, expected, expected * 0.06 + 8);
  }
}

}  // namespace

namespace {

TEST_F(CascadeTest, HalfStepAtDoubleHeightForcesSmallDotsOnComplementPairs) {
  // Black 255 below grey 100 and 0 from it on: a jitter of 2 with a matrix
  // of 0 takes the level of grey v - 1.
  uint8_t black[256];
  for (int v = 0; v < 256; ++v) black[v] = v < 100 ? 255 : 0;
  SetUpEngine(360, 720, -1, black);
  // Pairs (110, 145): complements at level 0, forced small; (110, 110):
  // level 0, no dot; (0, 255): level 255, a large dot.
  EXPECT_EQ(Row({110, 145, 110, 110, 0, 255}, 3, 0)[0], 0x4C);
}

}  // namespace
