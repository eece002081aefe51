// The Refine engine's MT19937 generator against the published reference
// outputs.
#include "halftone/refine/mt19937.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(Mt19937, ArraySeedGivesTheReferenceSequence) {
  const uint32_t key[4] = {0x123, 0x234, 0x345, 0x456};
  MtState state;
  init_by_array(key, 4, &state);
  // First outputs of the reference implementation seeded with this array.
  const uint32_t first[10] = {1067595299u, 955945823u,  477289528u, 4107218783u, 4228976476u,
                              3344332714u, 3355579695u, 227628506u, 810200273u,  2591290167u};
  for (uint32_t expected : first) EXPECT_EQ(RAND(&state), expected);
  // Across the first refill (outputs 624 to 627) and output 1000.
  for (int i = 10; i < 623; ++i) RAND(&state);
  const uint32_t refill[4] = {144400272u, 3768408841u, 782634401u, 2161109003u};
  for (uint32_t expected : refill) EXPECT_EQ(RAND(&state), expected);
  for (int i = 627; i < 999; ++i) RAND(&state);
  EXPECT_EQ(RAND(&state), 3460025646u);
}

TEST(Mt19937, ClearedStateSeedsItselfWith5489) {
  MtState state;
  mt_clear(&state);
  EXPECT_EQ(state.seeded, 0);
  std::mt19937 reference;  // default seed 5489
  EXPECT_EQ(RAND(&state), 3499211612u);
  reference();
  for (int i = 1; i < 1300; ++i) ASSERT_EQ(RAND(&state), reference()) << "output " << i;
}

TEST(Mt19937, SingleSeedMatchesTheReference) {
  MtState state;
  mt_clear(&state);
  mt_seed(12345u, &state);
  std::mt19937 reference(12345u);
  for (int i = 0; i < 700; ++i) ASSERT_EQ(mt_next(&state), reference()) << "output " << i;
}

}  // namespace
