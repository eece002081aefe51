// Column-phase selection: keeps the dots of one column phase of a pass row and
// packs them through the layout's 256-entry tables.
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "weave/weave_engine.h"

namespace {

struct MaskTable {
  uint16_t mask;
  uint8_t set;  // 0 main, 1 even, 2 odd
  uint8_t phase;
};

constexpr MaskTable kMasks12[] = {
    {0x5555, 0, 0}, {0x3333, 0, 0}, {0xAAAA, 0, 1}, {0xCCCC, 0, 1}, {0x4444, 1, 0}, {0x3030, 1, 0},
    {0x8888, 1, 1}, {0xC0C0, 1, 1}, {0x1111, 2, 0}, {0x0303, 2, 0}, {0x2222, 2, 1}, {0x0C0C, 2, 1},
};

constexpr MaskTable kMasks4[] = {
    {0x1111, 0, 0}, {0x0303, 0, 0}, {0x2222, 0, 1}, {0x0C0C, 0, 1}, {0x4444, 0, 2}, {0x3030, 0, 2},
    {0x8888, 0, 3}, {0xC0C0, 0, 3}, {0x1010, 1, 0}, {0x0300, 1, 0}, {0x2020, 1, 1}, {0x0C00, 1, 1},
    {0x4040, 1, 2}, {0x3000, 1, 2}, {0x8080, 1, 3}, {0xC000, 1, 3}, {0x0101, 2, 0}, {0x0003, 2, 0},
    {0x0202, 2, 1}, {0x000C, 2, 1}, {0x0404, 2, 2}, {0x0030, 2, 2}, {0x0808, 2, 3}, {0x00C0, 2, 3},
};

constexpr MaskTable kMasks8[] = {
    {0x0003, 0, 0}, {0x0300, 0, 0}, {0x000C, 0, 1}, {0x0C00, 0, 1},
    {0x0030, 0, 2}, {0x3000, 0, 2}, {0x00C0, 0, 3}, {0xC000, 0, 3},
};

template <size_t N>
const MaskTable* find_mask(const MaskTable (&table)[N], uint16_t mask) {
  for (const MaskTable& t : table)
    if (t.mask == mask) return &t;
  return nullptr;
}

// The four slot tables of one phase of one table set.
uint8_t* const* phase_slots(const HeadLayout* h, const MaskTable* t) {
  uint8_t* const* set = t->set == 0   ? h->phase_tables
                        : t->set == 1 ? h->even_tables
                                      : h->odd_tables;
  return set + 4 * t->phase;
}

bool slots_present(uint8_t* const* tables, int count) {
  for (int i = 0; i < count; ++i)
    if (!tables[i]) return false;
  return true;
}

inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

// True when slots 0..g-1 lie one after another, 256 bytes apart, as the table
// blocks are built: one base pointer then reaches them all.
bool slots_adjacent(uint8_t* const* tables, uint32_t g) {
  for (uint32_t k = 1; k < g; ++k)
    if (tables[k] != tables[0] + 256 * k) return false;
  return true;
}

// Four source bytes per output byte, read as one little-endian word.
void pack_words4(const uint8_t* src, uint8_t* dst, const uint8_t* t, uint32_t whole) {
  for (uint32_t j = 0; j < whole; ++j, src += 4) {
    const uint32_t w = load32(src);
    dst[j] = static_cast<uint8_t>(t[w & 0xFF] | t[256 + ((w >> 8) & 0xFF)] |
                                  t[512 + ((w >> 16) & 0xFF)] | t[768 + (w >> 24)]);
  }
}

// Two source bytes per output byte, two output bytes per word read.
void pack_words2(const uint8_t* src, uint8_t* dst, const uint8_t* t, uint32_t whole) {
  uint32_t j = 0;
  for (; j + 2 <= whole; j += 2, src += 4) {
    const uint32_t w = load32(src);
    dst[j] = static_cast<uint8_t>(t[w & 0xFF] | t[256 + ((w >> 8) & 0xFF)]);
    dst[j + 1] = static_cast<uint8_t>(t[(w >> 16) & 0xFF] | t[256 + (w >> 24)]);
  }
  if (j < whole) dst[j] = static_cast<uint8_t>(t[src[0]] | t[256 + src[1]]);
}

constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

#if defined(__i386__) || defined(__x86_64__)
#define KV_GATHER_SSE2 1
#define KV_SSE2 __attribute__((target("sse2")))

bool has_sse2() {
  static const bool yes = __builtin_cpu_supports("sse2");
  return yes;
}

// Tables of shape s with four slots: each source byte gives its bits s + 4
// and s, the first byte of four the highest two output bits. Sixteen output
// bytes a round; returns the output bytes made.
KV_SSE2 uint32_t gather4_sse2(const uint8_t* src, uint8_t* dst, uint32_t whole, int s) {
  const __m128i k11 = _mm_set1_epi8(0x11);
  const __m128i k03 = _mm_set1_epi8(0x03);
  const __m128i k0f = _mm_set1_epi16(0x000F);
  const __m128i kff = _mm_set1_epi32(0xFF);
  const __m128i shift = _mm_cvtsi32_si128(s);
  uint32_t j = 0;
  for (; j + 16 <= whole; j += 16) {
    // Rows come from slots all over the line store: fetch ahead of the scan.
    _mm_prefetch(reinterpret_cast<const char*>(src + 4 * j + 1024), _MM_HINT_T0);
    __m128i r[4];
    for (int i = 0; i < 4; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * j + 16 * i));
      // Per byte: bit 1 = bit s + 4, bit 0 = bit s.
      const __m128i y = _mm_and_si128(_mm_srl_epi16(v, shift), k11);
      const __m128i z = _mm_and_si128(_mm_or_si128(y, _mm_srli_epi16(y, 3)), k03);
      // Per 16 bits: first byte's two bits above the second's.
      const __m128i p =
          _mm_and_si128(_mm_or_si128(_mm_slli_epi16(z, 2), _mm_srli_epi16(z, 8)), k0f);
      // Per 32 bits: first pair's four bits above the second's.
      r[i] = _mm_and_si128(_mm_or_si128(_mm_slli_epi32(p, 4), _mm_srli_epi32(p, 16)), kff);
    }
    const __m128i lo = _mm_packs_epi32(r[0], r[1]);
    const __m128i hi = _mm_packs_epi32(r[2], r[3]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), _mm_packus_epi16(lo, hi));
  }
  return j;
}

// Tables of shape s with two slots: each source byte gives its bits s + 5,
// s + 4, s + 1 and s, the first byte of two the high nibble.
KV_SSE2 uint32_t gather2_sse2(const uint8_t* src, uint8_t* dst, uint32_t whole, int s) {
  const __m128i k33 = _mm_set1_epi8(0x33);
  const __m128i k0f = _mm_set1_epi8(0x0F);
  const __m128i kff = _mm_set1_epi16(0x00FF);
  const __m128i shift = _mm_cvtsi32_si128(s);
  uint32_t j = 0;
  for (; j + 16 <= whole; j += 16) {
    _mm_prefetch(reinterpret_cast<const char*>(src + 2 * j + 1024), _MM_HINT_T0);
    __m128i r[2];
    for (int i = 0; i < 2; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * j + 16 * i));
      const __m128i y = _mm_and_si128(_mm_srl_epi16(v, shift), k33);
      const __m128i z = _mm_and_si128(_mm_or_si128(y, _mm_srli_epi16(y, 2)), k0f);
      r[i] = _mm_and_si128(_mm_or_si128(_mm_slli_epi16(z, 4), _mm_srli_epi16(z, 8)), kff);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), _mm_packus_epi16(r[0], r[1]));
  }
  return j;
}
#else
#define KV_GATHER_SSE2 0
#endif

// Output bytes made without the tables from the start of the row, for
// tables of the given shape (1 + s, 0 = none).
uint32_t gather_start(const uint8_t* src, uint8_t* dst, uint32_t whole, uint32_t g, int shape) {
#if KV_GATHER_SSE2
  if (shape > 0 && has_sse2()) {
    if (g == 4) return gather4_sse2(src, dst, whole, shape - 1);
    if (g == 2) return gather2_sse2(src, dst, whole, shape - 1);
  }
#else
  (void)src, (void)dst, (void)whole, (void)g, (void)shape;
#endif
  return 0;
}

// Bits s + 4 and s (four slots) or s + 5, s + 4, s + 1 and s (two slots) of
// v, in that order from the high end.
inline uint32_t kept_bits(uint32_t v, uint32_t q, int s) {
  if (q == 4) return (((v >> (s + 4)) & 1) << 1) | ((v >> s) & 1);
  return (((v >> (s + 4)) & 3) << 2) | ((v >> s) & 3);
}

// Shape of the given slot tables when they are the main tables of a phase of
// h built for g slots, else 0.
int table_shape(const HeadLayout* h, uint8_t* const* tables, uint32_t g) {
  if (static_cast<uint32_t>(h->gather_slots) != g) return 0;
  for (int j = 0; j < 4; ++j)
    if (tables == h->phase_tables + 4 * j) return h->gather[j];
  return 0;
}

// Packs groups of g source bytes into one output byte through slots 0..g-1.
uint32_t pack_groups(const uint8_t* src, uint8_t* dst, uint8_t* const* tables, uint32_t length,
                     uint32_t g, int shape) {
  uint32_t whole = length / g;
  const uint8_t* t0 = tables[0];
  if (g == 1) {
    for (uint32_t i = 0; i < length; ++i) dst[i] = t0[src[i]];
    return length;
  }
  const bool words = kLittleEndian && slots_adjacent(tables, g);
  const uint32_t gathered = gather_start(src, dst, whole, g, shape);
  const uint32_t total = whole;
  src += gathered * g;
  dst += gathered;
  whole -= gathered;
  const uint8_t* t1 = tables[1];
  if (g == 2) {
    if (words) {
      pack_words2(src, dst, t0, whole);
    } else {
      for (uint32_t j = 0; j < whole; ++j) dst[j] = t0[src[2 * j]] | t1[src[2 * j + 1]];
    }
  } else if (words) {
    pack_words4(src, dst, t0, whole);
  } else {
    const uint8_t* t2 = tables[2];
    const uint8_t* t3 = tables[3];
    for (uint32_t j = 0; j < whole; ++j)
      dst[j] = t0[src[4 * j]] | t1[src[4 * j + 1]] | t2[src[4 * j + 2]] | t3[src[4 * j + 3]];
  }
  src += whole * g;
  dst += whole;
  uint32_t out = total;
  const uint32_t rest = length - total * g;
  if (rest) {
    uint8_t v = 0;
    for (uint32_t k = 0; k < rest; ++k) v |= tables[k][src[k]];
    *dst = v;
    ++out;
  }
  return out;
}

// Slots one output byte takes source bytes from when h selects through its
// tables of mask, and those tables; 0 when the selection fails.
uint32_t selection_slots(const HeadLayout* h, uint16_t mask, int bits_per_dot,
                         const MaskTable** table) {
  if (bits_per_dot != 1 && bits_per_dot != 2) return 0;
  if (h->phase_count <= 0 || h->divisor <= 0 || h->divisor > h->phase_count) return 0;
  uint32_t g = 0;
  if (h->phase_count == 1 || h->phase_count == 2) {
    *table = find_mask(kMasks12, mask);
    g = h->divisor == 1 ? 1 : h->phase_count / h->divisor == 1 ? 2 : 0;
  } else if (h->phase_count == 4) {
    *table = find_mask(kMasks4, mask);
    const int32_t m = h->phase_count / h->divisor;
    g = m == 1 ? 4 : m == 2 ? 2 : m == 4 ? 1 : 0;
  }
  if (!*table || g == 0 || !slots_present(phase_slots(h, *table), static_cast<int>(g))) return 0;
  return g;
}

}  // namespace

void gather_column_bits(const uint8_t* src, uint8_t* dst, uint32_t whole, uint32_t q, int s) {
  const uint32_t done = gather_start(src, dst, whole, q, 1 + s);
  const uint32_t width = 8 / q;
  for (uint32_t j = done; j < whole; ++j) {
    uint32_t v = 0;
    for (uint32_t k = 0; k < q; ++k) v = (v << width) | kept_bits(src[q * j + k], q, s);
    dst[j] = static_cast<uint8_t>(v);
  }
}

bool column_phase_plane(const HeadLayout* h, uint16_t mask, int bits_per_dot, int32_t q,
                        int32_t* plane, uint8_t* keep) {
  const MaskTable* t = nullptr;
  if ((q != 2 && q != 4) || selection_slots(h, mask, bits_per_dot, &t) != static_cast<uint32_t>(q))
    return false;
  // Even and odd tables are the main tables of their phase, masked.
  const int shape = table_shape(h, h->phase_tables + 4 * t->phase, static_cast<uint32_t>(q));
  if (shape == 0 || (t->set != 0 && h->even_bits == 0)) return false;
  *plane = (shape - 1) * q / 4;
  *keep = t->set == 0 ? 0xFF : t->set == 1 ? h->even_bits : static_cast<uint8_t>(~h->even_bits);
  return true;
}

int select_phase_1_2(const uint8_t* src, uint8_t* dst, uint8_t* const* tables, uint32_t* length,
                     const HeadLayout* h) {
  const int32_t q = h->divisor;
  if (q == 1) {
    if (!slots_present(tables, 1)) return 0;
    *length = pack_groups(src, dst, tables, *length, 1, 0);
    return 1;
  }
  if (h->phase_count / q != 1 || !slots_present(tables, 2)) return 0;
  *length = pack_groups(src, dst, tables, *length, 2, table_shape(h, tables, 2));
  return 1;
}

int select_phase_4(const uint8_t* src, uint8_t* dst, uint8_t* const* tables, uint32_t* length,
                   const HeadLayout* h) {
  const int32_t m = h->phase_count / h->divisor;
  const uint32_t g = m == 1 ? 4 : m == 2 ? 2 : m == 4 ? 1 : 0;
  if (g == 0 || !slots_present(tables, static_cast<int>(g))) return 0;
  *length = pack_groups(src, dst, tables, *length, g, table_shape(h, tables, g));
  return 1;
}

int select_phase_8(const uint8_t* src, uint8_t* dst, uint8_t* const* tables, uint32_t* length,
                   bool odd_bytes) {
  if (!slots_present(tables, 4)) return 0;
  const uint32_t n = *length;
  const uint32_t first = odd_bytes ? 1 : 0;
  uint32_t out = 0;
  for (uint32_t base = 0; base < n; base += 8) {
    uint8_t v = 0;
    bool any = false;
    for (uint32_t k = 0; k < 4; ++k) {
      const uint32_t at = base + first + 2 * k;
      if (at >= n) break;
      v |= tables[k][src[at]];
      any = true;
    }
    if (any) dst[out++] = v;
  }
  *length = out;
  return 1;
}

int select_column_phase(const uint8_t* src, uint8_t* dst, uint16_t mask, uint32_t* length,
                        const HeadLayout* h, int bits_per_dot) {
  if (bits_per_dot != 1 && bits_per_dot != 2) return 0;
  if (h->phase_count <= 0 || h->divisor <= 0 || h->divisor > h->phase_count) return 0;
  switch (h->phase_count) {
    case 1:
    case 2: {
      const MaskTable* t = find_mask(kMasks12, mask);
      return t ? select_phase_1_2(src, dst, phase_slots(h, t), length, h) : 0;
    }
    case 4: {
      const MaskTable* t = find_mask(kMasks4, mask);
      return t ? select_phase_4(src, dst, phase_slots(h, t), length, h) : 0;
    }
    case 8: {
      const MaskTable* t = find_mask(kMasks8, mask);
      return t ? select_phase_8(src, dst, phase_slots(h, t), length, (mask & 0xFF00) == 0) : 0;
    }
    default:
      return 0;
  }
}

int column_phase_offset(int32_t phases, int32_t divisor, uint16_t mask) {
  if (divisor <= 1) return 0;
  int value = 0;
  if (phases == 2) {
    value = (mask == 0x5555 || mask == 0x3333) ? 1 : 0;
  } else if (phases == 4) {
    if (mask == 0x4444 || mask == 0x3030)
      value = 1;
    else if (mask == 0x2222 || mask == 0x0C0C)
      value = 2;
    else if (mask == 0x1111 || mask == 0x0303)
      value = 3;
  } else if (phases == 8) {
    static constexpr uint16_t kEight[] = {0x3000, 0x0C00, 0x0300, 0x00C0, 0x0030, 0x000C, 0x0003};
    for (int i = 0; i < 7; ++i)
      if (mask == kEight[i]) value = i + 1;
  }
  return value % divisor;
}
