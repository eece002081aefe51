// The Refine line call: argument checks, the matrix walk, and the exported
// stand-alone helpers.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "halftone/refine/kernel_ops.h"
#include "halftone/refine/refine_helpers.h"
#include "halftone/refine/refine_tables.h"
#include "tests/support/refine_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kvtest::InkTable;
using kvtest::PlaneRows;
using kvtest::RefineEngine;
using kvtest::RefineOptions;

// One line call with its engine options and the code it must return. Each row of the table differs
// from the accepted "plain" call in a few fields, so the test below can build an engine, make the
// call and tie the code to those fields. The engine has to open in every case, because it is the
// line call that refuses, with 512 throughout.
struct ArgsCase {
  const char* name;
  int bits;
  int x_dpi, y_dpi;
  // Acts as a mask of low bits that must be clear in both start and phase: step 3 refuses 2 and
  // takes 4, step 7 refuses start 4 and takes 8. Step 2 is refused even with both at zero.
  int x_step;
  // Goes into the options word `reserved8`. 0 and 1 are taken and 2 is refused. With 1 the second
  // output row is required even for a one-row call.
  int row_flag;
  // Phase must stay below the dots in a byte: 8 at one bit, 4 at two bits. Rows may be 1 or 2.
  // Count is signed here so that -16 can stand for a value beyond int32 once cast.
  int phase, count, start, rows;
  // Leave out the second input or output row. A one-row call does without both, while a two-row
  // call is refused if either is missing.
  bool null_in1, null_out1;
  int32_t reserved;
  int32_t code;
};

void PrintTo(const ArgsCase& c, std::ostream* os) { *os << c.name; }

class RefineLineArgs : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(RefineLineArgs, AreCheckedBeforeAnyKernel) {
  const ArgsCase& c = GetParam();
  InkTable table = InkTable::Constant({1, 2, 3, 4}, 700, 710);
  ConversionOptions options = RefineOptions(1, c.bits, c.x_dpi, c.y_dpi, c.x_step, 64);
  // Has to be set before the engine is built from these options.
  options.reserved8 = c.row_flag;
  RefineEngine engine(options, &table.lut, nullptr, kvtest::RankMatrix2x2(),
                      kvtest::ConstantCurve(1, 2, 3));
  // A failure to open stops the test here, so the code checked below can only come from the line
  // call.
  ASSERT_TRUE(engine.ready());
  // 80 pixels cover the longest accepted range, which ends at 65.
  const Bytes px = kvtest::RgbRow(80, 30, 40, 50);
  const uint8_t* in[4] = {px.data(), c.null_in1 ? nullptr : px.data(), nullptr, nullptr};
  PlaneRows out(4, 0x5A);
  uint8_t* dst[2] = {out.rows[0], c.null_out1 ? nullptr : out.rows[1]};
  const int32_t result = Refine_HalftoneProcess(
      engine.handle(), in, dst, PlaneRows::kPlaneStride, c.phase, static_cast<uint32_t>(c.count),
      static_cast<uint32_t>(c.start), static_cast<uint32_t>(c.rows), 0, c.reserved, nullptr);
  EXPECT_EQ(result, c.code);
  if (c.code != 0) {
    // Compares the whole buffer, the space between and after the rows included, not just the dots
    // asked for.
    EXPECT_EQ(out.a, Bytes(out.a.size(), 0x5A)) << "a refused call writes nothing";
  }
}

// The width is 64, and start + count may reach 65 but not 66: 0 + 65 passes and 2 + 64 is refused.
// The resolution 1440 x 360 passes at two bits per dot and is refused at one. In the last case the
// cast turns -16 into 4294967280, which must be caught as too large and must not wrap when start
// is added.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefineLineArgs,
    ::testing::Values(
        ArgsCase{"plain", 1, 720, 720, 0, 0, 0, 16, 0, 2, false, false, 0, 0},
        ArgsCase{"step_2", 1, 720, 720, 2, 0, 0, 16, 0, 2, false, false, 0, 512},
        ArgsCase{"step_1_odd_start", 1, 720, 720, 1, 0, 0, 16, 1, 2, false, false, 0, 512},
        ArgsCase{"step_1_odd_phase", 1, 720, 720, 1, 0, 1, 16, 0, 2, false, false, 0, 512},
        ArgsCase{"step_1_even", 1, 720, 720, 1, 0, 2, 16, 2, 2, false, false, 0, 0},
        ArgsCase{"step_3_phase_4_one_bit", 1, 720, 720, 3, 0, 4, 16, 4, 2, false, false, 0, 0},
        ArgsCase{"step_3_phase_2_one_bit", 1, 720, 720, 3, 0, 2, 16, 4, 2, false, false, 0, 512},
        ArgsCase{"step_3_phase_2_two_bit", 2, 720, 720, 3, 0, 2, 16, 4, 2, false, false, 0, 512},
        ArgsCase{"step_3_start_2", 1, 720, 720, 3, 0, 0, 16, 2, 2, false, false, 0, 512},
        ArgsCase{"step_7_start_8", 1, 720, 720, 7, 0, 0, 16, 8, 2, false, false, 0, 0},
        ArgsCase{"step_7_start_4", 1, 720, 720, 7, 0, 0, 16, 4, 2, false, false, 0, 512},
        ArgsCase{"row_flag_2", 1, 720, 720, 0, 2, 0, 16, 0, 2, false, false, 0, 512},
        ArgsCase{"end_at_width_plus_1", 1, 720, 720, 0, 0, 0, 65, 0, 2, false, false, 0, 0},
        ArgsCase{"end_at_width_plus_2", 1, 720, 720, 0, 0, 0, 64, 2, 2, false, false, 0, 512},
        ArgsCase{"one_bit_ratio_3", 1, 1440, 360, 0, 0, 0, 16, 0, 2, false, false, 0, 512},
        ArgsCase{"two_bit_ratio_3", 2, 1440, 360, 0, 0, 0, 16, 0, 2, false, false, 0, 0},
        ArgsCase{"rows_0", 1, 720, 720, 0, 0, 0, 16, 0, 0, false, false, 0, 512},
        ArgsCase{"rows_3", 1, 720, 720, 0, 0, 0, 16, 0, 3, false, false, 0, 512},
        ArgsCase{"phase_8_one_bit", 1, 720, 720, 0, 0, 8, 16, 0, 2, false, false, 0, 512},
        ArgsCase{"phase_4_two_bit", 2, 720, 720, 0, 0, 4, 16, 0, 2, false, false, 0, 512},
        ArgsCase{"phase_negative", 1, 720, 720, 0, 0, -1, 16, 0, 2, false, false, 0, 512},
        ArgsCase{"second_row_missing", 1, 720, 720, 0, 0, 0, 16, 0, 2, true, false, 0, 512},
        ArgsCase{"one_row_no_second_output", 1, 720, 720, 0, 0, 0, 16, 0, 1, true, true, 0, 0},
        ArgsCase{"row_flag_needs_second_output", 1, 720, 720, 0, 1, 0, 16, 0, 1, true, true, 0,
                 512},
        ArgsCase{"two_rows_second_output_missing", 1, 720, 720, 0, 0, 0, 16, 0, 2, false, true, 0,
                 512},
        ArgsCase{"reserved_word_not_examined", 1, 720, 720, 0, 0, 0, 16, 0, 2, false, false, 1, 0},
        ArgsCase{"count_beyond_int32", 1, 720, 720, 0, 0, 0, -16, 0, 2, false, false, 0, 512}),
    [](const ::testing::TestParamInfo<ArgsCase>& info) { return std::string(info.param.name); });

// A call without dots writes nothing but draws the two words every call
// draws before its first cell, so later calls keep their dots.
TEST(RefineLine, ZeroDotsWriteNothingButDrawTwoWords) {
  InkTable table = InkTable::Constant({255, 255, 255, 255});
  RefineEngine engine(RefineOptions(1, 1), &table.lut, nullptr, kvtest::RankMatrix2x2());
  ASSERT_TRUE(engine.ready());
  const Bytes px = kvtest::RgbRow(8, 1, 2, 3);
  const uint8_t* in[4] = {px.data(), px.data(), nullptr, nullptr};
  PlaneRows out(4, 0x5A);
  // The count is zero while phase and start are not, so the call goes through the argument checks
  // and ends without a cell.
  EXPECT_EQ(engine.Process(in, out.rows, PlaneRows::kPlaneStride, 3, 0, 3, 2), 0);
  EXPECT_EQ(out.a, Bytes(out.a.size(), 0x5A));
  // Two words are gone, so the next one is the third after seeding. A shortcut that returned
  // before the draws would fail here and would shift the dots of later calls.
  EXPECT_EQ(kvtest::PeekNext(engine.work()), kvtest::SeededOutput(3));
}

struct CellCase {
  const char* name;
  int x, y, w, h, dx, dy;
  int32_t index;
};

void PrintTo(const CellCase& c, std::ostream* os) { *os << c.name; }

class MatrixCellIndex : public ::testing::TestWithParam<CellCase> {};

// The shift is added first. Each tile crossed in x moves the line by two rows, the row is brought
// down to its even partner and wrapped into the height, and the index is w * row + 2 * column.
TEST_P(MatrixCellIndex, WalksTheRowPairs) {
  const CellCase& c = GetParam();
  EXPECT_EQ(matrix_cell_index(c.x, c.y, c.w, c.h, c.dx, c.dy), c.index);
}

// For "negative_shift" x = -1 is column 3 of the tile to the left, and y = -1 moves to -3, whose
// pair starts at -4 and wraps to row 0, giving 2 * 3 = 6. For "wide_tile" x = 300 is column 44 one
// tile on, so row 7 becomes 9 and then 8.
INSTANTIATE_TEST_SUITE_P(Cases, MatrixCellIndex,
                         ::testing::Values(
                             // Column 3 of row -2, brought to row 2: 4 * 2 + 2 * 3.
                             CellCase{"left_of_the_tile", -1, 0, 4, 4, 0, 0, 14},
                             // One tile to the right continues two rows lower.
                             CellCase{"next_tile", 4, 0, 4, 4, 0, 0, 8},
                             CellCase{"negative_shift", 0, 0, 4, 4, -1, -1, 6},
                             CellCase{"odd_row_is_its_pair", 1, 3, 4, 4, 0, 0, 10},
                             CellCase{"far_line", 5, 1001, 8, 4, 3, 0, 8 * 2 + 2 * 0},
                             CellCase{"wide_tile", 300, 7, 256, 256, 0, 0, 256 * 8 + 2 * 44}),
                         [](const ::testing::TestParamInfo<CellCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(RefineHelpers, GetLut3dAddressesBothTables) {
  InkTable a = InkTable::Constant({1, 2, 3, 4});
  InkTable b = InkTable::Constant({5, 6, 7, 8});
  RefineEngine engine(RefineOptions(1, 1), &a.lut, &b.lut, kvtest::RankMatrix2x2());
  ASSERT_TRUE(engine.ready());
  const HalftoneContext* ctx = engine.work()->context;
  const uint8_t* base0 = reinterpret_cast<const uint8_t*>(ctx->luts[0]);
  const uint8_t* base1 = reinterpret_cast<const uint8_t*>(ctx->luts[1]);
  // The third argument picks the table: 1 takes the first, 0 the second. The index is 66 * 64 + 3
  // = 4227, times the entry size of 4 bytes.
  EXPECT_EQ(get_lut_3d(ctx, 4, 1, 1, 2, 3), base0 + 4 * ((1 * 64 + 2) * 64 + 3));
  // 262143 is 64 * 64 * 64 - 1, the last entry. Only the address is compared and nothing is read
  // through it.
  EXPECT_EQ(get_lut_3d(ctx, 8, 0, 63, 63, 63), base1 + 8 * 262143);
  // Each coordinate must lie in 0 to 63. Unchecked, 64 or -1 would land on a neighbouring row's
  // entry.
  EXPECT_EQ(get_lut_3d(ctx, 4, 1, 64, 0, 0), nullptr);
  EXPECT_EQ(get_lut_3d(ctx, 4, 1, 0, -1, 0), nullptr);
}

TEST(RefineHelpers, PreColorConversionRoundsByWeight) {
  InkTable a = InkTable::Constant({1, 2, 3, 4});
  RefineEngine engine(RefineOptions(1, 1), &a.lut, nullptr, kvtest::RankMatrix2x2());
  ASSERT_TRUE(engine.ready());
  const int32_t* table = engine.work()->context->grid_index;
  // Value 1: index 0, weight 204.
  EXPECT_EQ(pre_color_conversion(1, table, 203), 0);
  // The third argument is compared with the weight: 203 is below 204 and keeps index 0, while 204
  // reaches it and moves up to 1.
  EXPECT_EQ(pre_color_conversion(1, table, 204), 1);
  EXPECT_EQ(pre_color_conversion(255, table, 254), 63);
  // Values above 255 end at the last grid index, as 255 does.
  EXPECT_EQ(pre_color_conversion(300, table, 254), 63);
}

TEST(RefineHelpers, InputInkDirectGathersPlanes) {
  const uint8_t row0[16] = {10, 11, 12, 13, 14, 15, 16, 17, 20, 21, 22, 23, 24, 25, 26, 27};
  const uint8_t row1[16] = {30, 31, 32, 33, 34, 35, 36, 37, 40, 41, 42, 43, 44, 45, 46, 47};
  const uint8_t* lines[2] = {row0, row1};
  int32_t s[28] = {};
  // Eight bytes per pixel, two pixels, no replication, and a last argument of 1 that doubles each
  // sample. Every plane holds four samples, two per row, which makes 28 for seven planes.
  ASSERT_EQ(input_ink_direct(lines, s, 8, 2, 0, 1), 0);
  // Plane 1 takes byte 2, plane 6 byte 6; samples [2i + j] of pixel j, row i.
  EXPECT_EQ(s[4 * 1 + 0], 12 << 1);
  EXPECT_EQ(s[4 * 1 + 1], 22 << 1);
  EXPECT_EQ(s[4 * 1 + 2], 32 << 1);
  EXPECT_EQ(s[4 * 6 + 3], 46 << 1);
  // The call moves the line pointers past the pixels it read, 2 * 8 = 16 bytes, so a caller can go
  // straight on.
  EXPECT_EQ(lines[0], row0 + 16);
  // Put back because the first call advanced both pointers.
  lines[0] = row0;
  lines[1] = row1;
  ASSERT_EQ(input_ink_direct(lines, s, 4, 1, 1, 0), 0);
  EXPECT_EQ(s[4 * 3 + 1], 13);  // replicate: pixel 0 in both samples
  // Five bytes per pixel is not a layout it takes, and it says so by its code.
  EXPECT_EQ(input_ink_direct(lines, s, 5, 1, 0, 0), 768);
}

TEST(RefineHelpers, InitRgbStructSetsItsWords) {
  int32_t record[kRgbStructWords] = {};
  EXPECT_EQ(init_rgb_struct(record), 0);
  for (int w = 0; w < kRgbStructWords; ++w) {
    // Two groups of four words, the second 17 words after the first.
    const bool set = (w >= 13 && w <= 16) || (w >= 30 && w <= 33);
    EXPECT_EQ(record[w], set ? 1 : 0) << "word " << w;
  }
}

TEST(RefineHelpers, DitherSmbCopiesTripletsAtHalfTheSample) {
  DotThresholds t[512];
  for (int i = 0; i < 512; ++i) t[i] = {i, 2 * i, 3 * i};
  int32_t samples[28];
  for (int s = 0; s < 28; ++s) samples[s] = 10 * s;
  // Half of 5000 is 2500, far past the last index 511, so the lookup has to be limited.
  samples[27] = 5000;  // beyond the table: the last triple
  int32_t out[28 * 3];
  input_ink_get_dither_smb(samples, out, t);
  // Sample 4 is 40, half of it is 20, and triple 20 is 20, 40, 60.
  EXPECT_EQ(out[3 * 4 + 0], 20);
  EXPECT_EQ(out[3 * 4 + 2], 60);
  EXPECT_EQ(out[3 * 27 + 0], 511);
}

TEST(RefineHelpers, StepPatternRows) {
  const struct {
    int32_t mode;
    std::vector<int32_t> row;
  } cases[] = {{0, {2, 2, 2, 2, -1}},
               {1, {1, 1, 1, 1, -1}},
               {2, {-1, -1, -1, -1, -1}},
               {3, {0, 1, 0, 1, -1}},
               {7, {0, 0, 0, 1, -1}}};
  for (const auto& c : cases) {
    const int32_t* row = step_pattern_row(c.mode);
    // Stops before the five values below are read through a null row.
    ASSERT_NE(row, nullptr) << c.mode;
    EXPECT_EQ(std::vector<int32_t>(row, row + 5), c.row) << c.mode;
  }
  // Modes run from 0 to 7, and one step outside on either side gives null.
  EXPECT_EQ(step_pattern_row(-1), nullptr);
  EXPECT_EQ(step_pattern_row(8), nullptr);
}

}  // namespace
