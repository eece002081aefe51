// Two-bit kernels in one-pixel cells (x step mode 1): both samples of a row
// are the same pixel, so a cell is white when both pixels are, uniform when
// |A - B| <= 23 in every channel under either rule, and its mean is
// (A + B) >> 1. Codes worked out by hand from the cell rules.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "tests/support/refine_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kvtest::InkTable;
using kvtest::PlaneRows;
using kvtest::RefineEngine;
using kvtest::RefineOptions;

// Every amount 85: thresholds (4080, 2720, 1360) for every value, index 0
// included. Against the rank matrix (0, 2720 / 1360, 4080) a screened plane
// gives codes 3, 2 in row A and 1, 0 in row B: 0xEE and 0x44 per byte.
const Bytes kA = {0xEE, 0xEE, 0xEE, 0xEE, 0x77};
const Bytes kB = {0x44, 0x44, 0x44, 0x44, 0x77};
const Bytes kNone = {0x00, 0x00, 0x00, 0x00, 0x77};

enum class Table {
  kConstant,  // every entry {50, 0, 50, 0}
  kRedNode23  // channel 0 is 50 at red grid node 23 (red 100) only; the rest 0
};

struct OnePixelCase {
  const char* name;
  int x_dpi;  // 720: quad rule; 1440: diagonal rule
  Table table;
  uint8_t a[3], b[3];  // the pixel of row A and of row B, repeated along the rows
  Bytes plane_a[4], plane_b[4];
};

void PrintTo(const OnePixelCase& c, std::ostream* os) { *os << c.name; }

class TwoBitOnePixelCells : public ::testing::TestWithParam<OnePixelCase> {};

InkTable MakeTable(Table kind) {
  if (kind == Table::kConstant) return InkTable::Constant({50, 0, 50, 0}, 700, 710);
  return InkTable(
      4, [](int i, int, int, int c) -> uint8_t { return c == 0 && i == 23 ? 50 : 0; }, 700, 710);
}

Bytes Row(const uint8_t* px) {
  Bytes row;
  for (int p = 0; p < 8; ++p) row.insert(row.end(), px, px + 3);
  return row;
}

TEST_P(TwoBitOnePixelCells, FollowTheOnePixelRules) {
  const OnePixelCase& c = GetParam();
  InkTable table = MakeTable(c.table);
  RefineEngine engine(RefineOptions(1, 2, c.x_dpi, 720, 1), &table.lut, nullptr,
                      kvtest::RankMatrix2x2(), kvtest::ConstantCurve(85, 85, 85));
  ASSERT_TRUE(engine.ready());
  const Bytes a = Row(c.a);
  const Bytes b = Row(c.b);
  const uint8_t* in[4] = {a.data(), b.data(), nullptr, nullptr};
  PlaneRows out(4, 0x77);
  // 16 positions from 8 pixels per row.
  ASSERT_EQ(engine.Process(in, out.rows, PlaneRows::kPlaneStride, 0, 16, 0, 2), 0);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(out.A(k, 5), c.plane_a[k]) << "plane " << k << " row A";
    EXPECT_EQ(out.B(k, 5), c.plane_b[k]) << "plane " << k << " row B";
  }
}

// Uniform cells skip the planes of ink 0 (1 and 3); cells that vary screen
// every sample, ink 0 included.
INSTANTIATE_TEST_SUITE_P(
    Cases, TwoBitOnePixelCells,
    ::testing::Values(OnePixelCase{"quad_23_apart_is_uniform",
                                   720,
                                   Table::kConstant,
                                   {100, 100, 100},
                                   {123, 100, 100},
                                   {kA, kNone, kA, kNone},
                                   {kB, kNone, kB, kNone}},
                      OnePixelCase{"quad_24_apart_varies",
                                   720,
                                   Table::kConstant,
                                   {100, 100, 100},
                                   {100, 100, 124},
                                   {kA, kA, kA, kA},
                                   {kB, kB, kB, kB}},
                      OnePixelCase{"diagonal_23_apart_is_uniform",
                                   1440,
                                   Table::kConstant,
                                   {100, 77, 100},
                                   {100, 100, 100},
                                   {kA, kNone, kA, kNone},
                                   {kB, kNone, kB, kNone}},
                      OnePixelCase{"diagonal_24_apart_varies",
                                   1440,
                                   Table::kConstant,
                                   {124, 100, 100},
                                   {100, 100, 100},
                                   {kA, kA, kA, kA},
                                   {kB, kB, kB, kB}},
                      OnePixelCase{"both_pixels_white_draw_nothing",
                                   720,
                                   Table::kConstant,
                                   {255, 255, 255},
                                   {255, 255, 255},
                                   {kNone, kNone, kNone, kNone},
                                   {kNone, kNone, kNone, kNone}},
                      OnePixelCase{"one_white_pixel_is_screened",
                                   1440,
                                   Table::kConstant,
                                   {255, 255, 255},
                                   {100, 100, 100},
                                   {kA, kA, kA, kA},
                                   {kB, kB, kB, kB}},
                      // Reds 90 and 110 lie on neither side of node 23; their mean 100 is
                      // node 23 itself (weight 255: never rounded up).
                      OnePixelCase{"quad_mean_of_the_two_pixels",
                                   720,
                                   Table::kRedNode23,
                                   {90, 100, 100},
                                   {110, 100, 100},
                                   {kA, kNone, kNone, kNone},
                                   {kB, kNone, kNone, kNone}},
                      OnePixelCase{"diagonal_mean_of_the_two_pixels",
                                   1440,
                                   Table::kRedNode23,
                                   {110, 100, 100},
                                   {90, 100, 100},
                                   {kA, kNone, kNone, kNone},
                                   {kB, kNone, kNone, kNone}}),
    [](const ::testing::TestParamInfo<OnePixelCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
