// The stand-in's dither matrices: each one, read as the engines read it,
// holds every threshold of the range the engine compares against exactly
// once, and screens without a regular texture (blue noise).
#include "halftone/refine/dither_matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/standin_control.h"

namespace {

using Bytes = std::vector<uint8_t>;

int32_t le16s(const Bytes& b, size_t at) {
  return static_cast<int16_t>(static_cast<uint16_t>(b[at] | (b[at + 1] << 8)));
}
int32_t le32s(const Bytes& b, size_t at) {
  return static_cast<int32_t>(
      static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
      (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24));
}

// A square tile of ranks, row by row.
struct Tile {
  int side = 0;
  std::vector<int32_t> ranks;
};

// The entries of a new-form Refine matrix as stored: offset at byte 10, side
// at 12, entry size at 22, signed entries row by row.
Tile refine_tile(const Bytes& b) {
  Tile t;
  const size_t offset = static_cast<size_t>(le16s(b, 10));
  t.side = le16s(b, 12);
  const int entry = b[22];
  for (int i = 0; i < t.side * t.side; ++i) {
    const size_t at = offset + static_cast<size_t>(i) * entry;
    t.ranks.push_back(entry == 4 ? le32s(b, at) : le16s(b, at));
  }
  return t;
}

// An Original engine matrix: width byte (255 = 256), then unsigned 16-bit
// entries from byte 4.
Tile original_tile(const Bytes& b) {
  Tile t;
  t.side = b[0] == 255 ? 256 : b[0];
  for (int i = 0; i < t.side * t.side; ++i) t.ranks.push_back(b[4 + 2 * i] | (b[5 + 2 * i] << 8));
  return t;
}

// Matrices of both libraries: four inks from R1, seven from R2.
struct RefineMatrix {
  const char* name;
  int id;
  int side;
  int inks;
};

const RefineMatrix kRefineMatrices[] = {
    {"R1 equal resolutions", 701, 128, 4}, {"R1 x twice y", 702, 256, 4},
    {"R1 y twice x", 703, 64, 4},          {"R2 equal resolutions", 701, 128, 7},
    {"R2 x twice y", 702, 256, 7},         {"R2 y twice x", 703, 64, 7},
};

// The engine scales a stored rank r of an n-cell tile to r x 4080 / (n - 1),
// except that a stored 4080 becomes 4079: the thresholds of a tile of ranks
// 0 .. n - 1, sorted.
std::vector<int32_t> scaled_ranks(int cells) {
  std::vector<int32_t> v;
  for (int64_t r = 0; r < cells; ++r)
    v.push_back(r == 4080 ? 4079 : static_cast<int32_t>(r * 4080 / (cells - 1)));
  std::sort(v.begin(), v.end());
  return v;
}

TEST(StandInDitherMatrix, RefineMatricesLoadOntoTheWholeThresholdRange) {
  kvtest::StandIn r1("libkv418tR1.so");
  kvtest::StandIn r2("libkv418tR2.so");
  r1.Reset();
  r2.Reset();
  for (const RefineMatrix& m : kRefineMatrices) {
    SCOPED_TRACE(m.name);
    const kvtest::StandIn& lib = m.inks == 4 ? r1 : r2;
    const Bytes data = lib.Get(STANDIN_GETLUT, m.id);
    ASSERT_FALSE(data.empty());
    HalftoneContext ctx = {};
    ctx.ink_count = m.inks;
    MemBlock block = {};
    ASSERT_EQ(load_dither_matrix(&ctx, &block, data.data()), 0);
    ASSERT_EQ(ctx.geometry.width, m.side);
    ASSERT_EQ(ctx.geometry.height, m.side);
    const int cells = m.side * m.side;
    std::vector<int32_t> got(ctx.matrix, ctx.matrix + cells);
    // The wrap entries repeat the first two.
    EXPECT_EQ(ctx.matrix[cells], ctx.matrix[0]);
    EXPECT_EQ(ctx.matrix[cells + 1], ctx.matrix[1]);
    memblock_free_all(&block, 1);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got.front(), 0);
    EXPECT_EQ(got.back(), 4080);
    EXPECT_EQ(got, scaled_ranks(cells));
  }
}

struct OriginalMatrix {
  const char* name;
  int id;
  int side;
};

// Entries 1..4 of the monochrome (310) and four-plane (320) id lists.
const OriginalMatrix kOriginalMatrices[] = {
    {"mono x twice y", 312, 64},       {"mono x four times y", 313, 32},
    {"mono y twice x", 314, 64},       {"mono equal", 315, 64},
    {"four-plane x twice y", 322, 64}, {"four-plane x four times y", 323, 32},
    {"four-plane y twice x", 324, 64}, {"four-plane equal", 325, 64},
};

// The four-plane method screens against the ranks m and cells - 1 - m, so
// every tile holds each rank 0 .. cells - 1 once.
TEST(StandInDitherMatrix, OriginalMatricesHoldEveryRankOnce) {
  kvtest::StandIn lib("libkv418tR1.so");
  lib.Reset();
  for (const OriginalMatrix& m : kOriginalMatrices) {
    SCOPED_TRACE(m.name);
    const Bytes data = lib.Get(STANDIN_GETLUT, m.id);
    ASSERT_GE(data.size(), 4u + 2u * m.side * m.side);
    EXPECT_EQ(data[0], m.side);
    EXPECT_EQ(data[1], m.side);
    Tile t = original_tile(data);
    std::sort(t.ranks.begin(), t.ranks.end());
    for (int r = 0; r < m.side * m.side; ++r) ASSERT_EQ(t.ranks[r], r) << "rank " << r;
  }
}

// The dots of tone level 1 / fraction: the cells whose rank is below it.
std::vector<bool> level(const Tile& t, int fraction) {
  std::vector<bool> on(t.ranks.size());
  for (size_t i = 0; i < on.size(); ++i) on[i] = t.ranks[i] < t.side * t.side / fraction;
  return on;
}

// A regular screen repeats its dot pattern at a short shift: an ordered
// (Bayer) tile covers every level's own dots again when shifted by its
// period of at most 4 cells. A stochastic screen keeps the share of dots
// that meet a dot of the shifted pattern near the level's density d at every
// shift (about d + 0.1 for this tile), far from 1.
void expect_no_short_period(const Tile& t) {
  for (int fraction : {16, 8, 4, 2}) {
    const std::vector<bool> on = level(t, fraction);
    const double density = 1.0 / fraction;
    for (int dy = -4; dy <= 4; ++dy) {
      for (int dx = -4; dx <= 4; ++dx) {
        if (dx == 0 && dy == 0) continue;
        int dots = 0, met = 0;
        for (int y = 0; y < t.side; ++y) {
          for (int x = 0; x < t.side; ++x) {
            if (!on[y * t.side + x]) continue;
            ++dots;
            met += on[((y + dy + t.side) % t.side) * t.side + (x + dx + t.side) % t.side];
          }
        }
        EXPECT_LE(static_cast<double>(met) / dots, density + 0.2)
            << "level 1/" << fraction << " shift (" << dx << ", " << dy << ")";
      }
    }
  }
}

// Blue noise spreads every level evenly: the dot counts of 8 x 8 blocks vary
// much less than a white-noise screen's (standard deviation sqrt(64 d (1 -
// d))); this tile stays near a third of it, white noise near all of it.
void expect_even_spread(const Tile& t) {
  for (int fraction : {16, 8, 4, 2}) {
    const std::vector<bool> on = level(t, fraction);
    double sum = 0, squares = 0;
    int blocks = 0;
    for (int by = 0; by < t.side; by += 8) {
      for (int bx = 0; bx < t.side; bx += 8) {
        int count = 0;
        for (int y = by; y < by + 8; ++y)
          for (int x = bx; x < bx + 8; ++x) count += on[y * t.side + x];
        sum += count;
        squares += static_cast<double>(count) * count;
        ++blocks;
      }
    }
    const double mean = sum / blocks;
    const double deviation = std::sqrt(squares / blocks - mean * mean);
    const double d = 1.0 / fraction;
    EXPECT_LT(deviation, 0.5 * std::sqrt(64 * d * (1 - d))) << "level 1/" << fraction;
  }
}

TEST(StandInDitherMatrix, EveryMatrixIsBlueNoise) {
  kvtest::StandIn lib("libkv418tR1.so");
  lib.Reset();
  for (const RefineMatrix& m : kRefineMatrices) {
    if (m.inks != 4) continue;  // both libraries serve the same tiles
    SCOPED_TRACE(m.name);
    const Tile t = refine_tile(lib.Get(STANDIN_GETLUT, m.id));
    expect_no_short_period(t);
    expect_even_spread(t);
  }
  for (const OriginalMatrix& m : kOriginalMatrices) {
    SCOPED_TRACE(m.name);
    const Tile t = original_tile(lib.Get(STANDIN_GETLUT, m.id));
    expect_no_short_period(t);
    expect_even_spread(t);
  }
}

}  // namespace
