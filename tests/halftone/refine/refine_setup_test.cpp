// The Refine engine's open and staged set-up: the ids it asks for, its
// refusals, the ink tables, grid weights and curve ids it derives, the
// generator seeding and its work memory.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "halftone/refine/refine_api.h"
#include "halftone/refine/refine_work.h"
#include "platform/platform.h"
#include "tests/support/case_name.h"
#include "tests/support/refine_fixture.h"

namespace {

using kvtest::CopyExpander;
using kvtest::InkTable;
using kvtest::RefineEngine;
using kvtest::RefineOptions;

struct StageCase {
  const char* name;
  int bits;
  int x_dpi, y_dpi;
  // Both -1 and 0 mean that the table names no curve.
  int dot_curve_id;
  std::vector<int32_t> ids;  // asked by open and by every set-resource call
  int32_t result;            // of the last call
};

void PrintTo(const StageCase& c, std::ostream* os) { *os << c.name; }

class RefineStages : public ::testing::TestWithParam<StageCase> {};

// The resolutions choose the second id: equal ones give 701, a larger x gives 702 and a larger y
// 703. With a curve id the chain grows by one step, as in 700, 701, 711, -1. Two bits without a
// curve end in 768 after 701, and 720 x 540 is refused right after 700, before a matrix is asked
// for.
TEST_P(RefineStages, AskForTheirResourcesInOrder) {
  const StageCase& c = GetParam();
  InkTable table = InkTable::Constant({10, 20, 30, 40}, 700, c.dot_curve_id);
  RefineEngine engine(RefineOptions(1, c.bits, c.x_dpi, c.y_dpi), &table.lut, nullptr,
                      kvtest::RankMatrix2x2(), kvtest::ConstantCurve(1, 2, 3));
  EXPECT_EQ(engine.ids(), c.ids);
  EXPECT_EQ(engine.result(), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefineStages,
    ::testing::Values(StageCase{"one_bit_no_curve", 1, 720, 720, -1, {700, 701, -1}, 0},
                      StageCase{"one_bit_curve", 1, 720, 720, 711, {700, 701, 711, -1}, 0},
                      StageCase{"two_bit_tall", 2, 360, 720, 710, {700, 703, 710, -1}, 0},
                      StageCase{"two_bit_wide", 2, 1440, 720, 710, {700, 702, 710, -1}, 0},
                      StageCase{"two_bit_four_wide", 2, 1440, 360, 710, {700, 702, 710, -1}, 0},
                      StageCase{"two_bit_no_curve", 2, 720, 720, -1, {700, 701}, 768},
                      StageCase{"curve_id_0_is_none", 1, 720, 720, 0, {700, 701, -1}, 0},
                      StageCase{"ratio_refused", 1, 720, 540, -1, {700}, 768}),
    kvtest::CaseName());

// An engine opened on one table with one-bit four-ink options; its set-up
// and its close are left to the test.
struct OpenedEngine {
  // There is no destructor, so a test that gets a handle must close it itself.
  explicit OpenedEngine(const ColorLut3D* lut) {
    const ConversionOptions options = RefineOptions(1, 1);
    const ColorLut3D* luts[2] = {lut, nullptr};
    result = Refine_HalftoneOpen(&options, luts, nullptr, &id, &handle);
  }
  RefineWorkStruct* work() const { return static_cast<RefineWorkStruct*>(handle); }

  int32_t result = 0;
  void* handle = nullptr;
  int32_t id = 0;  // the id the last call asked for
};

// A refused call still advances the stage counter: the set-up used two calls, for 700 and 701, and
// the two refused calls move the counter to 3 and then 4.
TEST(RefineSetup, CallsAfterTheSetUpAreRefusedAndLeaveTheIdAlone) {
  InkTable table = InkTable::Constant({10, 20, 30, 40});
  RefineEngine engine(RefineOptions(1, 1), &table.lut, nullptr, kvtest::RankMatrix2x2());
  ASSERT_TRUE(engine.ready());
  int32_t id = 12345;
  EXPECT_EQ(Refine_HalftoneSetResource(engine.handle(), "x", &id), 768);
  EXPECT_EQ(id, 12345);
  EXPECT_EQ(engine.work()->stage, 3);
  EXPECT_EQ(Refine_HalftoneSetResource(engine.handle(), "x", &id), 768);
  EXPECT_EQ(engine.work()->stage, 4);
}

TEST(RefineSetup, AFailedStageEndsTheSetUp) {
  InkTable table = InkTable::Constant({10, 20, 30, 40}, 700, 710);
  // The matrix data given here is what fails. Its code, 1023, is reported once; later set-resource
  // calls return 768 and process returns 512.
  RefineEngine engine(RefineOptions(1, 2), &table.lut, nullptr, standin::Bytes(200, 0x11));
  EXPECT_EQ(engine.result(), 1023);
  int32_t id = 7;
  // The curve stage is not run on a failed engine, and no line is screened.
  EXPECT_EQ(Refine_HalftoneSetResource(engine.handle(), kvtest::ConstantCurve(1, 1, 1).data(), &id),
            768);
  EXPECT_EQ(id, 7);
  const uint8_t px[6] = {};
  uint8_t out[8] = {};
  const uint8_t* in[4] = {px, px, nullptr, nullptr};
  uint8_t* dst[2] = {out, out};
  EXPECT_EQ(engine.Process(in, dst, 1, 0, 2, 0, 1), 512);
}

TEST(RefineSetup, GeneratorIsSeededRightAfterStageZero) {
  InkTable table = InkTable::Constant({10, 20, 30, 40});
  CopyExpander expander;
  OpenedEngine e(&table.lut);
  ASSERT_EQ(e.result, 0);
  ASSERT_EQ(Refine_HalftoneSetResource(e.handle, "", &e.id), 0);
  // The checks draw from a copy, so the engine's own generator does not move.
  const MtState& mt = e.work()->context->mt;
  MtState state = mt;
  // The member next points into the words array of its own state. A plain copy would still point
  // into the engine's array, so it is moved to the same offset in the copy.
  state.next = state.words + (mt.next - mt.words);
  // The exact sequence is compared, so one draw too many between the seeding and this point would
  // shift the values and fail.
  for (uint32_t expected : {1067595299u, 955945823u, 477289528u, 4107218783u, 4228976476u}) {
    EXPECT_EQ(RAND(&state), expected);
  }
  EXPECT_EQ(Refine_HalftoneClose(e.handle), 0);
}

struct OpenCase {
  const char* name;
  int pixel_format, ink_set, bits;
  // null_luts passes no array at all, while null_first passes an array whose first entry is null;
  // both are answered with 514.
  bool null_options, null_luts, null_first;
  int32_t code;
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class RefineOpenRefused : public ::testing::TestWithParam<OpenCase> {};

TEST_P(RefineOpenRefused, ReturnsItsCodeAndNoHandle) {
  const OpenCase& c = GetParam();
  InkTable table = InkTable::Constant({1, 2, 3, 4});
  ConversionOptions options = RefineOptions(c.ink_set, c.bits);
  options.pixel_format = c.pixel_format;
  const ColorLut3D* luts[2] = {c.null_first ? nullptr : &table.lut, nullptr};
  void* handle = nullptr;
  // The starting value 99 shows that a refused open does not write the id.
  int32_t id = 99;
  EXPECT_EQ(Refine_HalftoneOpen(c.null_options ? nullptr : &options, c.null_luts ? nullptr : luts,
                                nullptr, &id, &handle),
            c.code);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(id, 99);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefineOpenRefused,
    ::testing::Values(OpenCase{"grey_pixels", 0, 1, 1, false, false, false, 512},
                      OpenCase{"ink_set_0", 1, 0, 1, false, false, false, 512},
                      OpenCase{"ink_set_5", 1, 5, 2, false, false, false, 512},
                      OpenCase{"bits_0", 1, 1, 0, false, false, false, 512},
                      OpenCase{"bits_3", 1, 4, 3, false, false, false, 512},
                      OpenCase{"no_options", 1, 1, 1, true, false, false, 513},
                      OpenCase{"no_table_array", 1, 1, 1, false, true, false, 514},
                      OpenCase{"no_first_table", 1, 1, 1, false, false, true, 514}),
    kvtest::CaseName());

// The reserved arguments of open and process are not examined.
TEST(RefineSetup, ReservedArgumentsAreNotExamined) {
  InkTable table = InkTable::Constant({255, 0, 0, 0});
  const ConversionOptions options = RefineOptions(1, 1);
  const ColorLut3D* luts[2] = {&table.lut, nullptr};
  // A reserved pointer to a non-zero word goes to open and later to process, which also gets -3 as
  // a reserved number; neither changes the result.
  const int reserved_word = 7;
  void* handle = nullptr;
  int32_t id = 0;
  ASSERT_EQ(Refine_HalftoneOpen(&options, luts, &reserved_word, &id, &handle), 0);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(id, table.lut.halftone_id);
  EXPECT_EQ(Refine_HalftoneClose(handle), 0);

  RefineEngine engine(options, &table.lut, nullptr, kvtest::RankMatrix2x2());
  ASSERT_TRUE(engine.ready());
  const std::vector<uint8_t> px = kvtest::RgbRow(8, 0, 0, 0);
  const uint8_t* in[4] = {px.data(), px.data(), nullptr, nullptr};
  uint8_t out[8] = {};
  uint8_t* dst[2] = {out, out};
  EXPECT_EQ(Refine_HalftoneProcess(engine.handle(), in, dst, 2, 0, 8, 0, 1, 0, -3, &reserved_word),
            0);
  // A result of 0 alone would not prove this, since process also returns 0 when it draws nothing,
  // as it does for three inks.
  EXPECT_NE(out[0], 0) << "the call was screened";
}

TEST(RefineSetup, OpenFailsCleanlyWhenItsRecordCannotBeAllocated) {
  InkTable table = InkTable::Constant({1, 2, 3, 4});
  // The argument counts allocations from now, so 1 fails the next one, and 0 switches the failure
  // off. No handle comes back, hence no close at the end.
  platform_fail_handle_alloc_at(1);
  OpenedEngine e(&table.lut);
  platform_fail_handle_alloc_at(0);
  EXPECT_EQ(e.result, 257);
  EXPECT_EQ(e.handle, nullptr);
}

TEST(RefineSetup, StageZeroReportsAFailedTableAllocation) {
  InkTable table = InkTable::Constant({1, 2, 3, 4});
  CopyExpander expander;
  OpenedEngine e(&table.lut);
  ASSERT_EQ(e.result, 0);
  platform_fail_handle_alloc_at(2);  // the context, then the ink tables
  EXPECT_EQ(Refine_HalftoneSetResource(e.handle, "", &e.id), 257);
  platform_fail_handle_alloc_at(0);
  // The failed stage leaves the requested id as it was. The context allocated before the failure
  // stays counted in the memory size and is released by close.
  EXPECT_EQ(e.id, 700);
  EXPECT_EQ(Refine_HalftoneMemSize(e.handle), sizeof(HalftoneContext));
  EXPECT_EQ(Refine_HalftoneClose(e.handle), 0);
}

// A colour table of 2 x 2 x 2 nodes, every entry (0x11, 0x22, 0x33, 0x44),
// densities as given.
struct CoarseTable {
  ColorLut3D lut = {};
  std::vector<uint8_t> data = std::vector<uint8_t>(8 * 4);
  CoarseTable(int density_low, int density_full, int third_axis = 2) {
    lut.channel_count = 4;
    lut.density_low = density_low;
    lut.density_full = density_full;
    for (int a = 0; a < 3; ++a) {
      lut.grid_count[a] = a == 2 ? third_axis : 2;
      // Node 0 is 0 from the zero initialisation, so the two nodes span the full range 0 to 255 on
      // each axis.
      lut.grid_nodes[a][1] = 255;
    }
    lut.grid_count[3] = 1;
    for (size_t n = 0; n < data.size(); ++n) data[n] = static_cast<uint8_t>(0x11 * (n % 4 + 1));
    // The table points into this object's own vector, so the object must outlive each engine that
    // reads it.
    lut.data = data.data();
    lut.halftone_id = 700;
    lut.dot_curve_id = -1;
  }
};

// The input has 2 nodes per axis and the result 64, so the work table must carry the new node
// positions and 64 x 64 x 64 = 262144 entries, the last being 262143.
TEST(RefineSetup, StageZeroResamplesTheTableOntoThe64PointGrid) {
  CoarseTable table(100, 100);
  OpenedEngine e(&table.lut);
  ASSERT_EQ(e.result, 0);
  ASSERT_EQ(Refine_HalftoneSetResource(e.handle, "", &e.id), 0);
  EXPECT_EQ(e.id, 701);
  const RefineWorkStruct* work = e.work();
  EXPECT_EQ(work->lut0.grid_count[0], 64);
  EXPECT_EQ(std::memcmp(work->lut0.grid_nodes[2], kvtest::kLutGridPoints, 64), 0);
  // A constant table stays constant in the linear density domain.
  for (int n : {0, 1000, 262143}) EXPECT_EQ(work->context->luts[0][n], 0x11223344u) << n;
  EXPECT_EQ(Refine_HalftoneClose(e.handle), 0);
}

// Two of the tables differ from the accepted 100/100 table in one density, the third in the node
// count of one axis. Open accepts them all; the refusal comes from stage zero, and the engine can
// still be closed.
TEST(RefineSetup, StageZeroRefusesTablesItCannotResample) {
  for (const CoarseTable& table :
       {CoarseTable(100, 150), CoarseTable(50, 100), CoarseTable(100, 100, 3)}) {
    OpenedEngine e(&table.lut);
    ASSERT_EQ(e.result, 0);
    EXPECT_EQ(Refine_HalftoneSetResource(e.handle, "", &e.id), 768);
    EXPECT_EQ(Refine_HalftoneClose(e.handle), 0);
  }
}

TEST(RefineSetup, MemorySizeCountsContextTablesAndMatrix) {
  InkTable a = InkTable::Constant({1, 2, 3, 4});
  InkTable b = InkTable::Constant({5, 6, 7, 8});
  RefineEngine one(RefineOptions(1, 1), &a.lut, nullptr, kvtest::RankMatrix2x2());
  ASSERT_TRUE(one.ready());
  // The ink table takes 64 x 64 x 64 entries of 8 bytes plus 4, or 2097156 bytes, even though four
  // inks fill only one 4-byte word per entry. The 2 x 2 matrix takes 8 + 4 = 12 bytes.
  EXPECT_EQ(Refine_HalftoneMemSize(one.handle()),
            sizeof(HalftoneContext) + (64u * 64 * 64 * 8 + 4) + (2 * 2 * 2 + 4));
  // Without a second table both pointers share the first one's memory, and the size counts it
  // once.
  EXPECT_EQ(one.work()->context->luts[1], one.work()->context->luts[0]);
  EXPECT_EQ(std::memcmp(&one.work()->lut1, &one.work()->lut0, sizeof(ColorLut3D)), 0);

  RefineEngine two(RefineOptions(1, 1), &a.lut, &b.lut, kvtest::RankMatrix2x2());
  ASSERT_TRUE(two.ready());
  EXPECT_EQ(Refine_HalftoneMemSize(two.handle()),
            sizeof(HalftoneContext) + 2 * (64u * 64 * 64 * 8 + 4) + (2 * 2 * 2 + 4));
  // Two tables lie one after the other, the second starting 2097156 bytes after the first,
  // including the 4 extra bytes.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(two.work()->context->luts[1]),
            reinterpret_cast<uint8_t*>(two.work()->context->luts[0]) + 64 * 64 * 64 * 8 + 4);
}

// Unlocking clears the block pointers. Locking must set them again and also renew the pointers
// that the context keeps, here the one to the matrix, or the engine would read through stale
// addresses.
TEST(RefineSetup, UnlockAndLockKeepTheEngineUsable) {
  InkTable a = InkTable::Constant({1, 2, 3, 4});
  RefineEngine engine(RefineOptions(1, 1), &a.lut, nullptr, kvtest::RankMatrix2x2());
  ASSERT_TRUE(engine.ready());
  EXPECT_EQ(Refine_HalftoneUnlock(engine.handle()), 0);
  EXPECT_EQ(engine.work()->blocks[0].pointer, nullptr);
  EXPECT_EQ(Refine_HalftoneLock(engine.handle()), 0);
  EXPECT_EQ(engine.work()->blocks[0].pointer, engine.work()->context);
  EXPECT_EQ(engine.work()->blocks[2].pointer, engine.work()->context->matrix);
}

// A table of `channels` bytes per entry for an ink set.
struct InkSetCase {
  const char* name;
  // Read by two suites: one lists pairs that the set-up accepts, the other pairs that stage zero
  // refuses.
  int ink_set;
  int channels;
};

void PrintTo(const InkSetCase& c, std::ostream* os) { *os << c.name; }

// Entry n of a table with all entries different: byte c = (n * 7 + c * 31) mod 256.
uint8_t distinct(int i, int j, int k, int c) {
  // The third index runs fastest, so entry 4097 is i = 1, j = 0, k = 1.
  const int n = (i * 64 + j) * 64 + k;
  // The step of 31 makes the bytes within an entry differ, so swapped channels show. The n >> 8
  // term separates entries 256 apart: entry 0 starts with byte 0, entry 256 with byte 1.
  return static_cast<uint8_t>((n * 7 + c * 31 + (n >> 8)) & 0xFF);
}

class RefineUnpack : public ::testing::TestWithParam<InkSetCase> {};

// Four inks take one word per entry, the other sets two. For entry 1 the bytes are 7, 38, 69, 100,
// 131, 162, 193, 224, so the first word is 0x07264564.
TEST_P(RefineUnpack, EntriesBecomeWordsInChannelOrder) {
  const InkSetCase& c = GetParam();
  InkTable table(c.channels, distinct);
  RefineEngine engine(RefineOptions(c.ink_set, 1), &table.lut, nullptr, kvtest::RankMatrix2x2());
  ASSERT_TRUE(engine.ready());
  const uint32_t* words = engine.work()->context->luts[0];
  for (int n : {0, 1, 4097, 262143}) {
    const uint8_t* b = &table.data[static_cast<size_t>(n) * c.channels];
    const uint32_t w0 = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
    // Only the first four bytes are used for four inks; an 8-byte table has its other four
    // ignored, and the words stay packed one per entry.
    if (c.ink_set == 1) {
      EXPECT_EQ(words[n], w0) << "entry " << n;
      continue;
    }
    EXPECT_EQ(words[2 * n], w0) << "entry " << n;
    // Bytes 4 and 5 change places here: byte 5 goes to the top. Entry 1 gives 0xA2830000 for six
    // inks, whose low half stays zero even when the table has 8 bytes per entry.
    uint32_t w1 = uint32_t{b[5]} << 24 | uint32_t{b[4]} << 16;
    // Seven inks add byte 6 and, where the table has it, byte 7. Entry 1 gives 0xA283C1E0 from 8
    // bytes and 0xA283C100 from 7.
    if (c.ink_set == 4) w1 |= uint32_t{b[6]} << 8 | (c.channels == 8 ? b[7] : 0);
    EXPECT_EQ(words[2 * n + 1], w1) << "entry " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefineUnpack,
    ::testing::Values(InkSetCase{"four_inks_4_bytes", 1, 4}, InkSetCase{"four_inks_8_bytes", 1, 8},
                      InkSetCase{"six_inks_6_bytes", 3, 6}, InkSetCase{"six_inks_8_bytes", 3, 8},
                      InkSetCase{"seven_inks", 4, 8}, InkSetCase{"seven_inks_7_bytes", 4, 7}),
    kvtest::CaseName());

class RefineChannelsRefused : public ::testing::TestWithParam<InkSetCase> {};

// The only id asked for is 700, which shows that open accepted the options and the first
// set-resource call refused the table. That holds for ink set 7 as well, whereas ink set 5 is
// already refused by open.
TEST_P(RefineChannelsRefused, AtStageZero) {
  InkTable table = InkTable::Constant(std::vector<uint8_t>(GetParam().channels, 1));
  RefineEngine engine(RefineOptions(GetParam().ink_set, 1), &table.lut, nullptr,
                      kvtest::RankMatrix2x2());
  EXPECT_EQ(engine.result(), 768);
  EXPECT_EQ(engine.ids(), std::vector<int32_t>{700});
}

INSTANTIATE_TEST_SUITE_P(Cases, RefineChannelsRefused,
                         ::testing::Values(InkSetCase{"four_inks_3_channels", 1, 3},
                                           InkSetCase{"four_inks_9_channels", 1, 9},
                                           InkSetCase{"six_inks_5_channels", 3, 5},
                                           InkSetCase{"seven_inks_6_channels", 4, 6},
                                           InkSetCase{"seven_inks_9_channels", 4, 9},
                                           InkSetCase{"unknown_ink_set_7", 7, 8}),
                         kvtest::CaseName());

TEST(RefineSetup, TablesOfDifferentWidthAreRefused) {
  InkTable a = InkTable::Constant({1, 2, 3, 4});
  // Four and eight channels are both accepted for four inks when used alone; it is the difference
  // between the two tables that is refused.
  InkTable b = InkTable::Constant({1, 2, 3, 4, 5, 6, 7, 8});
  RefineEngine engine(RefineOptions(1, 1), &a.lut, &b.lut, kvtest::RankMatrix2x2());
  EXPECT_EQ(engine.result(), 768);
}

// The weight is 255 on a grid node and falls towards the next one: 255 * (next - v) / (next -
// node), rounded down. For v = 21 between nodes 20 and 24 this is 255 * 3 / 4 = 191. The last
// value, 255, is a node itself and has index 63 with full weight.
TEST(RefineSetup, GridWeightsOfThe64PointGrid) {
  InkTable table = InkTable::Constant({1, 2, 3, 4});
  RefineEngine engine(RefineOptions(1, 1), &table.lut, nullptr, kvtest::RankMatrix2x2());
  ASSERT_TRUE(engine.ready());
  const HalftoneContext* ctx = engine.work()->context;
  const struct {
    int v, index, weight;
  } expected[] = {{0, 0, 255},  {1, 0, 204},    {2, 0, 153},    {3, 0, 102},    {4, 0, 51},
                  {5, 1, 255},  {6, 1, 204},    {21, 4, 191},   {22, 4, 127},   {23, 4, 63},
                  {24, 5, 255}, {250, 60, 127}, {252, 61, 127}, {254, 62, 127}, {255, 63, 255}};
  for (const auto& e : expected) {
    EXPECT_EQ(ctx->grid_index[e.v], e.index) << "v " << e.v;
    EXPECT_EQ(ctx->grid_weight[e.v], e.weight) << "v " << e.v;
    // The same pairs are stored a second time as records, and both forms must agree.
    EXPECT_EQ(ctx->grid[e.v].index, e.index) << "v " << e.v;
    EXPECT_EQ(ctx->grid[e.v].weight, e.weight) << "v " << e.v;
  }
}

struct CurveIdCase {
  const char* name;
  int dot_curve_id;
  std::vector<uint8_t> extra;  // empty: no extra block
  int32_t id;
};

void PrintTo(const CurveIdCase& c, std::ostream* os) { *os << c.name; }

class RefineCurveId : public ::testing::TestWithParam<CurveIdCase> {};

TEST_P(RefineCurveId, ComesFromTheTableOrItsExtraBlock) {
  const CurveIdCase& c = GetParam();
  ColorLut3D lut = {};
  lut.dot_curve_id = c.dot_curve_id;
  std::vector<uint8_t> extra = c.extra;
  // Padding with zeros to 32 bytes gives each block the same room, whatever length its first word
  // claims.
  extra.resize(32, 0);
  // The test looks at the case's own vector because the padded copy is never empty.
  lut.extra_block = c.extra.empty() ? nullptr : extra.data();
  EXPECT_EQ(find_dot_curve_id(lut), c.id);
}

// An extra block: length word, form, and a 16-bit id at the given byte.
std::vector<uint8_t> block(uint32_t length, int form, int at, int id) {
  std::vector<uint8_t> b(24, 0);
  // Only the low byte of the length is stored, so lengths must stay below 256.
  b[0] = length & 0xFF;
  b[4] = static_cast<uint8_t>(form);
  // The id is stored low byte first: 710 is 0x02C6 and becomes C6 02. An id of -5 becomes FB FF,
  // which is negative when read as a signed 16-bit number and is reported as -1.
  b[at] = static_cast<uint8_t>(id & 0xFF);
  b[at + 1] = static_cast<uint8_t>((id >> 8) & 0xFF);
  return b;
}

// An own id above 0 wins over the block. The form then tells where the id lies: byte 6, 16 or 20
// for forms 1, 2 and 3. Form 3 needs bytes 20 and 21, so length 22 is just enough and 21 yields
// -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefineCurveId,
    ::testing::Values(CurveIdCase{"own_id", 7, block(22, 1, 6, 9), 7},
                      CurveIdCase{"no_id_no_block", -1, {}, -1},
                      CurveIdCase{"id_0_takes_the_block", 0, block(22, 1, 6, 9), 9},
                      CurveIdCase{"form_1", -1, block(22, 1, 6, 710), 710},
                      CurveIdCase{"form_2", -1, block(22, 2, 16, 711), 711},
                      CurveIdCase{"form_3", -1, block(22, 3, 20, 712), 712},
                      CurveIdCase{"form_3_length_21", -1, block(21, 3, 20, 712), -1},
                      CurveIdCase{"length_3", -1, block(3, 1, 6, 710), -1},
                      CurveIdCase{"form_4", -1, block(22, 4, 6, 710), -1},
                      CurveIdCase{"negative_id", -1, block(22, 1, 6, -5), -1}),
    kvtest::CaseName());

TEST(RefineSetup, ThreeInksSetUpButDrawNoLines) {
  InkTable table = InkTable::Constant({1, 2, 3});
  RefineEngine engine(RefineOptions(2, 1), &table.lut, nullptr, kvtest::RankMatrix2x2());
  ASSERT_TRUE(engine.ready());
  const std::vector<uint8_t> px = kvtest::RgbRow(8, 0, 0, 0);
  // The output starts with a non-zero pattern so that even written zeros would be noticed.
  uint8_t out[8] = {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A};
  const uint8_t* in[4] = {px.data(), px.data(), nullptr, nullptr};
  uint8_t* dst[2] = {out, out};
  // No kernel screens three inks: the call succeeds, writes nothing and draws
  // nothing from the generator.
  const uint32_t next = kvtest::PeekNext(engine.work());
  EXPECT_EQ(engine.Process(in, dst, 1, 0, 8, 0, 1), 0);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>(8, 0x5A));
  EXPECT_EQ(kvtest::PeekNext(engine.work()), next);
}

// After open alone no resource has been handed over yet, and process answers 512 instead of
// drawing.
TEST(RefineSetup, ProcessBeforeTheSetUpIsRefused) {
  InkTable table = InkTable::Constant({1, 2, 3, 4});
  OpenedEngine e(&table.lut);
  ASSERT_EQ(e.result, 0);
  const uint8_t px[48] = {};
  uint8_t out[8] = {};
  const uint8_t* in[4] = {px, px, nullptr, nullptr};
  uint8_t* dst[2] = {out, out};
  EXPECT_EQ(Refine_HalftoneProcess(e.handle, in, dst, 1, 0, 8, 0, 1, 0, 0, nullptr), 512);
  EXPECT_EQ(Refine_HalftoneClose(e.handle), 0);
}

TEST(RefineConstants, HoldTheirValues) {
  EXPECT_EQ(LUT_BIT_NUM, 64);
  EXPECT_EQ(IX_SHIFT_LUT_1bit, 1);
  EXPECT_EQ(IX_SHIFT_1bit, 1);
  EXPECT_EQ(ZERO_FLAG_BIT, 16);
  EXPECT_EQ(THRESH_ADD_COLOR_BASE, 12);
  EXPECT_EQ(THRESH_ADD_COLOR_RAND, 63);
}

TEST(MemBlock, FailedAllocationKeepsNoHandle) {
  MemBlock table[3] = {};
  ASSERT_EQ(memblock_alloc(&table[0], 16), 0);
  platform_fail_handle_alloc_at(1);
  EXPECT_EQ(memblock_alloc(&table[1], 16), 257);
  platform_fail_handle_alloc_at(0);
  EXPECT_EQ(table[1].handle, nullptr);
  // A sub-block only points into memory that another block owns.
  EXPECT_EQ(memblock_sub(&table[2], table[0].pointer, nullptr, 4), 0);
  // Just the first block's 16 bytes count; neither the failed block nor the 4-byte sub-block adds
  // to the total.
  EXPECT_EQ(memblock_total_size(table, 3), 16u);
  EXPECT_EQ(memblock_unlock_all(table, 3), 0);
  EXPECT_EQ(table[0].pointer, nullptr);
  EXPECT_EQ(memblock_lock_all(table, 3), 0);
  EXPECT_NE(table[0].pointer, nullptr);
  EXPECT_EQ(memblock_free_all(table, 3), 0);
  EXPECT_EQ(table[0].handle, nullptr);
  // The size outlives the free, so a null handle, not the size, marks a released block.
  EXPECT_EQ(table[0].size, 16u);
}

// Four blocks in use; the seam fails the n-th lock, unlock or free from now.
struct FourBlocks {
  FourBlocks() {
    // A constructor cannot use ASSERT, which returns from the function, so a failed allocation is
    // only recorded here.
    for (MemBlock& b : table) EXPECT_EQ(memblock_alloc(&b, 8), 0);
  }
  ~FourBlocks() {
    // A test may end with a failure still armed; it is switched off first so that the blocks can
    // be released. The lock failure is not reset here, so tests that arm it must do that
    // themselves.
    platform_fail_handle_unlock_at(0);
    platform_fail_handle_free_at(0);
    memblock_free_all(table, 4);
  }
  MemBlock table[4] = {};
};

TEST(MemBlock, FailedLockFreesTheHandle) {
  MemBlock block = {};
  platform_fail_handle_lock_at(1);
  // Allocating also locks the block. When the lock fails, the memory just obtained is given back
  // and the handle cleared, so the caller has nothing to free.
  EXPECT_EQ(memblock_alloc(&block, 16), 258);
  platform_fail_handle_lock_at(0);
  EXPECT_EQ(block.handle, nullptr);
}

TEST(MemBlock, FailedUnlockStopsAtTheBlock) {
  FourBlocks f;
  // Block 0 is unlocked, block 1 fails, and blocks 2 and 3 are not reached.
  platform_fail_handle_unlock_at(2);
  EXPECT_EQ(memblock_unlock_all(f.table, 4), 259);
  EXPECT_EQ(f.table[0].pointer, nullptr);
  EXPECT_NE(f.table[1].pointer, nullptr) << "the failing block stays locked";
  EXPECT_NE(f.table[3].pointer, nullptr) << "later blocks stay locked";
}

TEST(MemBlock, FailedLockStopsAtTheBlock) {
  FourBlocks f;
  // Allocation leaves the blocks locked, so they are unlocked first to give the lock pass work to
  // do.
  ASSERT_EQ(memblock_unlock_all(f.table, 4), 0);
  platform_fail_handle_lock_at(3);
  // Blocks 0 and 1 are locked before the third lock fails; the pass stops there and does not undo
  // them.
  EXPECT_EQ(memblock_lock_all(f.table, 4), 258);
  platform_fail_handle_lock_at(0);
  EXPECT_NE(f.table[1].pointer, nullptr);
  EXPECT_EQ(f.table[2].pointer, nullptr);
  EXPECT_EQ(f.table[3].pointer, nullptr);
}

// The blocks are all unlocked before the first is freed, so an unlock failure returns with the
// handles intact and the call can be repeated.
TEST(MemBlock, FailedUnlockFreesNothing) {
  FourBlocks f;
  platform_fail_handle_unlock_at(1);
  EXPECT_EQ(memblock_free_all(f.table, 4), 259);
  for (const MemBlock& b : f.table) EXPECT_NE(b.handle, nullptr);
}

// Unlike an unlock failure, a failed free does not stop the pass. The failing block loses its
// handle too, so it cannot be freed a second time; the code 260 is the only trace.
TEST(MemBlock, OneFailingFreeStillFreesTheRest) {
  FourBlocks f;
  platform_fail_handle_free_at(2);
  EXPECT_EQ(memblock_free_all(f.table, 4), 260);
  for (const MemBlock& b : f.table) EXPECT_EQ(b.handle, nullptr);
}

// Close: the blocks first (their code returned, the work record kept), then
// the work record's own handle.
TEST(RefineClose, ReportsFailedUnlockAndFree) {
  InkTable table = InkTable::Constant({1, 2, 3, 4});
  const struct {
    const char* name;
    void (*seam)(int);
    // The engine holds three allocated blocks: context, ink tables and matrix. Calls 1 to 3
    // therefore concern blocks, and call 4 is the one for the work record.
    int n;
    int32_t code;
    bool reclose;  // the work record was kept and a second close releases it
  } cases[] = {
      {"a block's unlock", platform_fail_handle_unlock_at, 1, 259, true},
      {"a block's free", platform_fail_handle_free_at, 2, 260, true},
      {"the record's unlock", platform_fail_handle_unlock_at, 4, 259, true},
      {"the record's free", platform_fail_handle_free_at, 4, 260, false},
  };
  for (const auto& c : cases) {
    void* handle = nullptr;
    {
      RefineEngine engine(RefineOptions(1, 1), &table.lut, nullptr, kvtest::RankMatrix2x2());
      ASSERT_TRUE(engine.ready()) << c.name;
      // The raw handle is taken out of the fixture so that the test alone decides when it is
      // closed.
      handle = engine.release();
    }
    // Armed only after the set-up, so that the count starts with the calls that close makes.
    c.seam(c.n);
    EXPECT_EQ(Refine_HalftoneClose(handle), c.code) << c.name;
    c.seam(0);
    // After a failed free of the record itself the handle must not be used again, so that case
    // skips the second close.
    if (c.reclose) {
      EXPECT_EQ(Refine_HalftoneClose(handle), 0) << c.name;
    }
  }
}

TEST(RefineLock, UnlockAndLockReportTheSeam) {
  InkTable table = InkTable::Constant({1, 2, 3, 4});
  RefineEngine engine(RefineOptions(1, 1), &table.lut, nullptr, kvtest::RankMatrix2x2());
  ASSERT_TRUE(engine.ready());
  platform_fail_handle_unlock_at(1);
  EXPECT_EQ(Refine_HalftoneUnlock(engine.handle()), 259);
  // The failure hits one call only, so the repeated unlock succeeds without switching it off.
  EXPECT_EQ(Refine_HalftoneUnlock(engine.handle()), 0);
  platform_fail_handle_lock_at(2);
  EXPECT_EQ(Refine_HalftoneLock(engine.handle()), 258);
  platform_fail_handle_lock_at(0);
  // The first attempt had already locked block 0 before failing at the second lock. Locking again
  // from that partly locked state must still succeed and renew the matrix pointer.
  EXPECT_EQ(Refine_HalftoneLock(engine.handle()), 0);
  EXPECT_EQ(engine.work()->blocks[2].pointer, engine.work()->context->matrix);
}

}  // namespace
