// PackBits encoder of pass rows, with a configurable minimum run length.
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#define KV_TRIPLE_SSE2 1
#else
#define KV_TRIPLE_SSE2 0
#endif

#include "weave/weave_engine.h"

namespace {

#if KV_TRIPLE_SSE2
bool has_sse2() {
  static const bool yes = __builtin_cpu_supports("sse2");
  return yes;
}

// find_triple sixteen starts at a time while i + 16 <= cap and i + 18 <= rest.
__attribute__((target("sse2"))) uint32_t find_triple_sse2(const uint8_t* src, uint32_t rest,
                                                          uint32_t i, uint32_t cap, bool* found) {
  for (; i + 16 <= cap && i + 18 <= rest; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 1));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 2));
    const int hits = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, b), _mm_cmpeq_epi8(a, c)));
    if (hits) {
      *found = true;
      return i + static_cast<uint32_t>(__builtin_ctz(static_cast<unsigned>(hits)));
    }
  }
  *found = false;
  return i;
}
#endif

inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

// Word-at-a-time scans read four bytes as one little-endian word: byte k of
// the word is the byte at offset k.
constexpr bool kWordScan = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// Bit 7 of the lowest zero byte of v is set, and no bit below it; bytes above
// a zero byte may show false hits, so only the lowest hit is exact.
inline uint32_t zero_bytes(uint32_t v) { return (v - 0x01010101u) & ~v & 0x80808080u; }

// Offset of the lowest marked (or non-zero) byte of a non-zero word.
inline uint32_t lowest_byte(uint32_t v) { return static_cast<uint32_t>(__builtin_ctz(v)) / 8; }

inline uint32_t repeat_run(const uint8_t* src, uint32_t length) {
  if (length == 0) return 0;
  const uint32_t limit = length < 128 ? length : 128;
  uint32_t n = 1;
  if (kWordScan) {
    // Four bytes at a time against the first byte repeated.
    const uint32_t pattern = src[0] * 0x01010101u;
    for (; n + 4 <= limit; n += 4) {
      const uint32_t diff = load32(src + n) ^ pattern;
      if (diff) return n + lowest_byte(diff);
    }
  }
  while (n < limit && src[n] == src[0]) ++n;
  return n;
}

// First i in [from, cap) with src[i] == src[i + 1] == src[i + 2] and
// i + 2 < rest, or cap.
inline uint32_t find_triple(const uint8_t* src, uint32_t rest, uint32_t from, uint32_t cap) {
  uint32_t i = from;
#if KV_TRIPLE_SSE2
  if (has_sse2()) {
    bool found = false;
    i = find_triple_sse2(src, rest, i, cap, &found);
    if (found) return i;
  }
#endif
  if (kWordScan) {
    // Byte k of (w0 ^ w1) | (w0 ^ w2) is zero where a triple starts at i + k.
    while (i + 4 <= cap && i + 6 <= rest) {
      const uint32_t w0 = load32(src + i);
      const uint32_t hits = zero_bytes((w0 ^ load32(src + i + 1)) | (w0 ^ load32(src + i + 2)));
      if (hits) return i + lowest_byte(hits);
      i += 4;
    }
  }
  for (; i < cap && i + 2 < rest; ++i)
    if (src[i] == src[i + 1] && src[i] == src[i + 2]) return i;
  return cap;
}

// Length of a literal from src whose first `first` bytes are a run shorter
// than m: it ends where a run of at least m equal bytes begins, after 127
// bytes, or at the end. Runs shorter than m between them are taken in; this
// gives the blocks the run-by-run walk gives, since such a run can only
// begin where the one before it ended.
inline uint32_t literal_length(const uint8_t* src, uint32_t rest, uint32_t first, uint32_t m) {
  const uint32_t cap = rest < 127 ? rest : 127;
  if (m == 3) return find_triple(src, rest, first, cap);
  for (uint32_t i = first; i < cap && i + m <= rest; ++i) {
    uint32_t n = 1;
    while (n < m && src[i + n] == src[i]) ++n;
    if (n == m) return i;
  }
  return cap;
}

}  // namespace

uint32_t count_repeat_run(const uint8_t* src, uint32_t length) { return repeat_run(src, length); }

// Runs of at least M = |min_run| bytes become run blocks (at most 128 bytes),
// everything else literal blocks of 1 to 127 bytes. With write 0 only the size
// is computed. A positive minimum-run byte starts each literal at M bytes.
uint32_t packbits_encode(const uint8_t* src, uint8_t* dst, uint32_t length, int write,
                         int8_t min_run) {
  const uint32_t m = static_cast<uint32_t>(min_run < 0 ? -min_run : min_run);
  uint32_t total = 0;
  uint32_t pending = 0;
  uint32_t done = 0;
  while (done < length) {
    const uint32_t rest = length - done;
    if (rest < m) {
      if (write) {
        *dst++ = static_cast<uint8_t>(rest - 1);
        std::memcpy(dst, src, rest);
      }
      total += rest + 1;
      break;
    }
    if (pending == 0) pending = repeat_run(src, rest);
    if (pending >= m) {
      if (write) {
        *dst++ = static_cast<uint8_t>(1 - static_cast<int>(pending));
        *dst++ = src[0];
      }
      src += pending;
      done += pending;
      total += 2;
      pending = 0;
      continue;
    }
    uint32_t k = 0;
    if (min_run <= 0) {
      k = literal_length(src, rest, pending, m);
      pending = 0;
    } else {
      k = m;
    }
    while (min_run > 0 && done + k != length) {
      const uint32_t r = repeat_run(src + k, length - done - k);
      if (r >= m) {
        pending = r;
        break;
      }
      k += r;
      if (k > 127) {
        pending = k - 127;
        k = 127;
        break;
      }
    }
    if (write) {
      *dst++ = static_cast<uint8_t>(k - 1);
      std::memcpy(dst, src, k);
      dst += k;
    }
    src += k;
    done += k;
    total += k + 1;
  }
  return total;
}
