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

// The tempering of one state word into an output.
inline uint32_t mt_temper(uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

// Draws the outputs of a state as mt_next does, with the countdown and the
// next-word pointer held in the cursor, so that a kernel keeps them in
// registers across its output stores; Store() writes them back. Nothing else
// may draw from the state while a cursor is in use.
class MtCursor {
 public:
  explicit MtCursor(MtState* state)
      : state_(state), remaining_(state->remaining), next_(state->next) {}

  uint32_t Next() {
    if (--remaining_ <= 0) Refill();
    return mt_temper(*next_++);
  }

  void Store() const {
    state_->remaining = remaining_;
    state_->next = next_;
  }

 private:
  void Refill() {
    mt_refill(state_);
    remaining_ = state_->remaining;
    next_ = state_->next;
  }

  MtState* state_;
  int32_t remaining_;
  uint32_t* next_;
};

// The array initialisation of the reference generator.
KV_EXPORT void init_by_array(const uint32_t* key, int32_t length, MtState* state);
// The next output of the state.
KV_EXPORT uint32_t RAND(MtState* state);
