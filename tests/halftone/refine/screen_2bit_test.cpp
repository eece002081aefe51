// Two-bit screening kernels: codes worked out by hand from the cell rules on
// small lines (white cells, uniform and non-uniform cells under the quad and
// diagonal rules, leading bytes, the tail, smoothing), 4, 6 and 7 inks.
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

// Every amount 85 (1360 on the 12-bit scale): thresholds (4080, 2720, 1360).
// Against the rank matrix (0, 2720 / 1360, 4080) a cell gives codes 3, 2 in
// row A and 1, 0 in row B.
standin::Bytes EvenCurve() { return kvtest::ConstantCurve(85, 85, 85); }
// Large dots only, at full amount: code 3 below 4080.
standin::Bytes LargeCurve() { return kvtest::ConstantCurve(0, 0, 255); }
standin::Bytes LowMatrix() { return kvtest::CopyMatrix2x2(0, 100, 200, 300); }

// The engine of a line case: the constant table entry, the screening
// resources (large-dot curve and low matrix, else even curve and rank matrix)
// and the x resolution (720: quad rule; 1440: diagonal rule).
struct EngineSetup {
  Bytes lut;
  bool full;
  int x_dpi;
};

const EngineSetup kQuad = {{50, 0, 50, 0}, false, 720};
const EngineSetup kDiagonal = {{50, 0, 50, 0}, false, 1440};
const EngineSetup kFull = {{255, 255, 255, 255}, true, 720};

struct LineCase {
  LineCase(const char* name, const EngineSetup& engine, LineCall call, uint8_t fill, Bytes row_a,
           Bytes row_b, std::vector<Bytes> out_a, std::vector<Bytes> out_b)
      : name(name),
        engine(engine),
        call(call),
        fill(fill),
        row_a(std::move(row_a)),
        row_b(std::move(row_b)),
        out_a(std::move(out_a)),
        out_b(std::move(out_b)) {}
  const char* name;
  EngineSetup engine;
  LineCall call;
  uint8_t fill;  // of the output rows before the call
  // Row A of pixels, and row B (empty: like row A).
  Bytes row_a, row_b;
  std::vector<Bytes> out_a, out_b;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class TwoBitLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(TwoBitLine, GivesTheCodesOfTheCellRules) {
  const LineCase& c = GetParam();
  InkTable table = InkTable::Constant(c.engine.lut, 700, 710);
  RefineEngine engine(RefineOptions(1, 2, c.engine.x_dpi, 720), &table.lut, nullptr,
                      c.engine.full ? LowMatrix() : kvtest::RankMatrix2x2(),
                      c.engine.full ? LargeCurve() : EvenCurve());
  ASSERT_TRUE(engine.ready());
  PlaneRows out(4, c.fill);
  ASSERT_EQ(Screen(engine, c.row_a, c.row_b.empty() ? c.row_a : c.row_b, out, c.call), 0);
  kvtest::ExpectPlanes(out, c.out_a, c.out_b);
}

const Bytes kGrey = RgbRow(32, 100, 100, 100);
const Bytes kWhite = RgbRow(32, 255, 255, 255);

// Row A with pixel 1 24 levels redder than pixel 0 (row B all grey): the first
// cell is not uniform under the quad rule (A1 against A0), uniform under the
// diagonal one (A0 against B1).
Bytes SpreadRow() {
  Bytes row = kGrey;
  row[3] = 124;
  return row;
}

const Bytes kEE = {0xEE, 0xEE, 0xEE, 0xEE, 0x77};
const Bytes k44 = {0x44, 0x44, 0x44, 0x44, 0x77};
const Bytes k00 = {0x00, 0x00, 0x00, 0x00, 0x77};

INSTANTIATE_TEST_SUITE_P(
    Cases, TwoBitLine,
    ::testing::Values(
        // Uniform cells: planes 0 and 2 (ink 50) screen the one value; planes 1
        // and 3 (index 0) are skipped.
        LineCase("uniform_cells", kQuad, {0, 16, 0, 2}, 0x77, kGrey, {}, {kEE, k00, kEE, k00},
                 {k44, k00, k44, k00}),
        // White cells draw nothing, whatever the table holds for white.
        LineCase("white_no_dots", kQuad, {0, 16, 0, 2}, 0x77, kWhite, {}, EveryPlane(k00),
                 EveryPlane(k00)),
        // Full ink with large dots against a low matrix: code 3 everywhere.
        LineCase("full_ink_all_dots", kFull, {0, 16, 0, 2}, 0x77, kGrey, {},
                 EveryPlane({0xFF, 0xFF, 0xFF, 0xFF, 0x77}),
                 EveryPlane({0xFF, 0xFF, 0xFF, 0xFF, 0x77})),
        // A non-uniform cell screens every sample, index 0 included: planes 1
        // and 3 get the pattern in cell 0 (positions 0, 1) only.
        LineCase("quad_spread_cell", kQuad, {0, 8, 0, 2}, 0x77, SpreadRow(), kGrey,
                 {{0xEE, 0xEE, 0x77}, {0xE0, 0x00, 0x77}, {0xEE, 0xEE, 0x77}, {0xE0, 0x00, 0x77}},
                 {{0x44, 0x44, 0x77}, {0x40, 0x00, 0x77}, {0x44, 0x44, 0x77}, {0x40, 0x00, 0x77}}),
        LineCase("diagonal_ignores_a1", kDiagonal, {0, 8, 0, 2}, 0x77, SpreadRow(), kGrey,
                 {{0xEE, 0xEE, 0x77}, {0x00, 0x00, 0x77}, {0xEE, 0xEE, 0x77}, {0x00, 0x00, 0x77}},
                 {{0x44, 0x44, 0x77}, {0x00, 0x00, 0x77}, {0x44, 0x44, 0x77}, {0x00, 0x00, 0x77}}),
        // Row B 24 levels apart from row A: not uniform under either rule.
        LineCase("diagonal_spread_rows", kDiagonal, {0, 4, 0, 2}, 0x77, kGrey,
                 RgbRow(32, 100, 124, 100), EveryPlane({0xEE, 0x77}), EveryPlane({0x44, 0x77})),
        LineCase("diagonal_23_apart_is_uniform", kDiagonal, {0, 4, 0, 2}, 0x77, kGrey,
                 RgbRow(32, 100, 123, 100),
                 {{0xEE, 0x77}, {0x00, 0x77}, {0xEE, 0x77}, {0x00, 0x77}},
                 {{0x44, 0x77}, {0x00, 0x77}, {0x44, 0x77}, {0x00, 0x77}}),
        // Phase 3, one dot: only the leading cell, screened sample by sample
        // from the matrix column of the start dot (entries 1360, 4080 / 0,
        // 2720): position 3 gets 3 in row A and 1 in row B, positions 0..2
        // keep the destination's 0xAA.
        LineCase("phase_3_one_dot", kQuad, {3, 1, 3, 2}, 0xAA, kGrey, {}, EveryPlane({0xAB, 0xAA}),
                 EveryPlane({0xA9, 0xAA})),
        // Phase 2: positions 0 and 1 kept, the first cell fills 2 and 3.
        LineCase("phase_2", kQuad, {2, 2, 2, 2}, 0xFF, kGrey, {},
                 {{0xFE, 0xFF}, {0xF0, 0xFF}, {0xFE, 0xFF}, {0xF0, 0xFF}},
                 {{0xF4, 0xFF}, {0xF0, 0xFF}, {0xF4, 0xFF}, {0xF0, 0xFF}}),
        // Phase 1, full ink: position 0 kept, 1..3 code 3.
        LineCase("phase_1_full", kFull, {1, 3, 1, 2}, 0x00, kGrey, {}, EveryPlane({0x3F, 0x00}),
                 EveryPlane({0x3F, 0x00})),
        // Three dots: the last pixel forms a one-pixel cell over positions 2, 3.
        LineCase("odd_count", kQuad, {0, 3, 0, 2}, 0x77, kGrey, {},
                 {{0xEE, 0x77}, {0x00, 0x77}, {0xEE, 0x77}, {0x00, 0x77}},
                 {{0x44, 0x77}, {0x00, 0x77}, {0x44, 0x77}, {0x00, 0x77}}),
        // One row: the line receives row A's codes; row B's line is untouched.
        LineCase("one_row", kQuad, {0, 16, 0, 1}, 0x77, kGrey, {}, {kEE, k00, kEE, k00},
                 EveryPlane({0x77, 0x77, 0x77, 0x77, 0x77}))),
    kvtest::CaseName());

struct InkCase {
  const char* name;
  int ink_set, inks, channel, plane;
};

void PrintTo(const InkCase& c, std::ostream* os) { *os << c.name; }

class TwoBitInks : public ::testing::TestWithParam<InkCase> {};

TEST_P(TwoBitInks, EachChannelFeedsItsPlane) {
  const InkCase& c = GetParam();
  std::vector<uint8_t> entry(8, 0);
  entry[c.channel] = 255;
  InkTable table = InkTable::Constant(entry, 700, 710);
  RefineEngine engine(RefineOptions(c.ink_set, 2), &table.lut, nullptr, LowMatrix(), LargeCurve());
  ASSERT_TRUE(engine.ready());
  kvtest::ExpectOnlyPlaneInked(engine, kGrey, 8, c.inks, c.plane);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TwoBitInks,
    ::testing::Values(InkCase{"four_ch1", 1, 4, 1, 1}, InkCase{"four_ch2", 1, 4, 2, 2},
                      InkCase{"six_ch1", 3, 6, 1, 4}, InkCase{"six_ch3", 3, 6, 3, 5},
                      InkCase{"six_ch4", 3, 6, 4, 2}, InkCase{"seven_ch5", 4, 7, 5, 3},
                      InkCase{"seven_ch6", 4, 7, 6, 6}),
    kvtest::CaseName());

// Channel 1 (plane 1, smoothed) and channel 2 (plane 2, never smoothed) hold
// 50 up to red grid point 16 (R = 71) and 10 above it.
InkTable SmoothingTable() {
  return InkTable(
      4,
      [](int i, int, int, int c) -> uint8_t {
        if (c != 1 && c != 2) return 0;
        return i <= 16 ? 50 : 10;
      },
      700, 710);
}

struct SmoothCase {
  const char* name;
  bool white_between;   // a white cell between the two
  uint8_t r2, g2, b2;   // the last cell's colour; the first is (71, 100, 100)
  uint8_t plane1_last;  // row A byte of plane 1 holding the last cell
};

void PrintTo(const SmoothCase& c, std::ostream* os) { *os << c.name; }

class TwoBitSmoothing : public ::testing::TestWithParam<SmoothCase> {};

TEST_P(TwoBitSmoothing, FollowsThePreviousUniformCell) {
  const SmoothCase& c = GetParam();
  InkTable table = SmoothingTable();
  // Large dots only, a3 = 16 * i for curve entry i: index v has about 8v.
  std::vector<standin::DotAmounts> rising(256);
  for (int i = 0; i < 256; ++i) rising[i] = {0, 0, i};
  const standin::Bytes curve = standin::dot_size_curve(standin::CurveSpec{}, rising);
  // The last cell's plane 1: smoothed (4 * 10 + 200 + b) >> 1 = 120, index 60,
  // a3 480; unsmoothed 40, index 20, a3 160. Entry 300 tells them apart.
  RefineEngine engine(RefineOptions(1, 2), &table.lut, nullptr,
                      kvtest::CopyMatrix2x2(300, 4080, 4080, 4080), curve);
  ASSERT_TRUE(engine.ready());
  // Cells of two pixels: cell 0 pixels 0, 1; cell 1 pixels 2, 3; cell 2 pixels 4, 5.
  Bytes px = RgbRow(6, 71, 100, 100);
  for (int p = 2; p < 4; ++p) {
    if (c.white_between) {
      px[3 * p] = px[3 * p + 1] = px[3 * p + 2] = 255;
    } else {
      px[3 * p] = 71;
    }
  }
  for (int p = 4; p < 6; ++p) {
    px[3 * p] = c.r2;
    px[3 * p + 1] = c.g2;
    px[3 * p + 2] = c.b2;
  }
  PlaneRows out(4, 0);
  ASSERT_EQ(Screen(engine, px, px, out, {0, 6, 0, 2}), 0);
  EXPECT_EQ(out.A(1, 2)[1], c.plane1_last);
  EXPECT_EQ(out.A(2, 2)[1], 0x00) << "plane 2 is never smoothed";
}

INSTANTIATE_TEST_SUITE_P(Cases, TwoBitSmoothing,
                         ::testing::Values(SmoothCase{"red_8_apart", false, 79, 100, 100, 0xC0},
                                           SmoothCase{"red_9_apart", false, 80, 100, 100, 0x00},
                                           SmoothCase{"blue_20_apart", false, 79, 100, 120, 0xC0},
                                           SmoothCase{"blue_21_apart", false, 79, 100, 121, 0x00},
                                           SmoothCase{"after_white_cell", true, 79, 100, 100,
                                                      0x00}),
                         kvtest::CaseName());

TEST(TwoBitKernel, DrawsTwoWordsAndOnePerTwoCells) {
  InkTable table = InkTable::Constant({50, 0, 50, 0}, 700, 710);
  RefineEngine engine(RefineOptions(1, 2), &table.lut, nullptr, kvtest::RankMatrix2x2(),
                      EvenCurve());
  ASSERT_TRUE(engine.ready());
  PlaneRows out(4, 0);
  // 16 positions: 8 cells, 2 + 4 words.
  ASSERT_EQ(Screen(engine, kGrey, kGrey, out, {0, 16, 0, 2}), 0);
  EXPECT_EQ(kvtest::PeekNext(engine.work()), kvtest::SeededOutput(7));
  // Phase 3 with one dot: the leading cell only, two words.
  ASSERT_EQ(Screen(engine, kGrey, kGrey, out, {3, 1, 3, 2}), 0);
  EXPECT_EQ(kvtest::PeekNext(engine.work()), kvtest::SeededOutput(9));
  // Five positions: 3 cells, 2 + 2 words.
  ASSERT_EQ(Screen(engine, kGrey, kGrey, out, {0, 5, 0, 2}), 0);
  EXPECT_EQ(kvtest::PeekNext(engine.work()), kvtest::SeededOutput(13));
}

TEST(TwoBitKernel, StepModesSpreadEachPixel) {
  for (int step : {1, 3, 7}) {
    InkTable table = InkTable::Constant({50, 0, 50, 0}, 700, 710);
    RefineEngine engine(RefineOptions(1, 2, 720, 720, step), &table.lut, nullptr,
                        kvtest::RankMatrix2x2(), EvenCurve());
    ASSERT_TRUE(engine.ready());
    // 16 positions from exactly 16 / (2, 4, 8) pixels; the first pixel grey,
    // the others white: only its 2, 4 or 8 positions get codes.
    const int pixels = step == 1 ? 8 : step == 3 ? 4 : 2;
    Bytes px = RgbRow(pixels, 255, 255, 255);
    px[0] = px[1] = px[2] = 100;
    PlaneRows out(4, 0);
    ASSERT_EQ(Screen(engine, px, px, out, {0, 16, 0, 2}), 0) << "x step " << step;
    const Bytes expected = step == 1   ? Bytes{0xE0, 0x00, 0x00, 0x00}
                           : step == 3 ? Bytes{0xEE, 0x00, 0x00, 0x00}
                                       : Bytes{0xEE, 0xEE, 0x00, 0x00};
    EXPECT_EQ(out.A(0, 4), expected) << "x step " << step;
  }
}

TEST(TwoBitKernel, AttributeOneChoosesTheFirstTable) {
  InkTable first = InkTable::Constant({50, 0, 50, 0}, 700, 710);
  InkTable second = InkTable::Constant({0, 0, 0, 0}, 700, 710);
  RefineEngine engine(RefineOptions(1, 2), &first.lut, &second.lut, kvtest::RankMatrix2x2(),
                      EvenCurve());
  ASSERT_TRUE(engine.ready());
  // A uniform cell looks its mean up in the table of A0's attribute. Reds 20
  // apart per cell, so that no cell is smoothed towards the one before.
  Bytes px = kGrey;
  for (int p = 0; p < 8; ++p) px[3 * p] = static_cast<uint8_t>(20 + 20 * (p / 2));
  const Bytes attr = {1, 1, 0, 0, 1, 1, 2, 2};
  PlaneRows out(4, 0);
  ASSERT_EQ(Screen(engine, px, px, out, {0, 8, 0, 2}, &attr, &attr), 0);
  EXPECT_EQ(out.A(0, 2), (Bytes{0xE0, 0xE0}));
  EXPECT_EQ(out.B(0, 2), (Bytes{0x40, 0x40}));
}

}  // namespace
