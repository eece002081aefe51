// The one-bit cell operations on small hand-made cells, and the fused
// one-bit kernels against those operations composed cell by cell on random
// lines: every output byte and the generator's position must agree.
#include "halftone/refine/ops_1bit.h"

#include <gtest/gtest.h>

#include <cstdlib>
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

// A 64 x 64 x 64 unpacked table of two words per entry, zero but for one entry.
struct OneEntryTable {
  OneEntryTable(int i, int j, int k, uint32_t w0, uint32_t w1) : words(2 * kInkLutEntries, 0) {
    const size_t at = 2 * ((static_cast<size_t>(i) * 64 + j) * 64 + k);
    words[at] = w0;
    words[at + 1] = w1;
  }
  std::vector<uint32_t> words;
};

TEST(Ops1bit, LookupTakesThePlanesChannelsFromTheRoundedNode) {
  // Every value v sits at grid index v / 4 with weight 100: a threshold of at
  // least 100 rounds up to the next point.
  GridWeight grid[256];
  for (int v = 0; v < 256; ++v) grid[v] = {v / 4, 100};
  // Channel bytes 10..17: word 0 holds channels 0..3, word 1 channels 5, 4, 6, 7.
  const uint32_t w0 = 10u << 24 | 11u << 16 | 12u << 8 | 13u;
  const uint32_t w1 = 15u << 24 | 14u << 16 | 16u << 8 | 17u;
  const uint8_t rgb[3] = {40, 80, 120};  // grid points 10, 20, 30
  // The four-ink table has one word per entry; it shares the node's first word.
  std::vector<uint32_t> four(kInkLutEntries, 0);
  four[(11 * 64 + 21) * 64 + 31] = w0;
  const OneEntryTable rounded(11, 21, 31, w0, w1);
  const OneEntryTable lower(10, 20, 30, w0, w1);
  const std::vector<uint32_t> empty(2 * kInkLutEntries, 0);
  const struct {
    const char* name;
    LookupCell1bit lookup;
    KernelTables tables;
    uint8_t attribute;
    uint32_t threshold;
    std::vector<int32_t> values;
  } cases[] = {
      {"4 inks rounded up", lookup_cell_4ink, {four.data(), four.data()}, 1, 100, {20, 22, 24, 26}},
      {"4 inks below the weight",
       lookup_cell_4ink,
       {four.data(), four.data()},
       1,
       98,
       {0, 0, 0, 0}},
      {"6 inks",
       lookup_cell_6ink,
       {rounded.words.data(), empty.data()},
       1,
       254,
       {20, 24, 28, 30, 22, 26}},
      {"7 inks",
       lookup_cell_7ink,
       {rounded.words.data(), empty.data()},
       1,
       100,
       {20, 24, 28, 30, 22, 26, 32}},
      {"7 inks, lower node",
       lookup_cell_7ink,
       {lower.words.data(), empty.data()},
       1,
       0,
       {20, 24, 28, 30, 22, 26, 32}},
      {"attribute 2 takes the other table",
       lookup_cell_7ink,
       {rounded.words.data(), empty.data()},
       2,
       100,
       {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    std::vector<int32_t> values(c.values.size(), -1);
    c.lookup(CellPixel{rgb, c.attribute}, grid, c.tables, c.threshold, values.data());
    EXPECT_EQ(values, c.values) << c.name;
  }
}

TEST(Ops1bit, ScreenSetsTheCellsBitsWhereTheThresholdLiesAbove) {
  // Thresholds: value v gives 10 v. Matrix entries of plane k's cell at
  // offset 4 k: (left A, left B, right A, right B).
  int32_t thresholds[kInkValues];
  for (int v = 0; v < kInkValues; ++v) thresholds[v] = 10 * v;
  thresholds[0] = 1000;                         // a value of 0 sets no dot whatever its threshold
  const int16_t matrix[28] = {5,  15, 25, 35,   // plane 0
                              0,  0,  0,  0,    // plane 1 (value 0)
                              40, 10, 10, 40,   // plane 2
                              99, 99, 99, 99,   // plane 3
                              1,  2,  3,  4,    // plane 4
                              50, 50, 50, 50,   // plane 5
                              19, 21, 0,  30};  // plane 6
  const int32_t offsets[7] = {0, 4, 8, 12, 16, 20, 24};
  const int32_t values[7] = {3, 0, 2, 9, 1, 5, 2};  // thresholds 30, -, 20, 90, 10, 50, 20
  // Dots 2 and 3 of the byte: bits 0x20 (left) and 0x10 (right).
  const Bytes expected = {
      0x20 | 0x10, 0x20,         // plane 0: A left (30 > 5), right (30 > 25); B left (30 > 15)
      0x00,        0x00,         // plane 1
      0x10,        0x20,         // plane 2: A right (20 > 10); B left (20 > 10)
      0x00,        0x00,         // plane 3: 90 is not above 99
      0x20 | 0x10, 0x20 | 0x10,  // plane 4: all four below 10
      0x00,        0x00,         // plane 5: 50 is not above 50
      0x20 | 0x10, 0x00};        // plane 6: A 19 and 0; B 21 and 30 not
  const struct {
    const char* name;
    ScreenCell1bit screen;
    int inks;
  } cases[] = {{"4 inks", screen_cell_4ink, 4},
               {"6 inks", screen_cell_6ink, 6},
               {"7 inks", screen_cell_7ink, 7}};
  for (const auto& c : cases) {
    Bytes bytes(14, 0x01);  // bits already set stay set
    c.screen(values, thresholds, offsets, matrix, bytes.data(), dot_bit_table, 2);
    Bytes want(14, 0x01);
    for (int s = 0; s < 2 * c.inks; ++s) want[s] = static_cast<uint8_t>(expected[s] | 0x01);
    EXPECT_EQ(bytes, want) << c.name;
  }
}

TEST(Ops1bit, SmoothAllPlanesButPlaneTwo) {
  const int32_t values[7] = {100, 200, 300, 40, 0, 510, 7};
  const int32_t previous[7] = {20, 40, 60, 80, 510, 0, 9};
  // (3 s' + v + 3) >> 2: 163 >> 2, 323 >> 2, -, 283 >> 2, 1533 >> 2, 513 >> 2, 37 >> 2.
  const std::vector<int32_t> smoothed = {40, 80, 300, 70, 383, 128, 9};
  const struct {
    const char* name;
    SmoothCell1bit smooth;
    int inks;
  } cases[] = {{"4 inks", smooth_cell_4ink, 4},
               {"6 inks", smooth_cell_6ink, 6},
               {"7 inks", smooth_cell_7ink, 7}};
  for (const auto& c : cases) {
    std::vector<int32_t> v(values, values + 7), p(previous, previous + 7);
    c.smooth(v.data(), p.data(), 3);
    for (int k = 0; k < 7; ++k) {
      const int32_t want = k < c.inks ? smoothed[k] : values[k];
      EXPECT_EQ(v[k], want) << c.name << " plane " << k;
      EXPECT_EQ(p[k], k < c.inks ? smoothed[k] : previous[k]) << c.name << " plane " << k;
    }
  }
}

TEST(Ops1bit, ScatterWritesEachInksRowsAtTheBase) {
  const struct {
    const char* name;
    ScatterCell1bit scatter;
    int inks;
    int rows;
  } cases[] = {{"4 inks, two rows", scatter_4ink, 4, 2},
               {"6 inks, one row", scatter_6ink, 6, 1},
               {"7 inks, two rows", scatter_7ink, 7, 2}};
  for (const auto& c : cases) {
    // Plane k of row i at 16 k + 8 i; the cell's bytes are 1 + slot.
    Bytes out(7 * 16, 0);
    uint8_t* addresses[14];
    uint8_t bytes[14];
    for (int s = 0; s < 14; ++s) {
      addresses[s] = out.data() + 16 * (s / 2) + 8 * (s % 2);
      bytes[s] = static_cast<uint8_t>(1 + s);
    }
    c.scatter(addresses, bytes, 3, c.rows);
    Bytes want(7 * 16, 0);
    for (int k = 0; k < c.inks; ++k)
      for (int i = 0; i < c.rows; ++i)
        want[16 * k + 8 * i + 3] = static_cast<uint8_t>(1 + 2 * k + i);
    EXPECT_EQ(out, want) << c.name;
  }
}

TEST(Ops1bit, RecordByInkCount) {
  const HalftoneOps1bit four = select_ops_1bit(4), six = select_ops_1bit(6),
                        seven = select_ops_1bit(7), three = select_ops_1bit(3);
  EXPECT_EQ(four.screen_cell, screen_cell_4ink);
  EXPECT_EQ(four.lookup_cell, lookup_cell_4ink);
  EXPECT_EQ(four.smooth_cell, smooth_cell_4ink);
  EXPECT_EQ(four.scatter, scatter_4ink);
  EXPECT_EQ(six.screen_cell, screen_cell_6ink);
  EXPECT_EQ(six.lookup_cell, lookup_cell_6ink);
  EXPECT_EQ(six.smooth_cell, smooth_cell_6ink);
  EXPECT_EQ(six.scatter, scatter_6ink);
  EXPECT_EQ(seven.screen_cell, screen_cell_7ink);
  EXPECT_EQ(seven.lookup_cell, lookup_cell_7ink);
  EXPECT_EQ(seven.smooth_cell, smooth_cell_7ink);
  EXPECT_EQ(seven.scatter, scatter_7ink);
  EXPECT_EQ(three.screen_cell, nullptr);
  EXPECT_EQ(three.lookup_cell, nullptr);
  EXPECT_EQ(three.smooth_cell, nullptr);
  EXPECT_EQ(three.scatter, nullptr);
}

// One line call screened cell by cell with the record's operations: the
// leading cell, then each cell looked up, smoothed, screened into the byte it
// falls in, and every finished byte scattered; the first byte keeps the
// output's dots before the call's first dot.
void composed_1bit(HalftoneContext* ctx, const KernelTables& tables,
                   const kvtest::OpsLineCall& call) {
  const int inks = ctx->ink_count;
  const HalftoneOps1bit ops = select_ops_1bit(inks);
  MtState* mt = &ctx->mt;
  RAND(mt);
  int32_t offsets[7];
  matrix_start_offsets(ctx->geometry, call.start, call.line_no, offsets);
  uint8_t* addresses[kPlaneSlots];
  plane_offsets(call.rows_out, call.plane_stride, call.rows, inks, addresses);
  const int32_t mask = ctx->geometry.width * ctx->geometry.height - 1;
  const uint32_t r0 = RAND(mt);
  const int32_t* pattern = step_pattern[call.step_mode];
  int index = 0;
  LinePointers lines = init_line_pointers(call.rows_in, call.rows);
  const int32_t* thresholds = ctx->binary_thresholds.value;

  uint8_t bytes[kPlaneSlots] = {};
  uint32_t byte = 0;
  int32_t dot = call.phase;  // position within the output, from the first byte's top bit
  auto flush = [&]() {
    if (byte == 0 && call.phase > 0) {
      uint8_t keep = 0;
      for (int i = 0; i < call.phase; ++i) keep = static_cast<uint8_t>(keep | dot_bit_table[i]);
      for (int s = 0; s < 2 * inks; ++s)
        bytes[s] = static_cast<uint8_t>((bytes[s] & ~keep) | (addresses[s][0] & keep));
    }
    ops.scatter(addresses, bytes, byte, call.rows);
    for (uint8_t& b : bytes) b = 0;
    ++byte;
  };
  int32_t values[7], previous[7] = {};
  int32_t x = call.start;
  if (call.phase & 1) {
    const CellPixel pixel = {lines.rgb[0], lines.attr[0][0]};
    advance_line_pointers(lines, 1);
    advance_matrix_offsets(offsets, mask);
    ops.lookup_cell(pixel, ctx->grid, tables, r0 & 0xFEu, values);
    ops.screen_cell(values, thresholds, offsets, ctx->matrix, bytes, dot_bit_table, dot - 1);
    ++dot;
    ++x;
    if (dot % 8 == 0) flush();
  }
  int32_t pr = -9, pg = -9, pb = -21;
  bool first_of_pair = true;
  uint32_t t = 0;
  int32_t noise = 0;
  for (; x < call.start + call.count; x += 2, dot += 2) {
    const CellPixel pixel = {lines.rgb[0], lines.attr[0][0]};
    advance_line_pointers(lines, pattern[index]);
    if (pattern[++index] < 0) index = 0;
    advance_matrix_offsets(offsets, mask);
    if (first_of_pair) {
      const uint32_t r = RAND(mt);
      t = r & 0xFEu;
      noise = static_cast<int32_t>(r);
    } else {
      t = 254 - t;
      noise >>= 2;
    }
    first_of_pair = !first_of_pair;
    const int32_t r = pixel.rgb[0], g = pixel.rgb[1], b = pixel.rgb[2];
    const bool smoothed = std::abs(r - pr) <= 8 && std::abs(g - pg) <= 8 && std::abs(b - pb) <= 20;
    pr = r, pg = g, pb = b;
    ops.lookup_cell(pixel, ctx->grid, tables, t, values);
    if (smoothed) {
      ops.smooth_cell(values, previous, noise & 3);
    } else {
      for (int k = 0; k < inks; ++k) previous[k] = values[k];
    }
    ops.screen_cell(values, thresholds, offsets, ctx->matrix, bytes, dot_bit_table, dot % 8);
    if ((dot + 2) % 8 == 0) flush();
  }
  if (dot % 8 != 0) flush();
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

// Runs of flat colour, ramps within the smoothing limits, steps just beyond
// them, and noise.
void fill_line(std::mt19937& rng, Bytes& row) {
  int base[3] = {128, 128, 128};
  for (size_t p = 0; p < row.size() / 3;) {
    const int kind = static_cast<int>(rng() % 4);
    for (size_t n = 1 + rng() % 12; n > 0 && p < row.size() / 3; --n, ++p) {
      for (int c = 0; c < 3; ++c) {
        const int limit = c == 2 ? 20 : 8;
        if (kind == 1)
          base[c] = (base[c] + static_cast<int>(rng() % (2 * limit + 1)) - limit) & 255;
        if (kind == 2) base[c] = (base[c] + limit + 1) & 255;
        if (kind == 3) base[c] = static_cast<int>(rng() % 256);
        row[3 * p + c] = static_cast<uint8_t>(base[c]);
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

// A curve whose large-dot amount, the one-bit threshold, spans the matrix.
standin::Bytes spanning_curve() {
  std::vector<standin::DotAmounts> entries;
  for (int i = 0; i < 256; ++i) entries.push_back({i, i, 14 * i});
  return standin::dot_size_curve(standin::CurveSpec{}, entries);
}

TEST(Ops1bit, ComposedCellByCellTheyGiveTheKernelsDots) {
  kvtest::PlainKernelPath plain_path;
  constexpr int kWidth = 200;
  constexpr uint32_t kStride = 40;
  const struct {
    const char* name;
    int ink_set, channels;
    int x_step;
    bool two_tables;
    bool curve;  // without one the thresholds are the identity
  } cases[] = {
      {"4 inks", 1, 4, 0, false, true},
      {"6 inks", 3, 6, 0, true, true},
      {"7 inks", 4, 8, 0, false, true},
      {"4 inks, step 1", 1, 4, 1, true, true},
      {"6 inks, step 3", 3, 6, 3, false, true},
      {"7 inks, step 7", 4, 8, 7, true, true},
      {"7 inks, identity thresholds", 4, 8, 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int curve_id = c.curve ? 800 : -1;
    const InkTable lut0(c.channels, table_byte, 700, curve_id),
        lut1(c.channels, other_byte, 700, curve_id);
    const ConversionOptions options = RefineOptions(c.ink_set, 1, 720, 720, c.x_step, kWidth);
    const standin::Bytes matrix = shifted_matrix();
    const standin::Bytes curve = c.curve ? spanning_curve() : standin::Bytes{};
    RefineEngine kernel(options, &lut0.lut, c.two_tables ? &lut1.lut : nullptr, matrix, curve);
    RefineEngine composed(options, &lut0.lut, c.two_tables ? &lut1.lut : nullptr, matrix, curve);
    ASSERT_TRUE(kernel.ready() && composed.ready());
    HalftoneContext* ctx = composed.work()->context;
    const KernelTables tables = {ctx->luts[0], ctx->luts[1]};

    std::mt19937 rng(7);
    Bytes rgb[2] = {Bytes(3 * kWidth), Bytes(3 * kWidth)};
    Bytes attr[2] = {Bytes(kWidth), Bytes(kWidth)};
    const int align = c.x_step == 0 ? 1 : c.x_step + 1;
    for (int n = 0; n < 80; ++n) {
      for (int i = 0; i < 2; ++i) {
        fill_line(rng, rgb[i]);
        for (uint8_t& a : attr[i]) a = rng() % 3 == 0 ? 2 : 1;
      }
      kvtest::OpsLineCall call = {};
      call.step_mode = c.x_step;
      call.start = static_cast<int32_t>(rng() % 40) / align * align;
      call.phase = c.x_step == 0   ? static_cast<int32_t>(rng() % 8)
                   : c.x_step == 1 ? static_cast<int32_t>(rng() % 8) & ~1
                   : c.x_step == 3 ? (rng() % 2 ? 4 : 0)
                                   : 0;
      call.count = 1 + static_cast<int32_t>(rng() % 150);
      call.rows = 1 + static_cast<int32_t>(rng() % 2);
      call.line_no = static_cast<int32_t>(rng() % 500);
      SCOPED_TRACE("call " + std::to_string(n));
      Bytes out_kernel[2];
      kvtest::CompareWithKernel(
          kernel, composed, call, rgb, attr, align, c.two_tables, kStride, rng,
          [&](const kvtest::OpsLineCall& k) {
            composed_1bit(ctx, c.two_tables ? tables : KernelTables{ctx->luts[0], ctx->luts[0]}, k);
          },
          out_kernel);
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
