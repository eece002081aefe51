// MT19937 with a countdown and a next-word pointer.
#include "halftone/refine/mt19937.h"

namespace {

// Generates 32-bit random words in batches: a refill recomputes the whole state array in place,
// and draws then walk through it with next while remaining counts down. Seeding fills the words
// and sets remaining to 1, which makes the first draw refill before it reads next; until then next
// must not be used.
constexpr int kMiddle = 397;
constexpr uint32_t kMatrixA = 0x9908B0DFu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7FFFFFFFu;

uint32_t twist(uint32_t upper, uint32_t lower, uint32_t far) {
  const uint32_t y = (upper & kUpperMask) | (lower & kLowerMask);
  return far ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
}

}  // namespace

void mt_clear(MtState* state) {
  for (uint32_t& w : state->words) w = 0;
  state->remaining = 1;
  state->seeded = 0;
  state->next = nullptr;
}

void mt_seed(uint32_t seed, MtState* state) {
  uint32_t* w = state->words;
  w[0] = seed;
  for (uint32_t i = 1; i < kMtWords; ++i) w[i] = 1812433253u * (w[i - 1] ^ (w[i - 1] >> 30)) + i;
  state->remaining = 1;
  state->seeded = 1;
}

void mt_refill(MtState* state) {
  if (state->seeded == 0) mt_seed(5489u, state);
  uint32_t* w = state->words;
  state->remaining = kMtWords;
  state->next = w;
  int k = 0;
  // The order must be upwards: the first 227 words read w[k + 397] from the old batch, the later
  // ones read w[k - 227], already renewed.
  for (; k < kMtWords - kMiddle; ++k) w[k] = twist(w[k], w[k + 1], w[k + kMiddle]);
  for (; k < kMtWords - 1; ++k) w[k] = twist(w[k], w[k + 1], w[k + kMiddle - kMtWords]);
  w[kMtWords - 1] = twist(w[kMtWords - 1], w[0], w[kMiddle - 1]);
}

uint32_t mt_next(MtState* state) {
  // Decrementing before the test gives exactly 624 draws per refill: the refilling call takes the
  // first, and the count reaches 0 on the 625th.
  if (--state->remaining <= 0) mt_refill(state);
  return mt_temper(*state->next++);
}

KV_EXPORT void init_by_array(const uint32_t* key, int32_t length, MtState* state) {
  mt_clear(state);
  mt_seed(19650218u, state);
  uint32_t* w = state->words;
  if (key == nullptr || length <= 0) length = 0;
  int i = 1;
  int j = 0;
  for (int n = kMtWords > length ? kMtWords : length; n > 0; --n) {
    const uint32_t key_word = length > 0 ? key[j] + static_cast<uint32_t>(j) : 0u;
    w[i] = (w[i] ^ ((w[i - 1] ^ (w[i - 1] >> 30)) * 1664525u)) + key_word;
    ++i;
    ++j;
    if (i >= kMtWords) {
      // Word 0 takes the last word's value because the next step reads it as w[i - 1].
      w[0] = w[kMtWords - 1];
      i = 1;
    }
    if (j >= length) j = 0;
  }
  for (int n = kMtWords - 1; n > 0; --n) {
    w[i] = (w[i] ^ ((w[i - 1] ^ (w[i - 1] >> 30)) * 1566083941u)) - static_cast<uint32_t>(i);
    ++i;
    if (i >= kMtWords) {
      w[0] = w[kMtWords - 1];
      i = 1;
    }
  }
  // A set top bit guarantees that the state is not all zero, from which the generator could never
  // leave zero.
  w[0] = 0x80000000u;
  state->remaining = 1;
  state->seeded = 1;
}

KV_EXPORT uint32_t RAND(MtState* state) { return mt_next(state); }
