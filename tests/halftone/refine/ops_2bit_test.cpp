// The two-bit cell operations on small hand-made cells, and the two-bit
// kernels against those operations composed cell by cell on random lines:
// every output byte and the generator's position must agree.
#include "halftone/refine/ops_2bit.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "halftone/refine/kernel_dispatch.h"
#include "halftone/refine/refine_tables.h"
#include "tests/support/ops_composition.h"
#include "tests/support/refine_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kvtest::InkTable;
using kvtest::RefineEngine;
using kvtest::RefineOptions;

// A block from four (R, G, B) samples in the order A0, A1, B0, B1, with
// attributes 1, 2, 1, 2.
SampleBlock block_of(std::vector<std::array<int32_t, 3>> s) {
  SampleBlock b = {};
  for (int n = 0; n < 4; ++n) {
    b.r[n] = s[n][0];
    b.g[n] = s[n][1];
    b.b[n] = s[n][2];
    b.attr[n] = 1 + n % 2;
  }
  return b;
}

TEST(Ops2bit, BlockRulesJudgeAndAverageTheSamples) {
  const struct {
    const char* name;
    SampleBlock block;
    int32_t quad_varies, diag_varies;
    std::vector<int32_t> quad_mean, diag_mean;
  } cases[] = {
      {"equal samples",
       block_of({{{10, 20, 30}}, {{10, 20, 30}}, {{10, 20, 30}}, {{10, 20, 30}}}),
       0,
       0,
       {10, 20, 30},
       {10, 20, 30}},
      // A1 - A0 = 24 in G: the quad rule fails, the diagonal one ignores A1.
      {"A1 beyond the spread",
       block_of({{{100, 100, 100}}, {{100, 124, 100}}, {{100, 100, 100}}, {{100, 100, 100}}}),
       1,
       0,
       {100, 106, 100},
       {100, 100, 100}},
      // A1 - B0 = 23 and B1 - A0 = -23: still uniform; means (360 >> 2, 177 >> 1).
      {"spread of 23",
       block_of({{{100, 0, 0}}, {{103, 0, 0}}, {{80, 0, 0}}, {{77, 0, 0}}}),
       0,
       0,
       {90, 0, 0},
       {88, 0, 0}},
      {"A0 and B1 24 apart in B",
       block_of({{{0, 0, 200}}, {{0, 0, 200}}, {{0, 0, 200}}, {{0, 0, 224}}}),
       1,
       1,
       {0, 0, 206},
       {0, 0, 212}},
      // B0 differs freely under the diagonal rule.
      {"B0 far off",
       block_of({{{50, 50, 50}}, {{50, 50, 50}}, {{255, 0, 255}}, {{60, 40, 60}}}),
       1,
       0,
       {103, 35, 103},
       {55, 45, 55}},
  };
  for (const auto& c : cases) {
    int32_t quad[3], diag[3];
    block_mean_quad(c.block, quad);
    block_mean_diag(c.block, diag);
    EXPECT_EQ(std::vector<int32_t>(quad, quad + 3), c.quad_mean) << c.name;
    EXPECT_EQ(std::vector<int32_t>(diag, diag + 3), c.diag_mean) << c.name;
    EXPECT_EQ(block_varies_quad(c.block) != 0, c.quad_varies != 0) << c.name;
    EXPECT_EQ(block_varies_diag(c.block) != 0, c.diag_varies != 0) << c.name;
  }
}

TEST(Ops2bit, BlockFillSumAndSmoothingBreak) {
  // Row A: (1, 2, 3) (4, 5, 6); row B: (7, 8, 9) (10, 11, 12); attributes 1 2 / 3 4.
  const uint8_t a[6] = {1, 2, 3, 4, 5, 6}, b[6] = {7, 8, 9, 10, 11, 12};
  const uint8_t aa[2] = {1, 2}, ab[2] = {3, 4};
  const LinePointers lines = {{a, b}, {aa, ab}};
  SampleBlock two, one, untouched;
  for (SampleBlock* s : {&two, &one, &untouched})
    *s = block_of({{{-1, -1, -1}}, {{-1, -1, -1}}, {{-1, -1, -1}}, {{-1, -1, -1}}});
  fill_block(two, lines, 0);
  fill_block(one, lines, 3);
  fill_block(untouched, lines, -1);
  EXPECT_EQ(std::vector<int32_t>(two.r, two.r + 4), (std::vector<int32_t>{1, 4, 7, 10}));
  EXPECT_EQ(std::vector<int32_t>(two.b, two.b + 4), (std::vector<int32_t>{3, 6, 9, 12}));
  EXPECT_EQ(std::vector<int32_t>(two.attr, two.attr + 4), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(std::vector<int32_t>(one.g, one.g + 4), (std::vector<int32_t>{2, 2, 8, 8}));
  EXPECT_EQ(std::vector<int32_t>(one.attr, one.attr + 4), (std::vector<int32_t>{1, 1, 3, 3}));
  EXPECT_EQ(untouched.r[0], -1);
  EXPECT_EQ(block_sum(two), 78);  // 1 + ... + 12
  EXPECT_EQ(block_sum(one), 2 * (6 + 24));
  const SampleBlock white =
      block_of({{{255, 255, 255}}, {{255, 255, 255}}, {{255, 255, 255}}, {{255, 255, 255}}});
  EXPECT_EQ(block_sum(white), 3060);

  const SampleBlock at = block_of({{{100, 100, 100}}, {{0, 0, 0}}, {{0, 0, 0}}, {{0, 0, 0}}});
  const struct {
    const char* name;
    int32_t previous[3];
    bool breaks;
  } cases[] = {{"within the limits", {108, 92, 80}, false},
               {"R off by 9", {109, 100, 100}, true},
               {"G off by 9", {100, 91, 100}, true},
               {"B off by 20", {100, 100, 120}, false},
               {"B off by 21", {100, 100, 79}, true}};
  for (const auto& c : cases) EXPECT_EQ(smoothing_breaks(at, c.previous), c.breaks) << c.name;
}

// A 64 x 64 x 64 unpacked table of two words per entry, zero but for one entry.
std::vector<uint32_t> one_entry_table(int i, int j, int k, uint32_t w0, uint32_t w1) {
  std::vector<uint32_t> words(2 * kInkLutEntries, 0);
  const size_t at = 2 * ((static_cast<size_t>(i) * 64 + j) * 64 + k);
  words[at] = w0;
  words[at + 1] = w1;
  return words;
}

TEST(Ops2bit, LookupAndUnpackTakeThePlanesChannels) {
  // Value v sits at grid index v / 4 with weight 100.
  GridWeight grid[256];
  for (int v = 0; v < 256; ++v) grid[v] = {v / 4, 100};
  // Channel bytes 10..17: word 0 holds channels 0..3, word 1 channels 5, 4, 6, 7.
  const uint32_t w0 = 10u << 24 | 11u << 16 | 12u << 8 | 13u;
  const uint32_t w1 = 15u << 24 | 14u << 16 | 16u << 8 | 17u;
  const std::vector<uint32_t> rounded = one_entry_table(11, 21, 31, w0, w1);
  const std::vector<uint32_t> empty(2 * kInkLutEntries, 0);
  std::vector<uint32_t> four(kInkLutEntries, 0);
  four[(11 * 64 + 21) * 64 + 31] = w0;
  // Samples A0 and B0 at the entry's grid point (rounded up), attribute 1;
  // A1 (attribute 2) takes the empty table, B1 (attribute 2) too.
  SampleBlock block = block_of({{{40, 80, 120}}, {{40, 80, 120}}, {{40, 80, 120}}, {{0, 0, 0}}});
  block.attr[2] = 1;
  const struct {
    const char* name;
    LookupSamples lookup;
    UnpackEntry unpack;
    int inks;
    KernelTables tables;
    std::vector<int32_t> bytes;  // channel bytes in plane order
  } cases[] = {
      {"4 inks",
       lookup_samples_4ink,
       unpack_entry_x4_4ink,
       4,
       {four.data(), empty.data()},
       {10, 11, 12, 13}},
      {"6 inks",
       lookup_samples_6ink,
       unpack_entry_x4_6ink,
       6,
       {rounded.data(), empty.data()},
       {10, 12, 14, 15, 11, 13}},
      {"7 inks",
       lookup_samples_7ink,
       unpack_entry_x4_7ink,
       7,
       {rounded.data(), empty.data()},
       {10, 12, 14, 15, 11, 13, 16}},
  };
  for (const auto& c : cases) {
    std::vector<int32_t> values(kSampleValues, -1);
    c.lookup(&block, grid, c.tables, values.data(), 100);
    std::vector<int32_t> want(kSampleValues, -1);
    for (int k = 0; k < c.inks; ++k) {
      want[4 * k + 0] = 2 * c.bytes[k];  // A0
      want[4 * k + 1] = 0;               // A1: other table
      want[4 * k + 2] = 2 * c.bytes[k];  // B0
      want[4 * k + 3] = 0;               // B1: other table, other node
    }
    EXPECT_EQ(values, want) << c.name;
    // Threshold 98 stays below the weight: the lower node, which is empty.
    c.lookup(&block, grid, c.tables, values.data(), 98);
    EXPECT_EQ(values[0], 0) << c.name;

    const uint32_t entry[2] = {w0, w1};
    std::vector<int32_t> unpacked(7, -1), expected(7, -1);
    c.unpack(entry, unpacked.data());
    for (int k = 0; k < c.inks; ++k) expected[k] = 4 * c.bytes[k];
    EXPECT_EQ(unpacked, expected) << c.name;
  }
}

TEST(Ops2bit, SmoothAllPlanesButPlaneTwo) {
  const int32_t previous[7] = {400, 0, 1020, 101, 1020, 8, 3};
  // (v + p + 1) >> 1: 1221 >> 1, 201 >> 1, -, 102 >> 1, 1021 >> 1, 9 >> 1, 1004 >> 1.
  const std::vector<int32_t> smoothed = {610, 100, 500, 51, 510, 4, 502};
  const struct {
    const char* name;
    SmoothInks smooth;
    int inks;
  } cases[] = {{"4 inks", smooth_inks_4ink, 4},
               {"6 inks", smooth_inks_6ink, 6},
               {"7 inks", smooth_inks_7ink, 7}};
  for (const auto& c : cases) {
    std::vector<int32_t> v = {820, 200, 500, 0, 0, 0, 1000};
    const std::vector<int32_t> before = v;
    c.smooth(v.data(), previous, 1);
    for (int k = 0; k < 7; ++k)
      EXPECT_EQ(v[k], k < c.inks ? smoothed[k] : before[k]) << c.name << " plane " << k;
  }
}

TEST(Ops2bit, ScreeningGivesTheCodeOfEachMatrixEntry) {
  // DotThresholds[i] = {t0, t1, t2} = {30 i, 20 i, 10 i}: entry m gives 3 below
  // 10 i, 2 below 20 i, 1 below 30 i.
  std::vector<DotThresholds> table(kInkValues);
  for (int i = 0; i < kInkValues; ++i) table[i] = {30 * i, 20 * i, 10 * i};
  table[0] = {1000, 1000, 1000};
  // Plane k's cell at offset 4 k: M0 (A, first), M1 (B, first), M2 (A, second), M3 (B, second).
  const int16_t matrix[28] = {5,  15, 25, 35, 0, 0, 0, 0,  9,  10, 19, 29, 99, 99,
                              99, 99, 1,  2,  3, 4, 0, 30, 60, 90, 5,  5,  5,  5};
  const int32_t offsets[7] = {0, 4, 8, 12, 16, 20, 24};
  const int32_t shifts[2] = {2, 0};

  // Samples: every plane's four samples have index 1 (thresholds 30, 20, 10)
  // but plane 1's, which have index 0 ({1000, ...}: code 3 on entry 0).
  std::vector<int32_t> values(kSampleValues, 1);
  for (int n = 0; n < 4; ++n) values[4 + n] = 0;
  // Expected (row A, row B) per plane: A = code(M0) << 2 | code(M2),
  // B = code(M1) << 2 | code(M3); index 1 gives 3 below 10, 2 below 20, 1 below 30.
  // Plane 5: 0 -> 3, 60 -> 0; 30 -> 0 (30 is not below 30), 90 -> 0.
  const uint32_t sample_fixed[14] = {13, 8, 15, 15, 14, 9, 0, 0, 15, 15, 12, 0, 15, 15};

  // Uniform: values are four times the ink scale, index v >> 1; plane 1 has
  // index 0 and gets nothing; plane 3 index 5 (thresholds 150, 100, 50).
  const int32_t uniform[7] = {2, 0, 3, 10, 2, 8, 2};  // indices 1, 0, 1, 5, 1, 4, 1
  // Plane 3, index 5 (150, 100, 50): 99 -> 2. Plane 5, index 4 (120, 80, 40):
  // 0 -> 3, 60 -> 2; 30 -> 3, 90 -> 1.
  const uint32_t uniform_codes[14] = {13, 8, 0, 0, 14, 9, 10, 10, 15, 15, 14, 13, 15, 15};
  const struct {
    const char* name;
    FetchSampleThresholds fetch;
    ScreenSampleCell screen_samples;
    ScreenUniformCell screen_uniform;
    int inks;
  } cases[] = {
      {"4 inks", fetch_sample_thresholds_4ink, screen_sample_cell_4ink, screen_uniform_cell_4ink,
       4},
      {"6 inks", fetch_sample_thresholds_6ink, screen_sample_cell_6ink, screen_uniform_cell_6ink,
       6},
      {"7 inks", fetch_sample_thresholds_7ink, screen_sample_cell_7ink, screen_uniform_cell_7ink,
       7},
  };
  for (const auto& c : cases) {
    std::vector<DotThresholds> t(kSampleValues, DotThresholds{-1, -1, -1});
    c.fetch(values.data(), t.data(), table.data());
    for (int i = 0; i < kSampleValues; ++i) {
      const int32_t want = i < 4 * c.inks ? (values[i] == 0 ? 1000 : 30) : -1;
      EXPECT_EQ(t[i].t0, want) << c.name << " sample " << i;
    }
    // Bits already in the accumulators stay; codes go in at the given shifts.
    std::vector<uint32_t> acc(14, 0x100), want(14, 0x100);
    c.screen_samples(t.data(), offsets, matrix, acc.data(), shifts);
    for (int s = 0; s < 2 * c.inks; ++s) want[s] |= sample_fixed[s];
    EXPECT_EQ(acc, want) << c.name << ", samples";

    std::vector<uint32_t> uacc(14, 0x100), uwant(14, 0x100);
    const int32_t high[2] = {30, 28};  // the top positions of a four-byte group
    c.screen_uniform(uniform, table.data(), offsets, matrix, uacc.data(), high);
    for (int s = 0; s < 2 * c.inks; ++s)
      uwant[s] |= (uniform_codes[s] >> 2) << 30 | (uniform_codes[s] & 3) << 28;
    EXPECT_EQ(uacc, uwant) << c.name << ", uniform";
  }
}

TEST(Ops2bit, LeadByteKeepsTheDestinationsPositionsBeforeThePhase) {
  const struct {
    const char* name;
    int32_t phase, rows, inks;
    uint32_t keep;
  } cases[] = {{"phase 0", 0, 2, 4, 0x00},
               {"phase 1", 1, 2, 4, 0xC0},
               {"phase 2", 2, 1, 6, 0xF0},
               {"phase 3", 3, 2, 7, 0xFC},
               {"three inks", 3, 2, 3, 0x00}};
  for (const auto& c : cases) {
    uint8_t dest[14];
    uint8_t* addresses[14];
    for (int s = 0; s < 14; ++s) {
      dest[s] = static_cast<uint8_t>(0xA5 ^ s);
      addresses[s] = &dest[s];
    }
    std::vector<uint32_t> lead(14, 0x1FF), want(14, 0x1FF);
    merge_lead_byte_2bit(lead.data(), addresses, c.phase, dot_shift_table, c.rows, c.inks);
    const int inks = c.inks == 3 ? 0 : c.inks;
    for (int k = 0; k < inks; ++k)
      for (int i = 0; i < c.rows; ++i)
        want[2 * k + i] = (0x1FF & ~c.keep) | (dest[2 * k + i] & c.keep);
    EXPECT_EQ(lead, want) << c.name;
  }
}

TEST(Ops2bit, RecordByInkCountAndRatio) {
  const struct {
    int32_t inks, ratio;
    BlockMean mean;
    BlockVaries varies;
    ScreenSampleCell screen_samples;
    ScreenUniformCell screen_uniform;
    LookupSamples lookup;
    UnpackEntry unpack;
    SmoothInks smooth;
    FetchSampleThresholds fetch;
    ScatterCell1bit scatter;
  } cases[] = {
      {4, 0, block_mean_quad, block_varies_quad, screen_sample_cell_4ink, screen_uniform_cell_4ink,
       lookup_samples_4ink, unpack_entry_x4_4ink, smooth_inks_4ink, fetch_sample_thresholds_4ink,
       scatter_4ink},
      {6, 2, block_mean_diag, block_varies_diag, screen_sample_cell_6ink, screen_uniform_cell_6ink,
       lookup_samples_6ink, unpack_entry_x4_6ink, smooth_inks_6ink, fetch_sample_thresholds_6ink,
       scatter_6ink},
      {7, 3, block_mean_diag, block_varies_diag, screen_sample_cell_7ink, screen_uniform_cell_7ink,
       lookup_samples_7ink, unpack_entry_x4_7ink, smooth_inks_7ink, fetch_sample_thresholds_7ink,
       scatter_7ink},
      {7, 1, nullptr, nullptr, screen_sample_cell_7ink, screen_uniform_cell_7ink,
       lookup_samples_7ink, unpack_entry_x4_7ink, smooth_inks_7ink, fetch_sample_thresholds_7ink,
       scatter_7ink},
      {3, 0, block_mean_quad, block_varies_quad, nullptr, nullptr, nullptr, nullptr, nullptr,
       nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const HalftoneOps2bit ops = select_ops_2bit(c.inks, c.ratio);
    SCOPED_TRACE(std::to_string(c.inks) + " inks, ratio " + std::to_string(c.ratio));
    EXPECT_EQ(ops.block_mean, c.mean);
    EXPECT_EQ(ops.block_varies, c.varies);
    EXPECT_EQ(ops.screen_sample_cell, c.screen_samples);
    EXPECT_EQ(ops.screen_uniform_cell, c.screen_uniform);
    EXPECT_EQ(ops.lookup_samples, c.lookup);
    EXPECT_EQ(ops.unpack_entry_x4, c.unpack);
    EXPECT_EQ(ops.smooth_inks, c.smooth);
    EXPECT_EQ(ops.fetch_sample_thresholds, c.fetch);
    EXPECT_EQ(ops.scatter, c.scatter);
  }
}

// One line call screened cell by cell with the record's operations, in the
// order the kernels take: the set-up draws, the leading cell and the lead
// bytes, then per cell the block, the random threshold, the white test, the
// uniform test, the uniform or the sample screening into the accumulators,
// and every finished group of four bytes scattered.
void composed_2bit(HalftoneContext* ctx, const KernelTables& tables,
                   const kvtest::OpsLineCall& call) {
  const int inks = ctx->ink_count;
  HalftoneOps2bit ops = select_ops_2bit(inks, ctx->ratio);
  if (ctx->ratio == 1) {  // the quad rule, which the record leaves out for this ratio
    ops.block_mean = block_mean_quad;
    ops.block_varies = block_varies_quad;
  }
  MtState* mt = &ctx->mt;
  RAND(mt);
  int32_t offsets[7];
  matrix_start_offsets(ctx->geometry, call.start, call.line_no, offsets);
  uint8_t* addresses[kPlaneSlots];
  plane_offsets(call.rows_out, call.plane_stride, call.rows, inks, addresses);
  const int32_t mask = ctx->geometry.width * ctx->geometry.height - 1;
  LinePointers lines = init_line_pointers(call.rows_in, call.rows);
  const int32_t* pattern = step_pattern[call.step_mode];
  int index = 0;
  const uint32_t lead_r = RAND(mt) & 0xFEu;
  const DotThresholds* dt = ctx->dot_thresholds;
  const int words = inks == 4 ? 1 : 2;

  int32_t shift = 6, x = call.start;
  const int32_t end = call.start + call.count;
  uint32_t acc[kPlaneSlots] = {};
  int32_t values[kSampleValues];
  DotThresholds thresholds[kSampleValues];
  SampleBlock block;
  if (call.phase == 1 || call.phase == 3) {
    fill_block(block, lines, 1);
    advance_line_pointers(lines, 1);
    ops.lookup_samples(&block, ctx->grid, tables, values, lead_r);
    ops.fetch_sample_thresholds(values, thresholds, dt);
    advance_matrix_offsets(offsets, mask);
    const int32_t shifts[2] = {call.phase == 1 ? 6 : 2, call.phase == 1 ? 4 : 0};
    ops.screen_sample_cell(thresholds, offsets, ctx->matrix, acc, shifts);
    shift = call.phase == 1 ? 2 : 14;
    ++x;
  } else if (call.phase == 2) {
    shift = 2;
  }
  merge_lead_byte_2bit(acc, addresses, call.phase, dot_shift_table, call.rows, inks);

  uint32_t byte_index = 0;
  auto write = [&](int n) {
    for (int b = 0; b < n; ++b) {
      uint8_t bytes[kPlaneSlots];
      for (int s = 0; s < kPlaneSlots; ++s) bytes[s] = static_cast<uint8_t>(acc[s] >> (8 * b));
      ops.scatter(addresses, bytes, byte_index + b, call.rows);
    }
  };
  auto advance = [](int32_t s) { return (s & 7) == 0 ? s + 14 : s - 2; };
  bool need_word = true, restart = true, one_pixel = call.step_mode != 0;
  uint32_t r = 0, word = 0;
  int32_t previous_rgb[3] = {}, previous[7] = {};
  while (x < end) {
    if (x == end - 1) one_pixel = true;
    fill_block(block, lines, one_pixel ? 1 : 0);
    if (one_pixel) {
      if (pattern[index] != 0) advance_line_pointers(lines, 1);
      if (pattern[++index] < 0) index = 0;
    } else {
      advance_line_pointers(lines, 2);
    }
    advance_matrix_offsets(offsets, mask);
    int32_t shifts[2];
    shifts[0] = shift;
    shift = advance(shift);
    shifts[1] = shift;
    int32_t rounding_bit;
    if (need_word) {
      word = RAND(mt);
      r = word & 0xFEu;
      rounding_bit = word & 1;
    } else {
      r = 254 - r;
      rounding_bit = (word >> 2) & 1;
    }
    need_word = !need_word;

    if (block_sum(block) == 3060) {
      restart = true;
    } else if (ops.block_varies(block) == 0) {
      const bool smooth = !restart && !smoothing_breaks(block, previous_rgb);
      previous_rgb[0] = block.r[0];
      previous_rgb[1] = block.g[0];
      previous_rgb[2] = block.b[0];
      restart = false;
      int32_t mean[3];
      ops.block_mean(block, mean);
      const uint32_t* table = block.attr[0] == 1 ? tables.attr_one : tables.other;
      int32_t uniform[7];
      ops.unpack_entry_x4(lookup_entry(ctx->grid, table, words, mean[0], mean[1], mean[2], r),
                          uniform);
      if (smooth) ops.smooth_inks(uniform, previous, rounding_bit);
      for (int k = 0; k < inks; ++k) previous[k] = uniform[k];
      ops.screen_uniform_cell(uniform, dt, offsets, ctx->matrix, acc, shifts);
    } else {
      restart = true;
      ops.lookup_samples(&block, ctx->grid, tables, values, r);
      ops.fetch_sample_thresholds(values, thresholds, dt);
      ops.screen_sample_cell(thresholds, offsets, ctx->matrix, acc, shifts);
    }
    shift = advance(shift);
    if (shift > 31) {
      write(4);
      for (uint32_t& a : acc) a = 0;
      byte_index += 4;
      shift = 6;
    }
    x += 2;
  }
  const int n = ((call.phase + call.count) % 16 + 3) >> 2;
  if (n > 0 && shift != 6) write(n);
}

// Table bytes from a small hash; one in five 0.
uint8_t table_byte(int i, int j, int k, int c) {
  uint32_t h = static_cast<uint32_t>(((i * 64 + j) * 64 + k) * 8 + c) * 2654435761u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h % 5 == 0 ? 0 : static_cast<uint8_t>(h >> 8);
}

uint8_t other_byte(int i, int j, int k, int c) {
  return static_cast<uint8_t>(255 - table_byte(k, j, i, c));
}

// Runs of flat colour (some white), ramps within the smoothing limits, steps
// just beyond them, and noise; two rows mostly alike so that many cells are
// uniform.
void fill_lines(std::mt19937& rng, Bytes& a, Bytes& b) {
  int base[3] = {128, 128, 128};
  for (size_t p = 0; p < a.size() / 3;) {
    const int kind = static_cast<int>(rng() % 5);
    for (size_t n = 1 + rng() % 12; n > 0 && p < a.size() / 3; --n, ++p) {
      for (int c = 0; c < 3; ++c) {
        const int limit = c == 2 ? 20 : 8;
        if (kind == 1)
          base[c] = (base[c] + static_cast<int>(rng() % (2 * limit + 1)) - limit) & 255;
        if (kind == 2) base[c] = (base[c] + limit + 1) & 255;
        if (kind == 3) base[c] = static_cast<int>(rng() % 256);
        if (kind == 4) base[c] = 255;
        a[3 * p + c] = static_cast<uint8_t>(base[c]);
        const int spread = rng() % 4 == 0 ? 60 : 24;
        const int other = base[c] + static_cast<int>(rng() % spread) - spread / 2;
        b[3 * p + c] = static_cast<uint8_t>(kind == 4 ? 255 : std::min(255, std::max(0, other)));
      }
    }
  }
}

// A 16 x 16 Bayer matrix with a start shift per ink.
standin::Bytes shifted_matrix() {
  standin::MatrixSpec spec;
  spec.width = 16;
  spec.height = 16;
  spec.shifts4 = {{3, 5}, {9, 2}, {0, 11}, {14, 7}};
  spec.shifts6 = {{3, 5}, {9, 2}, {0, 11}, {14, 7}, {6, 13}, {1, 1}};
  spec.shifts7 = {{3, 5}, {9, 2}, {0, 11}, {14, 7}, {6, 13}, {1, 1}, {12, 4}};
  return standin::new_form_matrix(spec, standin::bayer_ranks(16));
}

// A sixteen-bit curve whose three amounts split the matrix's range among the
// three dot sizes.
standin::Bytes three_size_curve() {
  std::vector<standin::DotAmounts> entries;
  for (int i = 0; i < 256; ++i) entries.push_back({3 * i, 3 * i, 8 * i});
  standin::CurveSpec spec;
  spec.bits = 16;
  return standin::dot_size_curve(spec, entries);
}

TEST(Ops2bit, ComposedCellByCellTheyGiveTheKernelsDots) {
  kvtest::PlainKernelPath plain_path;
  constexpr int kWidth = 200;
  constexpr uint32_t kStride = 40;
  const struct {
    const char* name;
    int ink_set, channels;
    int x_dpi, y_dpi;  // the resolution ratio picks the block rule
    int x_step;
    bool two_tables;
  } cases[] = {
      {"4 inks, quad", 1, 4, 720, 720, 0, false},
      {"6 inks, quad", 3, 6, 720, 720, 0, true},
      {"7 inks, quad", 4, 8, 720, 720, 0, false},
      {"4 inks, diagonal", 1, 4, 1440, 720, 0, true},
      {"6 inks, diagonal at ratio 3", 3, 6, 2880, 720, 0, false},
      {"7 inks, diagonal", 4, 8, 1440, 720, 0, true},
      {"7 inks, ratio 1", 4, 8, 720, 1440, 0, true},
      {"4 inks, step 1", 1, 4, 720, 720, 1, true},
      {"6 inks, step 3", 3, 6, 1440, 720, 3, false},
      {"7 inks, step 7", 4, 8, 720, 720, 7, true},
  };
  uint32_t codes_seen[4] = {};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const InkTable lut0(c.channels, table_byte, 700, 800), lut1(c.channels, other_byte, 700, 800);
    const ConversionOptions options =
        RefineOptions(c.ink_set, 2, c.x_dpi, c.y_dpi, c.x_step, kWidth);
    const standin::Bytes matrix = shifted_matrix();
    const standin::Bytes curve = three_size_curve();
    RefineEngine kernel(options, &lut0.lut, c.two_tables ? &lut1.lut : nullptr, matrix, curve);
    RefineEngine composed(options, &lut0.lut, c.two_tables ? &lut1.lut : nullptr, matrix, curve);
    ASSERT_TRUE(kernel.ready() && composed.ready());
    HalftoneContext* ctx = composed.work()->context;
    const KernelTables tables = {ctx->luts[0], ctx->luts[c.two_tables ? 1 : 0]};

    std::mt19937 rng(11);
    Bytes rgb[2] = {Bytes(3 * kWidth), Bytes(3 * kWidth)};
    Bytes attr[2] = {Bytes(kWidth), Bytes(kWidth)};
    const int align = c.x_step == 0 ? 1 : c.x_step + 1;
    for (int n = 0; n < 80; ++n) {
      fill_lines(rng, rgb[0], rgb[1]);
      for (int i = 0; i < 2; ++i)
        for (uint8_t& a : attr[i]) a = rng() % 3 == 0 ? 2 : 1;
      kvtest::OpsLineCall call = {};
      call.step_mode = c.x_step;
      call.start = static_cast<int32_t>(rng() % 40) / align * align;
      call.phase = c.x_step == 0   ? static_cast<int32_t>(rng() % 4)
                   : c.x_step == 1 ? static_cast<int32_t>(rng() % 4) & ~1
                                   : 0;
      call.count = 1 + static_cast<int32_t>(rng() % 150);
      call.rows = 1 + static_cast<int32_t>(rng() % 2);
      call.line_no = static_cast<int32_t>(rng() % 500);
      SCOPED_TRACE("call " + std::to_string(n));
      Bytes out_kernel[2];
      kvtest::CompareWithKernel(
          kernel, composed, call, rgb, attr, align, c.two_tables, kStride, rng,
          [&](const kvtest::OpsLineCall& k) { composed_2bit(ctx, tables, k); }, out_kernel);
      if (HasFatalFailure()) return;
      // The bytes between the first and the last hold only this call's dots:
      // every code must occur in them, or the comparison proves little.
      const int written = (call.phase + call.count + 3) / 4;
      for (int k = 0; k < ctx->ink_count; ++k)
        for (int b = 1; b + 1 < written; ++b)
          for (int p = 0; p < 4; ++p)
            ++codes_seen[(out_kernel[0][k * kStride + b] >> (6 - 2 * p)) & 3];
    }
  }
  for (int code = 0; code < 4; ++code) EXPECT_GT(codes_seen[code], 100u) << "code " << code;
}

}  // namespace
