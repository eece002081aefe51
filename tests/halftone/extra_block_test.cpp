// The extra block of a legacy profile as the colour engine copies it and the
// two halftone engines read it: short blocks are read inside their copy.
#include <gtest/gtest.h>

#include <ostream>

#include "color/color_context.h"
#include "halftone/original/original_work.h"
#include "halftone/refine/refine_work.h"
#include "tests/support/color_resources.h"

namespace {

using kvtest::Bytes;

constexpr int kBadResource = 768;

struct BlockCase {
  const char* name;
  Bytes block;
  int refine_id;    // find_dot_curve_id
  int open_result;  // Original engine, methods 6 and 12
  int open_id;
  int four_result;  // Original engine, method 10
  int four_id;
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

// Length word, form word, then bytes 6.. as given.
Bytes block(uint32_t length, int form, std::initializer_list<int> rest) {
  Bytes b = {static_cast<uint8_t>(length),
             static_cast<uint8_t>(length >> 8),
             0,
             0,
             static_cast<uint8_t>(form),
             0};
  for (int v : rest) b.push_back(static_cast<uint8_t>(v));
  return b;
}

class ExtraBlockReaders : public ::testing::TestWithParam<BlockCase> {};

TEST_P(ExtraBlockReaders, ReadTheCopyInsideItsBytes) {
  const BlockCase& c = GetParam();
  kvtest::LegacyProfile p;
  p.table = Bytes(8 * 4, 0);
  p.ramp = {255, 0};
  p.grey_rows = Bytes(2 * 4, 0);
  p.extra = c.block;
  const Bytes res = p.Build();
  kvtest::OpenEngine engine;
  ASSERT_EQ(color_load_legacy_profile(engine.ctx(), res.data()), 0);
  const ColorLut3D* lut = engine.lut();
  ASSERT_NE(lut->extra_block, nullptr);
  EXPECT_EQ(find_dot_curve_id(*lut), c.refine_id);
  int32_t id = -2;
  EXPECT_EQ(open_curve_id(lut, &id), c.open_result);
  if (c.open_result == 0) {
    EXPECT_EQ(id, c.open_id);
  }
  OriginalWorkStruct work = {};
  work.lut0 = *lut;
  id = -2;
  EXPECT_EQ(four_plane_curve_id(&work, &id), c.four_result);
  if (c.four_result == 0) {
    EXPECT_EQ(id, c.four_id);
  }
  // The profile's bytes, then zeros up to the readers' last offset.
  for (uint32_t i = 0; i < kExtraBlockMinBytes; ++i)
    EXPECT_EQ(lut->extra_block[i], i < c.block.size() ? c.block[i] : 0) << "byte " << i;
}

// Curve ids: 812 = 2C 03, 801 = 21 03, 821 = 35 03. Blocks of 12 bytes are
// what the stand-in library's profiles carry.
INSTANTIATE_TEST_SUITE_P(
    ShortAndFullBlocks, ExtraBlockReaders,
    ::testing::Values(
        BlockCase{"form 1 of 12 bytes", block(4, 1, {0x2C, 0x03, 0xFB, 0x69, 0xF7, 0xDC}), 812, 0,
                  812, 0, 812},
        BlockCase{"form 2 of 12 bytes", block(4, 2, {0, 0, 0xFB, 0x69, 0xF7, 0xDC}), 0, 0, 0, 0, 0},
        BlockCase{"form 3 of 12 bytes", block(22, 3, {0, 0, 0xFB, 0x69, 0xF7, 0xDC}), 0,
                  kBadResource, 0, kBadResource, 0},
        BlockCase{"form 2 of 18 bytes",
                  block(4, 2, {0, 0, 0xFB, 0x69, 0xF7, 0xDC, 0, 0, 0, 0, 0x21, 0x03}), 801, 0, 801,
                  0, 801},
        BlockCase{"form 3 of 22 bytes",
                  block(22, 3, {0, 0, 0xFB, 0x69, 0xF7, 0xDC, 0, 0, 0, 0, 0, 0, 0, 0, 0x35, 0x03}),
                  821, kBadResource, 0, kBadResource, 0},
        BlockCase{"form 1 of 6 bytes", block(4, 1, {}), 0, kBadResource, 0, 0, 0}));

}  // namespace
