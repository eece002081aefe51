// Column-phase selection on the stand-in head's phase tables: the bit gather
// that replaces the table lookups for tables of the usual shapes gives the
// bytes the tables give, for every phase, row length and remainder.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/support/weave_fixture.h"
#include "weave/weave_engine.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Output {
  const char* name;
  uint16_t x_dpi;
  uint16_t y_dpi;
  int bits;
  int phases;
  uint16_t masks[4];  // one mask per phase
};

const Output kOutputs[] = {
    {"1440x720, two phases of 2-bit dots", 1440, 720, 2, 2, {0x5555, 0xAAAA, 0, 0}},
    {"2880x1440, four phases of 1-bit dots", 2880, 1440, 1, 4, {0x1111, 0x2222, 0x4444, 0x8888}},
};

TEST(ColumnPhaseGather, SameBytesAsTheTables) {
  kvtest::WeaveResources res;
  kvtest::RecordingSink rec;
  std::mt19937 rng(418);
  for (const Output& o : kOutputs) {
    SCOPED_TRACE(o.name);
    void* handle = kvtest::OpenInterleaved(o.x_dpi, o.y_dpi, o.bits, rec);
    ASSERT_NE(handle, nullptr);
    const HeadLayout& body = static_cast<WeaveEngine*>(handle)->layouts[kZoneBody];
    ASSERT_EQ(body.phase_count, o.phases);
    // The stand-in's tables have the gathered shape, so the fast path runs.
    for (int j = 0; j < o.phases; ++j) EXPECT_NE(body.gather[j], 0) << "phase " << j;
    HeadLayout tables_only = body;
    for (int8_t& g : tables_only.gather) g = 0;
    for (int j = 0; j < o.phases; ++j) {
      for (uint32_t length = 0; length < 300; length += length < 80 ? 1 : 37) {
        Bytes src(length + 16);
        for (uint8_t& b : src) b = static_cast<uint8_t>(rng());
        Bytes fast(length + 16, 0xEE), slow(length + 16, 0xEE);
        uint32_t n_fast = length, n_slow = length;
        ASSERT_TRUE(
            select_column_phase(src.data(), fast.data(), o.masks[j], &n_fast, &body, o.bits));
        ASSERT_TRUE(select_column_phase(src.data(), slow.data(), o.masks[j], &n_slow, &tables_only,
                                        o.bits));
        ASSERT_EQ(n_fast, n_slow) << "phase " << j << " length " << length;
        ASSERT_EQ(fast, slow) << "phase " << j << " length " << length;
      }
    }
    weave_close(handle);
  }
}

}  // namespace
