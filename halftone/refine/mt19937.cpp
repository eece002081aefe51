// MT19937 with a countdown and a next-word pointer.
#include "halftone/refine/mt19937.h"

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#define KV_MT_SSE2 1
#endif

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

// The plain twist of words [from, to), whose far words lie `far` words on.
void twist_words(uint32_t* w, int from, int to, int far) {
  for (int k = from; k < to; ++k) w[k] = twist(w[k], w[k + 1], w[k + far]);
}

#if KV_MT_SSE2
// The same, four words at a time: each word reads its successor and its far
// word before any of the four is stored, and the far words of the second
// stretch (227 back) are all stored by then, so the words are the plain
// twist's.
__attribute__((target("sse2"))) int twist_words_sse2(uint32_t* w, int from, int to, int far) {
  const __m128i upper = _mm_set1_epi32(static_cast<int32_t>(kUpperMask));
  const __m128i lower = _mm_set1_epi32(static_cast<int32_t>(kLowerMask));
  const __m128i one = _mm_set1_epi32(1);
  const __m128i a = _mm_set1_epi32(static_cast<int32_t>(kMatrixA));
  int k = from;
  for (; k + 4 <= to; k += 4) {
    const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + k));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + k + 1));
    const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + k + far));
    const __m128i y = _mm_or_si128(_mm_and_si128(cur, upper), _mm_and_si128(next, lower));
    // All ones where y is odd: minus (y & 1).
    const __m128i odd = _mm_sub_epi32(_mm_setzero_si128(), _mm_and_si128(y, one));
    const __m128i out =
        _mm_xor_si128(_mm_xor_si128(f, _mm_srli_epi32(y, 1)), _mm_and_si128(odd, a));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w + k), out);
  }
  return k;
}

bool sse2_twist() {
  static const bool available = __builtin_cpu_supports("sse2");
  return available;
}
#endif

// Twists words [from, to).
void twist_range(uint32_t* w, int from, int to, int far) {
#if KV_MT_SSE2
  if (sse2_twist()) from = twist_words_sse2(w, from, to, far);
#endif
  twist_words(w, from, to, far);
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
  twist_range(w, 0, kMtWords - kMiddle, kMiddle);
  twist_range(w, kMtWords - kMiddle, kMtWords - 1, kMiddle - kMtWords);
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
