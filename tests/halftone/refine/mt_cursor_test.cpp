// The generator cursor of the screening kernels: it must draw exactly the
// outputs of RAND on the same state, across refills, and leave the state as
// RAND would have left it once stored.
#include <gtest/gtest.h>

#include <cstring>

#include "halftone/refine/mt19937.h"

namespace {

struct DrawCase {
  const char* name;
  int before;  // outputs drawn with RAND before the cursor takes over
  int drawn;   // outputs drawn through the cursor
};

void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

class MtCursorDraws : public ::testing::TestWithParam<DrawCase> {};

// The next word to temper as an index; -1 before the first refill.
long NextIndex(const MtState& state) {
  return state.next == nullptr ? -1 : static_cast<long>(state.next - state.words);
}

void SeedReference(MtState* state) {
  const uint32_t key[4] = {0x123, 0x234, 0x345, 0x456};
  init_by_array(key, 4, state);
}

TEST_P(MtCursorDraws, LikeRandAndStoresTheSameState) {
  const DrawCase& c = GetParam();
  MtState by_rand;
  MtState by_cursor;
  SeedReference(&by_rand);
  SeedReference(&by_cursor);
  for (int i = 0; i < c.before; ++i) {
    RAND(&by_rand);
    RAND(&by_cursor);
  }
  MtCursor cursor(&by_cursor);
  for (int i = 0; i < c.drawn; ++i) ASSERT_EQ(cursor.Next(), RAND(&by_rand)) << "output " << i;
  cursor.Store();
  EXPECT_EQ(by_cursor.remaining, by_rand.remaining);
  EXPECT_EQ(by_cursor.seeded, by_rand.seeded);
  EXPECT_EQ(NextIndex(by_cursor), NextIndex(by_rand));
  EXPECT_EQ(std::memcmp(by_cursor.words, by_rand.words, sizeof by_rand.words), 0);
  // RAND goes on from where the cursor stopped.
  for (int i = 0; i < 700; ++i) ASSERT_EQ(RAND(&by_cursor), RAND(&by_rand)) << "after " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, MtCursorDraws,
                         ::testing::Values(DrawCase{"nothing drawn", 0, 0},
                                           DrawCase{"first refill inside", 0, 5},
                                           DrawCase{"up to the last word", 1, 623},
                                           DrawCase{"second refill at the first draw", 624, 1},
                                           DrawCase{"across the second refill", 620, 10},
                                           DrawCase{"several refills", 3, 2000}));

TEST(MtCursor, ReferenceOutputsAcrossTheFirstRefill) {
  MtState state;
  SeedReference(&state);
  MtCursor cursor(&state);
  // Outputs 1, 2, 624 and 625 of the reference implementation seeded with this array.
  EXPECT_EQ(cursor.Next(), 1067595299u);
  EXPECT_EQ(cursor.Next(), 955945823u);
  for (int i = 2; i < 623; ++i) cursor.Next();
  EXPECT_EQ(cursor.Next(), 144400272u);
  cursor.Store();
  EXPECT_EQ(RAND(&state), 3768408841u);
}

TEST(MtCursor, ClearedStateSeedsItselfWith5489) {
  MtState state;
  mt_clear(&state);
  MtCursor cursor(&state);
  EXPECT_EQ(cursor.Next(), 3499211612u);
  cursor.Store();
  EXPECT_EQ(state.seeded, 1);
  EXPECT_EQ(state.next, state.words + 1);
}

}  // namespace
