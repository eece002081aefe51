// The Refine engine's random generator: MT19937 (32-bit Mersenne Twister with
// the 2002 initialisation) in a reentrant form, one state per engine context.
#pragma once

#include <cstdint>

#include "platform/ilp32.h"

constexpr int kMtWords = 624;

struct MtState {
  uint32_t words[kMtWords];  // the generator state
  int32_t remaining;         // outputs left before the next refill
  int32_t seeded;            // 0 until seeded
  uint32_t* next;            // the next word to temper
};
KV_ILP32_SIZE(MtState, 2508);

// All words zero, not seeded.
void mt_clear(MtState* state);
// The single-word initialisation.
void mt_seed(uint32_t seed, MtState* state);
// Regenerates the 624 words (seeding with 5489 first when never seeded).
void mt_refill(MtState* state);
// The next tempered output.
uint32_t mt_next(MtState* state);

// The array initialisation of the reference generator.
KV_EXPORT void init_by_array(const uint32_t* key, int32_t length, MtState* state);
// The next output of the state.
KV_EXPORT uint32_t RAND(MtState* state);
