// One-bit screening kernels: dots worked out by hand from the cell rules on
// small lines (solid white, full ink, a ranked matrix, leading bytes, the
// tail), smoothing, table choice by attribute, 4, 6 and 7 inks.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/refine_fixture.h"
#include "tests/support/refine_screen.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kvtest::EveryPlane;
using kvtest::InkTable;
using kvtest::LineCall;
using kvtest::PlaneRows;
using kvtest::RefineEngine;
using kvtest::RefineOptions;
using kvtest::RgbRow;
using kvtest::Screen;

// A copy-form matrix whose entries all lie below the full ink value 510.
standin::Bytes LowMatrix() { return kvtest::CopyMatrix2x2(0, 100, 200, 300); }

// The engine of a line case: the constant entry of the 4-ink table, and the
// 2 x 2 rank matrix or else LowMatrix.
struct EngineSetup {
  Bytes lut;
  bool ranked;
};

const EngineSetup kNoInk = {{0, 0, 0, 0}, false};
const EngineSetup kFullInk = {{255, 255, 255, 255}, false};
const EngineSetup kRanked = {{0, 100, 0, 100}, true};

struct LineCase {
  LineCase(const char* name, const EngineSetup& engine, LineCall call, uint8_t fill,
           std::vector<Bytes> row_a, std::vector<Bytes> row_b)
      : name(name),
        engine(engine),
        call(call),
        fill(fill),
        row_a(std::move(row_a)),
        row_b(std::move(row_b)) {}
  const char* name;
  EngineSetup engine;
  LineCall call;
  uint8_t fill;  // of the output rows before the call
  // Bytes of each plane's row A and row B (one more than the call writes:
  // the last shows the byte after the call untouched).
  std::vector<Bytes> row_a, row_b;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class OneBitLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(OneBitLine, GivesTheDotsOfTheCellRules) {
  const LineCase& c = GetParam();
  InkTable table = InkTable::Constant(c.engine.lut);
  RefineEngine engine(RefineOptions(1, 1), &table.lut, nullptr,
                      c.engine.ranked ? kvtest::RankMatrix2x2() : LowMatrix());
  ASSERT_TRUE(engine.ready());
  const Bytes px = RgbRow(40, 120, 130, 140);
  PlaneRows out(4, c.fill);
  ASSERT_EQ(Screen(engine, px, px, out, c.call), 0);
  kvtest::ExpectPlanes(out, c.row_a, c.row_b);
}

const Bytes kZero3 = {0x00, 0x00, 0x77};

INSTANTIATE_TEST_SUITE_P(
    Cases, OneBitLine,
    ::testing::Values(
        // No ink: no dot anywhere, even where the matrix holds 0.
        LineCase("solid_white_no_dots", kNoInk, {0, 16, 0, 2}, 0x77, EveryPlane(kZero3),
                 EveryPlane(kZero3)),
        // Full ink (510) lies above every entry: all four dots of every cell.
        LineCase("solid_full_all_dots", kFullInk, {0, 16, 0, 2}, 0x77,
                 EveryPlane({0xFF, 0xFF, 0x77}), EveryPlane({0xFF, 0xFF, 0x77})),
        // Ink 200 against entries (0, 2720 / 1360, 4080): only the left dot of row A.
        LineCase("ranked_matrix", kRanked, {0, 16, 0, 2}, 0x77,
                 {kZero3, {0xAA, 0xAA, 0x77}, kZero3, {0xAA, 0xAA, 0x77}}, EveryPlane(kZero3)),
        // Phase 3: dots 0..2 kept; the leading cell (dots 2, 3) starts at the
        // matrix column of dot 3 and sets dot 3 from the right entry (0); then
        // cells (4, 5) and (6, 7) set dots 5 and 7.
        LineCase("phase_3_keeps_earlier_dots", kRanked, {3, 5, 3, 2}, 0xFF,
                 {{0xE0, 0xFF}, {0xF5, 0xFF}, {0xE0, 0xFF}, {0xF5, 0xFF}},
                 EveryPlane({0xE0, 0xFF})),
        // Phase 2: no leading cell; dots 0 and 1 kept, dots 2, 4, 6 set.
        LineCase("phase_2_keeps_earlier_dots", kRanked, {2, 6, 2, 2}, 0xFF,
                 {{0xC0, 0xFF}, {0xEA, 0xFF}, {0xC0, 0xFF}, {0xEA, 0xFF}},
                 EveryPlane({0xC0, 0xFF})),
        // Full ink, phase 5: dots 0..4 kept from a blank line, 5..7 set.
        LineCase("phase_5_full", kFullInk, {5, 3, 5, 2}, 0x00, EveryPlane({0x07, 0x00}),
                 EveryPlane({0x07, 0x00})),
        // One row: the line holds row A's dots; row B's line is not touched.
        LineCase("one_row", kRanked, {0, 16, 0, 1}, 0x77,
                 {kZero3, {0xAA, 0xAA, 0x77}, kZero3, {0xAA, 0xAA, 0x77}},
                 EveryPlane({0x77, 0x77, 0x77})),
        // 31 dots: the last cell's right dot completes the word; nothing is
        // written after the call's four bytes.
        LineCase("tail_31_dots", kFullInk, {0, 31, 0, 2}, 0x77,
                 EveryPlane({0xFF, 0xFF, 0xFF, 0xFF, 0x77, 0x77}),
                 EveryPlane({0xFF, 0xFF, 0xFF, 0xFF, 0x77, 0x77})),
        // 9 dots: a whole byte, then the odd dot's cell (dots 8, 9).
        LineCase("odd_count", kFullInk, {0, 9, 0, 2}, 0x00, EveryPlane({0xFF, 0xC0, 0x00}),
                 EveryPlane({0xFF, 0xC0, 0x00}))),
    kvtest::CaseName());

struct InkCase {
  const char* name;
  int ink_set, inks, channels;
  int channel;  // the one channel with ink
  int plane;    // the plane that gets its dots, -1 none
};

void PrintTo(const InkCase& c, std::ostream* os) { *os << c.name; }

class OneBitInks : public ::testing::TestWithParam<InkCase> {};

TEST_P(OneBitInks, EachChannelFeedsItsPlane) {
  const InkCase& c = GetParam();
  std::vector<uint8_t> entry(c.channels, 0);
  entry[c.channel] = 255;
  InkTable table = InkTable::Constant(entry);
  RefineEngine engine(RefineOptions(c.ink_set, 1), &table.lut, nullptr, LowMatrix());
  ASSERT_TRUE(engine.ready());
  kvtest::ExpectOnlyPlaneInked(engine, RgbRow(16, 10, 20, 30), 16, c.inks, c.plane);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OneBitInks,
    ::testing::Values(InkCase{"four_ch3", 1, 4, 4, 3, 3}, InkCase{"six_ch0", 3, 6, 6, 0, 0},
                      InkCase{"six_ch1", 3, 6, 6, 1, 4}, InkCase{"six_ch2", 3, 6, 6, 2, 1},
                      InkCase{"six_ch3", 3, 6, 6, 3, 5}, InkCase{"six_ch4", 3, 6, 6, 4, 2},
                      InkCase{"six_ch5", 3, 6, 6, 5, 3}, InkCase{"six_8_bytes_ch5", 3, 6, 8, 5, 3},
                      InkCase{"seven_ch1", 4, 7, 8, 1, 4}, InkCase{"seven_ch4", 4, 7, 8, 4, 2},
                      InkCase{"seven_ch6", 4, 7, 8, 6, 6},
                      InkCase{"seven_ch7_unused", 4, 7, 8, 7, -1}),
    kvtest::CaseName());

// Channel 1 (plane 1, smoothed) and channel 2 (plane 2, never smoothed) hold
// 50 up to red grid point 16 (R = 71) and 10 above it.
InkTable SmoothingTable() {
  return InkTable(4, [](int i, int, int, int c) -> uint8_t {
    if (c != 1 && c != 2) return 0;
    return i <= 16 ? 50 : 10;
  });
}

struct SmoothCase {
  const char* name;
  uint8_t r2, g2, b2;  // the second cell's pixel; the first is (71, 100, 100)
  uint8_t plane1;      // byte 0 of plane 1, row A
};

void PrintTo(const SmoothCase& c, std::ostream* os) { *os << c.name; }

class OneBitSmoothing : public ::testing::TestWithParam<SmoothCase> {};

TEST_P(OneBitSmoothing, FollowsThePreviousCellWithinTheLimits) {
  const SmoothCase& c = GetParam();
  InkTable table = SmoothingTable();
  // Only values above 79 make a dot, at the left column of row A.
  RefineEngine engine(RefineOptions(1, 1), &table.lut, nullptr,
                      kvtest::CopyMatrix2x2(79, 4080, 4080, 4080));
  ASSERT_TRUE(engine.ready());
  // x step 0: cells take pixels 0 and 2. Cell 1's value: smoothed
  // (3 * 100 + 20 + noise) >> 2 = 80, a dot; unsmoothed 20, none.
  Bytes px = RgbRow(4, 71, 100, 100);
  px[6] = c.r2;
  px[7] = c.g2;
  px[8] = c.b2;
  PlaneRows out(4, 0);
  ASSERT_EQ(Screen(engine, px, px, out, {0, 4, 0, 2}), 0);
  EXPECT_EQ(out.A(1, 1)[0], c.plane1);
  EXPECT_EQ(out.A(2, 1)[0], 0x80) << "plane 2 is never smoothed";
}

INSTANTIATE_TEST_SUITE_P(Cases, OneBitSmoothing,
                         ::testing::Values(SmoothCase{"red_8_apart", 79, 100, 100, 0xA0},
                                           SmoothCase{"red_9_apart", 80, 100, 100, 0x80},
                                           SmoothCase{"green_8_apart", 79, 108, 100, 0xA0},
                                           SmoothCase{"green_9_apart", 79, 109, 100, 0x80},
                                           SmoothCase{"blue_20_apart", 79, 100, 120, 0xA0},
                                           SmoothCase{"blue_21_apart", 79, 100, 121, 0x80}),
                         kvtest::CaseName());

TEST(OneBitKernel, AttributeOneChoosesTheFirstTable) {
  InkTable first = InkTable::Constant({0, 255, 0, 0});
  InkTable second = InkTable::Constant({0, 0, 0, 0});
  RefineEngine engine(RefineOptions(1, 1), &first.lut, &second.lut, LowMatrix());
  ASSERT_TRUE(engine.ready());
  // Reds 20 apart, so that no cell is smoothed towards the one before.
  Bytes px = RgbRow(8, 50, 50, 50);
  for (int p = 0; p < 8; ++p) px[3 * p] = static_cast<uint8_t>(20 * p);
  // x step 0: the cells read the attributes of pixels 0, 2, 4, 6.
  const Bytes attr = {1, 9, 0, 9, 2, 9, 1, 9};
  PlaneRows out(4, 0);
  ASSERT_EQ(Screen(engine, px, px, out, {0, 8, 0, 2}, &attr, &attr), 0);
  EXPECT_EQ(out.A(1, 1)[0], 0xC3);
  EXPECT_EQ(out.B(1, 1)[0], 0xC3);

  // One row: the choice comes from attribute row A alone.
  const uint8_t* one[4] = {px.data(), nullptr, attr.data(), nullptr};
  PlaneRows single(4, 0);
  ASSERT_EQ(engine.Process(one, single.rows, PlaneRows::kPlaneStride, 0, 8, 0, 1), 0);
  EXPECT_EQ(single.A(1, 1)[0], 0xC3);

  // Without attribute rows every pixel takes the first table.
  PlaneRows plain(4, 0);
  ASSERT_EQ(Screen(engine, px, px, plain, {0, 8, 0, 2}), 0);
  EXPECT_EQ(plain.A(1, 1)[0], 0xFF);
}

TEST(OneBitKernel, DrawsTwoWordsAndOnePerTwoCells) {
  InkTable table = InkTable::Constant({0, 100, 0, 100});
  RefineEngine engine(RefineOptions(1, 1), &table.lut, nullptr, kvtest::RankMatrix2x2());
  ASSERT_TRUE(engine.ready());
  EXPECT_EQ(kvtest::PeekNext(engine.work()), kvtest::SeededOutput(1));
  const Bytes px = RgbRow(40, 1, 2, 3);
  PlaneRows out(4, 0);
  // 16 dots: 8 cells, 2 + 4 draws.
  ASSERT_EQ(Screen(engine, px, px, out, {0, 16, 0, 2}), 0);
  EXPECT_EQ(kvtest::PeekNext(engine.work()), kvtest::SeededOutput(7));
  // Phase 1 with 6 dots: a leading cell and 3 main cells, 2 + 2 draws.
  ASSERT_EQ(Screen(engine, px, px, out, {1, 6, 1, 2}), 0);
  EXPECT_EQ(kvtest::PeekNext(engine.work()), kvtest::SeededOutput(11));
}

TEST(OneBitKernel, StepModesReadOnlyThePixelsTheyNeed) {
  for (int step : {1, 3, 7}) {
    InkTable table = InkTable::Constant({255, 255, 255, 255});
    RefineEngine engine(RefineOptions(1, 1, 720, 720, step), &table.lut, nullptr, LowMatrix());
    ASSERT_TRUE(engine.ready());
    // 32 dots from exactly 32 / (2, 4, 8) pixels, held in a block of their own.
    const int pixels = step == 1 ? 16 : step == 3 ? 8 : 4;
    const Bytes px = RgbRow(pixels, 9, 9, 9);
    PlaneRows out(4, 0);
    ASSERT_EQ(Screen(engine, px, px, out, {0, 32, 0, 2}), 0) << "x step " << step;
    EXPECT_EQ(out.A(0, 5), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x00})) << "x step " << step;
  }
}

TEST(OneBitKernel, SameCallsOnAFreshEngineGiveTheSameDots) {
  // Ink near the middle of a grid cell makes the rounding, hence the dots, random.
  InkTable table(4, [](int i, int j, int k, int) {
    return static_cast<uint8_t>((i * 3 + j * 5 + k * 7) & 0xFF);
  });
  auto run = [&table]() {
    RefineEngine engine(RefineOptions(1, 1), &table.lut, nullptr, kvtest::RankMatrix2x2());
    const Bytes px = RgbRow(64, 118, 131, 143);
    const uint8_t* in[4] = {px.data(), px.data(), nullptr, nullptr};
    PlaneRows first(4, 0), second(4, 0);
    engine.Process(in, first.rows, PlaneRows::kPlaneStride, 0, 64, 0, 2);
    engine.Process(in, second.rows, PlaneRows::kPlaneStride, 0, 64, 0, 2);
    return std::make_pair(first.a, second.a);
  };
  const auto once = run();
  const auto again = run();
  EXPECT_EQ(once.first, again.first);
  EXPECT_EQ(once.second, again.second);
}

// A 4 x 4 matrix that is 4080 everywhere but 0 at column 1 of row 0, and four
// inks with their own start shifts: each plane's one dot per tile shows where
// the walk reads the matrix.
TEST(OneBitKernel, MatrixWalkFollowsTilesRowPairsAndInkShifts) {
  standin::MatrixSpec spec;
  spec.width = 4;
  spec.height = 4;
  spec.shifts4 = {{0, 0}, {1, 1}, {0, 2}, {-4, 0}};
  std::vector<int32_t> stored(16, 15);  // 15 of ranks 0..15 scales to 4080
  stored[1] = 0;
  const standin::Bytes matrix = standin::new_form_matrix(spec, stored);
  InkTable table = InkTable::Constant({100, 100, 100, 100});
  RefineEngine engine(RefineOptions(1, 1), &table.lut, nullptr, matrix);
  ASSERT_TRUE(engine.ready());
  const Bytes px = RgbRow(16, 60, 60, 60);
  const uint8_t* in[4] = {px.data(), px.data(), nullptr, nullptr};

  // Line 0: tiles 0 and 2 read row pair 0, tiles 1 and 3 row pair 2 (one
  // tile to the right is two rows lower). Plane 0 finds the 0 at dots 1 and
  // 9; plane 1 (one column on; its odd dy stays in the pair) at dots 0 and 8;
  // plane 2 (two rows down) and plane 3 (one tile back) at dots 5 and 13.
  PlaneRows line0(4, 0);
  ASSERT_EQ(engine.Process(in, line0.rows, PlaneRows::kPlaneStride, 0, 16, 0, 2, 0), 0);
  const Bytes expected0[4] = {{0x40, 0x40}, {0x80, 0x80}, {0x04, 0x04}, {0x04, 0x04}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(line0.A(k, 2), expected0[k]) << "plane " << k;
    EXPECT_EQ(line0.B(k, 2), (Bytes{0x00, 0x00})) << "plane " << k;
  }
  // Line 2 starts at row pair 2: plane 0 now finds the 0 in tiles 1 and 3.
  PlaneRows line2(4, 0);
  ASSERT_EQ(engine.Process(in, line2.rows, PlaneRows::kPlaneStride, 0, 16, 0, 2, 2), 0);
  EXPECT_EQ(line2.A(0, 2), (Bytes{0x04, 0x04}));
}

}  // namespace
