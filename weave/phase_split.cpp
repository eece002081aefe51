// Split storage of line slots: channel lines kept as one plane per column
// phase, so that a pass reads only the bytes of its own phase, and the
// selection and rebuilding of rows from that form.
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <tmmintrin.h>
#define KV_SPLIT_SSSE3 1
#else
#define KV_SPLIT_SSSE3 0
#endif

#include "weave/weave_engine.h"

namespace {

// Shape of the tables that plane k of a split with q slots serves.
inline int plane_shape(uint32_t k, uint32_t q) { return static_cast<int>(k * 4 / q); }

// The bits v of one source byte that plane shape s keeps, back in place.
inline uint32_t scatter_bits(uint32_t v, uint32_t q, int s) {
  if (q == 4) return (((v >> 1) & 1) << (s + 4)) | ((v & 1) << s);
  return (((v >> 2) & 3) << (s + 4)) | ((v & 3) << s);
}

#if KV_SPLIT_SSSE3
#define KV_SSSE3 __attribute__((target("ssse3")))

bool has_ssse3() {
  static const bool yes = __builtin_cpu_supports("ssse3");
  return yes;
}

// Per-nibble tables that spread the bits of each source byte so that the
// plane-k bits of a byte form field k from the high end: 2-bit fields for
// four slots, 4-bit fields for two.
struct SpreadTables {
  alignas(16) uint8_t high4[16];
  alignas(16) uint8_t low4[16];
  alignas(16) uint8_t high2[16];
  alignas(16) uint8_t low2[16];
  constexpr SpreadTables() : high4(), low4(), high2(), low2() {
    for (int x = 0; x < 16; ++x) {
      int h = 0;
      int l = 0;
      // Four slots: bit k of the high nibble (source bit k + 4) to bit
      // 7 - 2k, bit k of the low nibble to bit 6 - 2k.
      for (int k = 0; k < 4; ++k) {
        h |= ((x >> k) & 1) << (7 - 2 * k);
        l |= ((x >> k) & 1) << (6 - 2 * k);
      }
      high4[x] = static_cast<uint8_t>(h);
      low4[x] = static_cast<uint8_t>(l);
      // Two slots: plane 0 keeps source bits 5 4 1 0 (high field), plane 1
      // bits 7 6 3 2 (low field).
      high2[x] = static_cast<uint8_t>(((x & 3) << 6) | (((x >> 2) & 3) << 2));
      low2[x] = static_cast<uint8_t>(((x & 3) << 4) | ((x >> 2) & 3));
    }
  }
};

constexpr SpreadTables kSpread;

KV_SSSE3 inline __m128i spread(__m128i v, __m128i high, __m128i low) {
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i h = _mm_shuffle_epi8(high, _mm_and_si128(_mm_srli_epi16(v, 4), nibble));
  return _mm_or_si128(h, _mm_shuffle_epi8(low, _mm_and_si128(v, nibble)));
}

// Exchanges the bits under mask with the bits shift places above them.
KV_SSSE3 inline __m128i swap_bits32(__m128i v, int shift, __m128i mask) {
  const __m128i t =
      _mm_and_si128(_mm_xor_si128(_mm_srl_epi32(v, _mm_cvtsi32_si128(shift)), v), mask);
  return _mm_xor_si128(v, _mm_xor_si128(t, _mm_sll_epi32(t, _mm_cvtsi32_si128(shift))));
}

// Four slots, sixteen bytes of every plane a round. After the spread, a word
// of four source bytes is a 4 x 4 matrix of 2-bit fields (row: byte, column:
// plane from the high end); reflecting it on its anti-diagonal makes byte k
// of the word the plane-k byte of the four source bytes.
KV_SSSE3 uint32_t split4_ssse3(const uint8_t* src, uint8_t* dst, uint32_t w, uint32_t stride) {
  const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(kSpread.high4));
  const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(kSpread.low4));
  const __m128i blocks = _mm_set1_epi32(0x00000F0F);
  const __m128i fields = _mm_set1_epi32(0x00330033);
  const __m128i by_plane = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  uint32_t j = 0;
  for (; j + 16 <= w; j += 16) {
    __m128i v[4];
    for (int i = 0; i < 4; ++i) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * j + 16 * i));
      x = swap_bits32(spread(x, high, low), 20, blocks);
      v[i] = _mm_shuffle_epi8(swap_bits32(x, 10, fields), by_plane);
    }
    const __m128i p01a = _mm_unpacklo_epi32(v[0], v[1]);
    const __m128i p01b = _mm_unpacklo_epi32(v[2], v[3]);
    const __m128i p23a = _mm_unpackhi_epi32(v[0], v[1]);
    const __m128i p23b = _mm_unpackhi_epi32(v[2], v[3]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), _mm_unpacklo_epi64(p01a, p01b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + stride + j), _mm_unpackhi_epi64(p01a, p01b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * stride + j),
                     _mm_unpacklo_epi64(p23a, p23b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * stride + j),
                     _mm_unpackhi_epi64(p23a, p23b));
  }
  return j;
}

// Two slots: the same with a 2 x 2 matrix of 4-bit fields per 16-bit word.
KV_SSSE3 uint32_t split2_ssse3(const uint8_t* src, uint8_t* dst, uint32_t w, uint32_t stride) {
  const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(kSpread.high2));
  const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(kSpread.low2));
  const __m128i corner = _mm_set1_epi32(0x000F000F);
  const __m128i by_plane = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
  uint32_t j = 0;
  for (; j + 16 <= w; j += 16) {
    __m128i v[2];
    for (int i = 0; i < 2; ++i) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * j + 16 * i));
      v[i] = _mm_shuffle_epi8(swap_bits32(spread(x, high, low), 12, corner), by_plane);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), _mm_unpacklo_epi64(v[0], v[1]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + stride + j), _mm_unpackhi_epi64(v[0], v[1]));
  }
  return j;
}
#endif

// Splits the first q x w bytes of src into planes stride bytes apart with the
// vector kernels; returns false when the processor has none.
bool split_vector(const uint8_t* src, uint8_t* dst, uint32_t w, uint32_t q, uint32_t stride) {
#if KV_SPLIT_SSSE3
  if (!has_ssse3()) return false;
  const uint32_t done =
      q == 4 ? split4_ssse3(src, dst, w, stride) : split2_ssse3(src, dst, w, stride);
  if (done == w) return true;
  // The last groups through a zero-padded round of their own.
  uint8_t in[64] = {};
  uint8_t out[4 * 16];
  std::memcpy(in, src + q * done, q * (w - done));
  if (q == 4)
    split4_ssse3(in, out, 16, 16);
  else
    split2_ssse3(in, out, 16, 16);
  for (uint32_t k = 0; k < q; ++k) std::memcpy(dst + k * stride + done, out + 16 * k, w - done);
  return true;
#else
  (void)src, (void)dst, (void)w, (void)q, (void)stride;
  return false;
#endif
}

}  // namespace

// Split storage pays where every pass reads a row of one phase only: a body
// whose rows serve two or four columns through tables of the gathered shape.
// It needs every slot in the one shared block, which it arranges by ring,
// channel and plane; with other pools or the swap file (rows read in bulk)
// lines stay plain. Lines are whole groups, as the trim granularity that
// every divisor divides makes them.
void phase_split_setup(WeaveEngine* e) {
  e->split_slots = 0;
  e->split_channel_bytes = 0;
  e->split_plane_bytes = 0;
  const HeadLayout& h = e->layouts[kZoneBody];
  const int32_t q = h.divisor;
  const int32_t l = e->par.bytes_per_line;
  const int32_t pitch = e->par.pitch;
  if (e->swap || e->spill || !e->plain_row || !e->slots || e->slot_count <= 0) return;
  if (e->slot_block_count != e->slot_count || pitch <= 0 || e->slot_count / pitch <= 0) return;
  if ((q != 2 && q != 4) || h.gather_slots != q || l < q || l % q != 0) return;
  if (h.phase_count != 2 && h.phase_count != 4) return;
  if (e->par.bits_per_dot != 1 && e->par.bits_per_dot != 2) return;
  bool shaped = false;
  for (int j = 0; j < h.phase_count; ++j)
    if (h.gather[j] != 0) shaped = true;
  if (!shaped) return;
  const int32_t per = e->slot_count / pitch;
  // Ring r takes the bytes of its per slots in the block; slot 0 keeps the
  // block's start, which it owns.
  uint8_t* block = e->slots[0].data;
  for (int32_t r = 0; r < pitch; ++r) {
    uint8_t* ring = block + static_cast<size_t>(r) * per * e->slot_bytes;
    for (int32_t i = 0; i < per; ++i)
      e->slots[r * per + i].data = ring + static_cast<size_t>(i) * (l / q);
  }
  e->split_slots = q;
  e->split_channel_bytes = per * l;
  e->split_plane_bytes = per * (l / q);
}

void phase_split_store(const uint8_t* src, uint8_t* dst, uint32_t stride, uint32_t length,
                       uint32_t slots) {
  const uint32_t q = slots;
  const uint32_t w = length / q;
  if (!split_vector(src, dst, w, q, stride))
    for (uint32_t k = 0; k < q; ++k)
      gather_column_bits(src, dst + k * stride, w, q, plane_shape(k, q));
  if (length > q * w) std::memcpy(dst + q * stride, src + q * w, length - q * w);
}

void phase_split_join(const SplitLine& line, uint32_t from, uint32_t count, uint8_t* out) {
  const uint32_t q = line.slots;
  const uint32_t w = line.length / q;
  const uint32_t width = 8 / q;  // bits per source byte in a plane
  const uint32_t field = (1u << width) - 1;
  const uint32_t split_end = q * w;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = from + i;
    if (at >= split_end) {
      out[i] = line.data[q * line.stride + at - split_end];
      continue;
    }
    const uint32_t group = at / q;
    const uint32_t place = 8 - width * (at % q + 1);
    uint32_t v = 0;
    for (uint32_t k = 0; k < q; ++k)
      v |=
          scatter_bits((line.data[k * line.stride + group] >> place) & field, q, plane_shape(k, q));
    out[i] = static_cast<uint8_t>(v);
  }
}

// Output byte j of a row that starts a source bytes into group j0 is the
// plane's bit stream from bit width x a of byte j0 + j on. Groups that reach
// past the row or into the unsplit tail are selected from rebuilt bytes:
// fewer than 2 q of them.
bool phase_split_select(const SplitLine& line, uint32_t left, uint32_t width, uint16_t mask,
                        const HeadLayout* h, int bits_per_dot, uint8_t* dst, const uint8_t** out,
                        uint32_t* length) {
  const uint32_t q = line.slots;
  int32_t plane = 0;
  uint8_t keep = 0xFF;
  if ((q != 2 && q != 4) ||
      !column_phase_plane(h, mask, bits_per_dot, static_cast<int32_t>(q), &plane, &keep))
    return false;
  const SplitRead read{plane, keep, mask, h, bits_per_dot};
  return phase_split_read(line, left, width, read, dst, out, length);
}

bool phase_split_read(const SplitLine& line, uint32_t left, uint32_t width, const SplitRead& read,
                      uint8_t* dst, const uint8_t** out, uint32_t* length) {
  const uint32_t q = line.slots;
  const int32_t plane = read.plane;
  const uint8_t keep = read.keep;
  const uint16_t mask = read.mask;
  const HeadLayout* h = read.layout;
  const int bits_per_dot = read.bits_per_dot;
  const uint32_t w = line.length / q;
  const uint32_t split_end = q * w;
  const uint8_t* stream = line.data + static_cast<uint32_t>(plane) * line.stride;
  const uint32_t end = left + width < split_end ? left + width : split_end;
  const uint32_t whole = end > left ? (end - left) / q : 0;
  const uint32_t rest = width - whole * q;
  const uint32_t j0 = left / q;
  const uint32_t a = left % q;
  if (a == 0 && keep == 0xFF && rest == 0) {
    *out = stream + j0;
    *length = whole;
    return true;
  }
  uint8_t piece[8];
  uint32_t made = rest;
  if (rest) {
    phase_split_join(line, left + whole * q, rest, piece);
    if (!select_column_phase(piece, dst + whole, mask, &made, h, bits_per_dot)) return false;
  }
  if (a == 0) {
    for (uint32_t j = 0; j < whole; ++j) dst[j] = stream[j0 + j] & keep;
  } else {
    // Byte j0 + j + 1 lies below w: the group of output byte j ends before
    // split_end.
    const uint32_t up = 8 / q * a;
    for (uint32_t j = 0; j < whole; ++j)
      dst[j] =
          static_cast<uint8_t>(((stream[j0 + j] << up) | (stream[j0 + j + 1] >> (8 - up))) & keep);
  }
  *out = dst;
  *length = whole + made;
  return true;
}
