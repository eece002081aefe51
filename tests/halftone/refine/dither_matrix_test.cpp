// Dither matrix resources: scaling and the row-pair layout, the copy form,
// legacy matrices and their shift tables, and refused matrices.
#include "halftone/refine/dither_matrix.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "standin/halftone_resources.h"

namespace {

using standin::Bytes;
using standin::MatrixSpec;

// Runs one load on a zeroed context and block and keeps the outcome, so a test is built from
// resource bytes plus an ink count and then reads `result`, `ctx` and `block`. The bytes are often
// a temporary that is gone once the constructor returns, so the entries checked afterwards must
// live outside them. The destructor frees the block, also when an assertion leaves the test early.
struct Loaded {
  HalftoneContext ctx = {};
  MemBlock block = {};
  int32_t result = 0;
  Loaded(const Bytes& data, int inks) {
    // Must be set before the load, which picks its shift list by this count.
    ctx.ink_count = inks;
    result = load_dither_matrix(&ctx, &block, data.data());
  }
  ~Loaded() { memblock_free_all(&block, 1); }
  // Copies the first n entries in stored order, wrap pair included. Nothing checks n, so call it
  // only after a successful load and with n within the matrix.
  std::vector<int16_t> entries(int n) const { return {ctx.matrix, ctx.matrix + n}; }
};

// Fills in the size only and leaves the other fields at their defaults, so a test changes just
// what it is about.
MatrixSpec square(int side) {
  MatrixSpec s;
  s.width = side;
  s.height = side;
  return s;
}

TEST(DitherMatrix, RanksOfATwoByTwoBecomeRowPairsOnTheTwelveBitScale) {
  Loaded m(standin::new_form_matrix(square(2), {0, 1, 2, 3}), 4);
  ASSERT_EQ(m.result, 0);
  // 4080 / 3 = 1360 per rank; cell (x, 0) then (x, 1) side by side, then the wrap.
  EXPECT_EQ(m.entries(6), (std::vector<int16_t>{0, 2720, 1360, 4080, 0, 2720}));
  EXPECT_EQ(m.ctx.geometry.width, 2);
  EXPECT_EQ(m.ctx.geometry.height, 2);
  // Four cells of two bytes plus four bytes for the wrap pair: 12 bytes, the six entries above.
  EXPECT_EQ(m.block.size, 2u * 2 * 2 + 4);
}

TEST(DitherMatrix, StoredValue4080IsTakenAs4079BeforeScaling) {
  // 64 x 64 ranks: w*h - 1 = 4095.
  std::vector<int32_t> ranks(64 * 64);
  for (int i = 0; i < 64 * 64; ++i) ranks[i] = i;
  Loaded m(standin::new_form_matrix(square(64), ranks), 4);
  ASSERT_EQ(m.result, 0);
  // Rank r of row y, column x sits at (y & ~1) * 64 + 2x + (y & 1).
  auto at = [&](int rank) {
    // Rank 65 is row 1, column 1 and sits at 0 + 2 + 1 = 3. Clearing the low bit of y brings both
    // rows of a pair to the same base.
    int y = rank / 64, x = rank % 64;
    return m.ctx.matrix[(y & ~1) * 64 + 2 * x + (y & 1)];
  };
  // Rank 4080 comes out as 4079, where the plain scale would give 4080 * 4080 / 4095 = 4065.
  EXPECT_EQ(at(4080), 4079);
  EXPECT_EQ(at(4095), 4080);
  // The division truncates: 2048 * 4080 / 4095 = 2040.5 gives 2040, and rank 1 gives 0.
  EXPECT_EQ(at(2048), 2040);
  EXPECT_EQ(at(1), 0);
  EXPECT_EQ(at(4079), 4064);
}

TEST(DitherMatrix, FourByteEntriesScaleAlike) {
  MatrixSpec s = square(2);
  s.entry_bytes = 4;
  Loaded m(standin::new_form_matrix(s, {3, 2, 1, 0}), 4);
  ASSERT_EQ(m.result, 0);
  // Scaled rows are 4080, 2720 and 1360, 0. Pairing them by column gives this order, the same as
  // for the default entry size.
  EXPECT_EQ(m.entries(6), (std::vector<int16_t>{4080, 1360, 2720, 0, 4080, 1360}));
}

TEST(DitherMatrix, CopyFormIsTakenAsStored) {
  MatrixSpec s = square(2);
  s.copy_flag = 1;
  // The copy form brings its own wrap pair, so a 2 x 2 matrix needs w * h + 2 = 6 values. They are
  // neither scaled nor reordered.
  Loaded m(standin::new_form_matrix(s, {7, 8, 9, 10, 11, 12}), 4);
  ASSERT_EQ(m.result, 0);
  EXPECT_EQ(m.entries(6), (std::vector<int16_t>{7, 8, 9, 10, 11, 12}));
}

// One resource carries a shift list for each of the three ink counts, and the same bytes are
// loaded once per count. The lists share no pair, so reading the wrong one shows at once.
TEST(DitherMatrix, ShiftsOfTheEngineInkCountAreRead) {
  MatrixSpec s = square(4);
  s.shifts4 = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
  s.shifts6 = {{10, 11}, {12, 13}, {14, 15}, {16, 17}, {18, 19}, {20, 21}};
  s.shifts7 = {{-1, -2}, {-3, -4}, {-5, -6}, {-7, -8}, {-9, -10}, {-11, -12}, {-13, -14}};
  std::vector<int32_t> ranks(16, 0);
  const Bytes data = standin::new_form_matrix(s, ranks);
  for (int inks : {4, 6, 7}) {
    Loaded m(data, inks);
    ASSERT_EQ(m.result, 0);
    const auto& expected = inks == 4 ? s.shifts4 : inks == 6 ? s.shifts6 : s.shifts7;
    for (int k = 0; k < 7; ++k) {
      // The list is indexed only below the ink count, since the four-ink list has just four pairs.
      // Slots past the count must read 0, 0.
      const std::pair<int, int> want = k < inks ? expected[k] : std::make_pair(0, 0);
      EXPECT_EQ(m.ctx.geometry.shift[k].dx, want.first) << inks << " inks, ink " << k;
      EXPECT_EQ(m.ctx.geometry.shift[k].dy, want.second) << inks << " inks, ink " << k;
    }
  }
}

// A legacy matrix is known by its entry count alone: 0x10002 is 256 * 256 + 2 and 0x20002 is 512 *
// 256 + 2, the last two being the wrap pair.
struct LegacyCase {
  const char* name;
  uint32_t count;
  int inks;
  int width;
  std::vector<std::pair<int, int>> shifts;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const LegacyCase& c, std::ostream* os) { *os << c.name; }

class LegacyMatrix : public ::testing::TestWithParam<LegacyCase> {};

TEST_P(LegacyMatrix, GeometryAndShiftsComeFromTheBuiltInTable) {
  const LegacyCase& c = GetParam();
  std::vector<int16_t> entries(c.count);
  // Staying below 4000 keeps every value within int16_t.
  for (uint32_t i = 0; i < c.count; ++i) entries[i] = static_cast<int16_t>(i % 4000);
  Loaded m(standin::legacy_matrix(c.count, entries), c.inks);
  ASSERT_EQ(m.result, 0);
  EXPECT_EQ(m.ctx.geometry.width, c.width);
  EXPECT_EQ(m.ctx.geometry.height, 256);
  // Twice 0x20002, so the 256-wide matrix gets the same block size as the 512-wide one.
  EXPECT_EQ(m.block.size, 0x40004u);
  // Only the listed pairs are compared. The six-ink case lists seven, which pins its unused last
  // slot to 0, 0 where seven inks have 192, 96.
  for (size_t k = 0; k < c.shifts.size(); ++k) {
    EXPECT_EQ(m.ctx.geometry.shift[k].dx, c.shifts[k].first) << "ink " << k;
    EXPECT_EQ(m.ctx.geometry.shift[k].dy, c.shifts[k].second) << "ink " << k;
  }
  // The last entry arrives unscaled and in place: for 0x10002 entries it is 65537 % 4000 = 1537.
  EXPECT_EQ(m.ctx.matrix[c.count - 1], entries[c.count - 1]);
}

// The 512-wide rows double each dx of the 256-wide ones and keep dy.
INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyMatrix,
    ::testing::Values(
        LegacyCase{"w256_4inks", 0x10002, 4, 256, {{64, 64}, {192, 36}, {128, 32}, {0, 0}}},
        LegacyCase{"w256_6inks",
                   0x10002,
                   6,
                   256,
                   {{32, 128}, {96, 192}, {160, 64}, {0, 0}, {64, 160}, {128, 32}, {0, 0}}},
        LegacyCase{"w256_7inks",
                   0x10002,
                   7,
                   256,
                   {{32, 128}, {96, 192}, {160, 64}, {0, 0}, {64, 160}, {128, 32}, {192, 96}}},
        LegacyCase{"w512_4inks", 0x20002, 4, 512, {{128, 64}, {384, 36}, {256, 32}, {0, 0}}},
        LegacyCase{"w512_7inks",
                   0x20002,
                   7,
                   512,
                   {{64, 128}, {192, 192}, {320, 64}, {0, 0}, {128, 160}, {256, 32}, {384, 96}}}),
    [](const ::testing::TestParamInfo<LegacyCase>& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  Bytes data;
  int inks;
  int32_t code;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedMatrix : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedMatrix, GivesItsCodeAndAllocatesNothing) {
  const RefusedCase& c = GetParam();
  Loaded m(c.data, c.inks);
  EXPECT_EQ(m.result, c.code);
  // A refused load leaves no handle behind, whichever check refused it.
  EXPECT_EQ(m.block.handle, nullptr);
}

// The cell count is passed apart from the spec because some specs here have a size that gives no
// usable count, such as a negative height.
Bytes with(MatrixSpec s, int cells) {
  return standin::new_form_matrix(s, std::vector<int32_t>(cells, 0));
}

// Starts from a 4 x 4 matrix and applies one edit. The parameter is a plain function pointer, so
// the lambdas passed in can't capture.
MatrixSpec spec_with(void (*edit)(MatrixSpec&)) {
  MatrixSpec s = square(4);
  edit(s);
  return s;
}

// Three codes are told apart: 1023 for data of no known form, 1022 for a legacy count above
// 0x20002, and 768 for a known form with unusable contents. 0x10003 is under that limit but
// matches neither legacy size, hence 768.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedMatrix,
    ::testing::Values(
        RefusedCase{"no_magic_no_0123", Bytes(200, 0x11), 4, 1023},
        RefusedCase{"magic_with_kind_2", with(spec_with([](MatrixSpec& s) { s.kind = 2; }), 16), 4,
                    1023},
        RefusedCase{"legacy_too_many_entries", standin::legacy_matrix(0x20003, {}), 4, 1022},
        RefusedCase{"legacy_other_count",
                    standin::legacy_matrix(0x10003, std::vector<int16_t>(0x10003)), 4, 768},
        RefusedCase{"legacy_three_inks",
                    standin::legacy_matrix(0x10002, std::vector<int16_t>(0x10002)), 3, 768},
        RefusedCase{"copy_sum_3",
                    with(spec_with([](MatrixSpec& s) {
                           // The 18 values are 16 cells plus the wrap pair, the full length of a
                           // copy-form 4 x 4 matrix, so the refusal isn't about length.
                           s.copy_flag = 1;
                           s.entry_format = 1;
                         }),
                         18),
                    4, 768},
        RefusedCase{"copy_sum_4_all_zero",
                    with(spec_with([](MatrixSpec& s) {
                           s.copy_flag = 1;
                           s.entry_format = 2;
                         }),
                         18),
                    4, 768},
        RefusedCase{"no_geometry", with(spec_with([](MatrixSpec& s) { s.geometry_flag = 0; }), 16),
                    4, 768},
        RefusedCase{"odd_height", with(spec_with([](MatrixSpec& s) { s.height = 3; }), 12), 4, 768},
        RefusedCase{"height_1",
                    with(spec_with([](MatrixSpec& s) {
                           // One row can't form a row pair, and a single cell would also make the
                           // scale's divisor w * h - 1 zero.
                           s.height = 1;
                           s.width = 1;
                         }),
                         1),
                    4, 768},
        RefusedCase{"width_not_power_of_two",
                    with(spec_with([](MatrixSpec& s) { s.width = 6; }), 24), 4, 768},
        RefusedCase{"negative_height", with(spec_with([](MatrixSpec& s) { s.height = -4; }), 16), 4,
                    768},
        RefusedCase{"negative_offset", with(spec_with([](MatrixSpec& s) { s.offset = -8; }), 16), 4,
                    768},
        RefusedCase{"entry_bytes_3", with(spec_with([](MatrixSpec& s) { s.entry_bytes = 3; }), 16),
                    4, 768},
        RefusedCase{"too_large",
                    with(spec_with([](MatrixSpec& s) {
                           // Passes no cells at all, so the size in the header alone has to refuse
                           // it.
                           s.width = 1024;
                           s.height = 512;
                         }),
                         0),
                    4, 768}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

}  // namespace
