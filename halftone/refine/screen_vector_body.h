// Vector screening kernels, one and two bits per dot, for 4, 6 and 7 inks.
// Included by one file per instruction set, after its target pragma and
// inside an anonymous namespace; the file hands out kVectorKernels.
//
// The kernels do the per-cell work that decides the ink values (pixel
// classification, table lookup, smoothing, random numbers) exactly as the
// plain kernels do, and compare the values of up to four planes with their
// matrix entries at once: the lanes of a vector are (plane, row) pairs, and
// the dot words of four planes lie in one vector per row. Comparisons are
// made on 16-bit lanes, so a call whose thresholds do not all fit is left to
// the plain kernel; a value that must not make a dot compares as -32768,
// which no matrix entry lies below.
//
// Needs: <cstring>, <emmintrin.h>, kernel_ops.h, refine_tables.h; a
// little-endian processor (x86).

// Thresholds of a call that the 16-bit comparisons represent exactly.
inline bool fits_int16(const int32_t* values, int n) {
  const __m128i hi = _mm_set1_epi32(32767), lo = _mm_set1_epi32(-32768);
  __m128i out = _mm_setzero_si128();
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
    out = _mm_or_si128(out, _mm_or_si128(_mm_cmpgt_epi32(v, hi), _mm_cmpgt_epi32(lo, v)));
  }
  bool fits = _mm_movemask_epi8(out) == 0;
  for (; i < n; ++i) fits = fits && values[i] >= -32768 && values[i] <= 32767;
  return fits;
}

constexpr int16_t kNoDot = -32768;

// The four matrix entries of four planes' cells, rearranged so that lanes
// 0..3 hold entry j of planes 0..3 and lanes 4..7 entry j + 1:
// first = entries 0 and 1 (left column, rows A and B), second = entries 2
// and 3 (right column).
struct CellEntries {
  __m128i first;
  __m128i second;
};

inline __m128i load4x16(const int16_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

inline CellEntries gather_entries(const int16_t* p0, const int16_t* p1, const int16_t* p2,
                                  const int16_t* p3) {
  const __m128i x01 = _mm_unpacklo_epi16(load4x16(p0), load4x16(p1));
  const __m128i x23 = _mm_unpacklo_epi16(load4x16(p2), load4x16(p3));
  return {_mm_unpacklo_epi32(x01, x23), _mm_unpackhi_epi32(x01, x23)};
}

template <int kInks>
inline void gather_all(const int16_t* m, const int32_t* offsets, CellEntries* e) {
  e[0] = gather_entries(m + offsets[0], m + offsets[1], m + offsets[2], m + offsets[3]);
  if (kInks > 4) {
    // A seventh plane's entries stand in for the missing eighth (its
    // threshold is kNoDot, so it makes no dot).
    const int16_t* last = m + offsets[kInks - 1];
    e[1] = gather_entries(m + offsets[4], m + offsets[5], kInks > 6 ? m + offsets[6] : last, last);
  }
}

// Lanes 0..3 repeated into 4..7, and lanes 4..7 into 0..3.
inline __m128i low_half_twice(__m128i v) { return _mm_unpacklo_epi64(v, v); }
inline __m128i high_half_twice(__m128i v) { return _mm_unpackhi_epi64(v, v); }

// The channel bytes of an unpacked table entry in plane order (InkLayout),
// one per 16-bit lane; lanes beyond the ink count hold other bytes.
// In memory a word's channels lie in reverse: channel 0 at byte 3, and the
// second word holds channels 7, 6, 4, 5 at bytes 4..7.
template <int kInks>
inline __m128i channel_lanes(const uint32_t* entry) {
  const __m128i zero = _mm_setzero_si128();
  if (kInks == 4) {
    const __m128i b = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(entry[0])), zero);
    return _mm_shufflelo_epi16(b, _MM_SHUFFLE(0, 1, 2, 3));  // bytes 3, 2, 1, 0
  }
  const __m128i b =
      _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(entry)), zero);
  __m128i v = _mm_shufflelo_epi16(b, _MM_SHUFFLE(0, 2, 1, 3));  // bytes 3, 1, 2, 0
  v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(0, 1, 3, 2));          // bytes 6, 7, 5, 4
  return _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 1, 2, 0));         // 3, 1, 6, 7, 2, 0, 5, 4
}

// All ones in the 16-bit lanes of plane 2 (never smoothed) and of the
// planes beyond the ink count.
inline __m128i plane_two_lane() { return _mm_setr_epi16(0, 0, -1, 0, 0, 0, 0, 0); }
template <int kInks>
inline __m128i unused_lanes() {
  return kInks == 4   ? _mm_setr_epi16(0, 0, 0, 0, -1, -1, -1, -1)
         : kInks == 6 ? _mm_setr_epi16(0, 0, 0, 0, 0, 0, -1, -1)
                      : _mm_setr_epi16(0, 0, 0, 0, 0, 0, 0, -1);
}

// a where the mask is set, else b.
inline __m128i select16(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// ---------------------------------------------------------------- one bit

// Eight 16-bit values into the lanes of a vector, two by two through
// general registers (a vector load of values just stored one by one would
// wait for the stores).
inline __m128i lanes16(const int16_t* v) {
  auto pair = [v](int i) {
    return _mm_cvtsi32_si128(static_cast<int32_t>(static_cast<uint16_t>(v[i]) |
                                                  static_cast<uint32_t>(static_cast<uint16_t>(v[i + 1])) << 16));
  };
  return _mm_unpacklo_epi64(_mm_unpacklo_epi32(pair(0), pair(2)),
                            _mm_unpacklo_epi32(pair(4), pair(6)));
}

// Dot words of one row for four planes, 32-bit lanes.
struct Words1 {
  __m128i a[2];  // row A, planes 0..3 and 4..7
  __m128i b[2];  // row B
};

// Sets the cell's bits where the plane's threshold lies above the entry.
inline void screen_group_1bit(__m128i t, const CellEntries& e, __m128i left, __m128i right,
                              __m128i& a, __m128i& b) {
  const __m128i l = _mm_cmpgt_epi16(t, e.first);   // lanes 0..3 row A, 4..7 row B
  const __m128i r = _mm_cmpgt_epi16(t, e.second);
  a = _mm_or_si128(a, _mm_or_si128(_mm_and_si128(_mm_unpacklo_epi16(l, l), left),
                                   _mm_and_si128(_mm_unpacklo_epi16(r, r), right)));
  b = _mm_or_si128(b, _mm_or_si128(_mm_and_si128(_mm_unpackhi_epi16(l, l), left),
                                   _mm_and_si128(_mm_unpackhi_epi16(r, r), right)));
}

// A full group (four bytes of every word, plane by plane) or the call's
// last n bytes (byte by byte), in the plain kernel's order.
template <int kInks>
inline void write_words_1bit(uint8_t* const* addr, const Words1& w, uint32_t offset, bool group,
                             uint32_t n) {
  alignas(16) uint32_t a[8], b[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(a), w.a[0]);
  _mm_store_si128(reinterpret_cast<__m128i*>(b), w.b[0]);
  if (kInks > 4) {
    _mm_store_si128(reinterpret_cast<__m128i*>(a + 4), w.a[1]);
    _mm_store_si128(reinterpret_cast<__m128i*>(b + 4), w.b[1]);
  }
  if (group) {
    // Most significant byte first: the words byte-swapped, four bytes at once.
    for (int k = 0; k < kInks; ++k) {
      const uint32_t wb = __builtin_bswap32(b[k]), wa = __builtin_bswap32(a[k]);
      std::memcpy(addr[2 * k + 1] + offset, &wb, 4);
      std::memcpy(addr[2 * k] + offset, &wa, 4);
    }
    return;
  }
  // The tail: byte by byte, every plane's row B then row A.
  for (uint32_t byte = 0; byte < n; ++byte) {
    const int shift = 24 - 8 * static_cast<int>(byte);
    for (int k = 0; k < kInks; ++k) {
      addr[2 * k + 1][offset + byte] = static_cast<uint8_t>(b[k] >> shift);
      addr[2 * k][offset + byte] = static_cast<uint8_t>(a[k] >> shift);
    }
  }
}

template <int kInks>
RefineKernel plain_1bit() {
  return kInks == 4 ? halftone_1bit_4ink : kInks == 6 ? halftone_1bit_6ink : halftone_1bit_7ink;
}

template <int kInks>
int32_t vector_1bit(HalftoneContext* ctx, const KernelTables& tables) {
  const int32_t* thresholds = ctx->binary_thresholds.value;
  if (!fits_int16(thresholds, kInkValues)) return plain_1bit<kInks>()(ctx, tables);
  // The thresholds as 16-bit values; a value of 0 never makes a dot.
  int16_t t16[kInkValues];
  t16[0] = kNoDot;
  for (int i = 1; i < kInkValues; ++i) t16[i] = static_cast<int16_t>(thresholds[i]);
  using Layout = InkLayout<kInks>;
  MtState* mt = &ctx->mt;
  RAND(mt);

  int32_t offsets[7];
  matrix_start_offsets(ctx->geometry, ctx->start, ctx->line_no, offsets);
  uint8_t* addr[kPlaneSlots];
  plane_offsets(ctx->rows_out, ctx->plane_stride, ctx->rows, kInks, addr);
  const int32_t mask = ctx->geometry.width * ctx->geometry.height - 1;
  const int16_t* m = ctx->matrix;
  const GridWeight* grid = ctx->grid;

  const uint32_t r0 = RAND(mt);
  const int32_t* pattern = step_pattern[ctx->step_mode];
  int pattern_index = 0;
  LinePointers lines = init_line_pointers(ctx->rows_in, ctx->rows);

  const int32_t phase = ctx->phase;
  uint8_t lead[kPlaneSlots] = {};
  uint32_t left = 0x80000000u >> phase;
  int32_t x = ctx->start;
  if (phase & 1) {
    // Leading cell over dots phase - 1 and phase, from the first pixel.
    const uint8_t* px = lines.rgb[0];
    const uint32_t* table = lines.attr[0][0] == 1 ? tables.attr_one : tables.other;
    advance_line_pointers(lines, 1);
    advance_matrix_offsets(offsets, mask);
    const uint32_t* entry =
        lookup_entry(grid, table, Layout::kWords, px[0], px[1], px[2], r0 & 0xFEu);
    const uint8_t bit_l = static_cast<uint8_t>(dot_bit_table[phase - 1]);
    const uint8_t bit_r = static_cast<uint8_t>(dot_bit_table[phase]);
    for (int k = 0; k < kInks; ++k) {
      const int32_t v = 2 * entry_channel(entry, Layout::kOrder[k]);
      if (v == 0) continue;
      const int32_t t = thresholds[v];
      const int16_t* mk = m + offsets[k];
      if (t > mk[0]) lead[2 * k] |= bit_l;
      if (t > mk[2]) lead[2 * k] |= bit_r;
      if (t > mk[1]) lead[2 * k + 1] |= bit_l;
      if (t > mk[3]) lead[2 * k + 1] |= bit_r;
    }
    left = 0x80000000u >> (phase + 1);
    x += 1;
  }
  if (phase > 0) {
    uint32_t keep = 0;
    for (int i = 0; i < phase; ++i) keep |= static_cast<uint32_t>(dot_bit_table[i]);
    for (int k = 0; k < kInks; ++k) {
      for (int i = 0; i < ctx->rows; ++i) {
        const int slot = 2 * k + i;
        lead[slot] = static_cast<uint8_t>((lead[slot] & ~keep) | (*addr[slot] & keep));
      }
    }
  }
  uint32_t right = left >> 1;
  Words1 words;
  {
    alignas(16) uint32_t a[8] = {}, b[8] = {};
    for (int k = 0; k < kInks; ++k) {
      a[k] = static_cast<uint32_t>(lead[2 * k]) << 24;
      b[k] = static_cast<uint32_t>(lead[2 * k + 1]) << 24;
    }
    for (int g = 0; g < 2; ++g) {
      words.a[g] = _mm_load_si128(reinterpret_cast<const __m128i*>(a + 4 * g));
      words.b[g] = _mm_load_si128(reinterpret_cast<const __m128i*>(b + 4 * g));
    }
  }
  __m128i left_v = _mm_set1_epi32(static_cast<int32_t>(left));
  __m128i right_v = _mm_set1_epi32(static_cast<int32_t>(right));

  const int32_t end = ctx->start + ctx->count;
  uint32_t out_offset = 0;
  uint32_t t = 0;
  int32_t noise_word = 0;
  bool pair_start = true;
  int32_t prev_r = -9, prev_g = -9, prev_b = -21;
  __m128i prev_s = _mm_setzero_si128();  // the previous cell's values, per plane lane
  MtCursor random(mt);
  // The next pair's random word, drawn one cell early to find the next
  // cell's table entry ahead of time (the draws keep their order).
  uint32_t early = 0;
  bool have_early = false;

  while (x < end) {
    const uint8_t* px = lines.rgb[0];
    const int32_t red = px[0], green = px[1], blue = px[2];
    const uint32_t* table = lines.attr[0][0] == 1 ? tables.attr_one : tables.other;
    advance_line_pointers(lines, pattern[pattern_index]);
    if (pattern[++pattern_index] < 0) pattern_index = 0;
    advance_plane_offsets<kInks>(offsets, mask);

    if (pair_start) {
      const uint32_t r = have_early ? early : random.Next();
      have_early = false;
      t = r & 0xFEu;
      noise_word = static_cast<int32_t>(r);
    } else {
      t = 254 - t;
      noise_word >>= 2;
    }
    pair_start = !pair_start;
    const int32_t noise = noise_word & 3;

    const bool smoothed =
        within(red, prev_r, 8) && within(green, prev_g, 8) && within(blue, prev_b, 20);
    prev_r = red;
    prev_g = green;
    prev_b = blue;

    const uint32_t* entry = lookup_entry(grid, table, Layout::kWords, red, green, blue, t);
    if (x + 2 < end) {
      uint32_t next_t = 254 - t;
      if (pair_start) {
        early = random.Next();
        have_early = true;
        next_t = early & 0xFEu;
      }
      const uint8_t* np = lines.rgb[0];
      const uint32_t* next_table = lines.attr[0][0] == 1 ? tables.attr_one : tables.other;
      __builtin_prefetch(
          lookup_entry(grid, next_table, Layout::kWords, np[0], np[1], np[2], next_t));
    }
    // v = 2 x channel byte; smoothed, every plane but plane 2 takes
    // (3 s' + v + noise) >> 2 (at most 510: 16-bit lanes suffice).
    const __m128i v = _mm_slli_epi16(channel_lanes<kInks>(entry), 1);
    __m128i sv = v;
    if (smoothed) {
      const __m128i sum = _mm_add_epi16(_mm_add_epi16(prev_s, _mm_slli_epi16(prev_s, 1)),
                                        _mm_add_epi16(v, _mm_set1_epi16(static_cast<int16_t>(noise))));
      sv = select16(plane_two_lane(), v, _mm_srli_epi16(sum, 2));
    }
    prev_s = sv;
    alignas(16) int16_t sk[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(sk), sv);
    int16_t tk[8];
#pragma GCC unroll 7
    for (int k = 0; k < kInks; ++k) tk[k] = t16[sk[k]];
    for (int k = kInks; k < 8; ++k) tk[k] = kNoDot;
    const __m128i tv = lanes16(tk);
    CellEntries e[2];
    gather_all<kInks>(m, offsets, e);
    screen_group_1bit(low_half_twice(tv), e[0], left_v, right_v, words.a[0], words.b[0]);
    if (kInks > 4)
      screen_group_1bit(high_half_twice(tv), e[1], left_v, right_v, words.a[1], words.b[1]);

    left >>= 2;
    right >>= 2;
    left_v = _mm_srli_epi32(left_v, 2);
    right_v = _mm_srli_epi32(right_v, 2);
    if (right == 0) {
      write_words_1bit<kInks>(addr, words, out_offset, true, 4);
      for (int g = 0; g < 2; ++g) words.a[g] = words.b[g] = _mm_setzero_si128();
      left = 0x80000000u;
      right = 0x40000000u;
      left_v = _mm_set1_epi32(static_cast<int32_t>(left));
      right_v = _mm_set1_epi32(static_cast<int32_t>(right));
      out_offset += 4;
    }
    x += 2;
  }
  random.Store();

  const uint32_t call_bytes = (static_cast<uint32_t>(phase + ctx->count) + 7) / 8;
  const uint32_t tail = call_bytes > out_offset ? call_bytes - out_offset : 0;
  if (tail > 0) write_words_1bit<kInks>(addr, words, out_offset, false, tail < 4 ? tail : 4);
  return 0;
}

// ---------------------------------------------------------------- two bits

enum class Rule { kQuad, kDiagonal };

constexpr int32_t kWhiteSum = 3060;
constexpr int32_t kSpread = 23;

inline int32_t pixel_sum(const uint8_t* px) { return px[0] + px[1] + px[2]; }

enum class Kind { kWhite, kUniform, kVaries };

template <bool kOnePixel, Rule kRule>
inline Kind classify(const LinePointers& cell, int32_t* mean) {
  const uint8_t* a0 = cell.rgb[0];
  const uint8_t* b0 = cell.rgb[1];
  if (kOnePixel) {
    if (pixel_sum(a0) + pixel_sum(b0) == kWhiteSum / 2) return Kind::kWhite;
    for (int c = 0; c < 3; ++c)
      if (!within(a0[c], b0[c], kSpread)) return Kind::kVaries;
    for (int c = 0; c < 3; ++c) mean[c] = (a0[c] + b0[c]) >> 1;
    return Kind::kUniform;
  }
  const uint8_t* a1 = a0 + 3;
  const uint8_t* b1 = b0 + 3;
  if (pixel_sum(a0) + pixel_sum(a1) + pixel_sum(b0) + pixel_sum(b1) == kWhiteSum)
    return Kind::kWhite;
  for (int c = 0; c < 3; ++c) {
    if (!within(a0[c], b1[c], kSpread)) return Kind::kVaries;
    if (kRule == Rule::kQuad && (!within(a1[c], a0[c], kSpread) || !within(a1[c], b0[c], kSpread)))
      return Kind::kVaries;
  }
  for (int c = 0; c < 3; ++c)
    mean[c] = kRule == Rule::kDiagonal ? (a0[c] + b1[c]) >> 1 : (a0[c] + a1[c] + b0[c] + b1[c]) >> 2;
  return Kind::kUniform;
}

// Threshold vectors of four planes for one comparison column: lanes 0..3
// row A, 4..7 row B; t0, t1, t2 as in DotThresholds.
struct Triple {
  __m128i t0, t1, t2;
};

// The 2-bit codes of four planes (3 if m < t2, else 2 if m < t1, else 1 if
// m < t0, else 0) in 16-bit lanes, their high bit as hi_bit and their low
// bit as lo_bit.
inline __m128i codes(const Triple& t, __m128i m, __m128i hi_bit, __m128i lo_bit) {
  const __m128i c1 = _mm_cmpgt_epi16(t.t0, m);
  const __m128i c2 = _mm_cmpgt_epi16(t.t1, m);
  const __m128i c3 = _mm_cmpgt_epi16(t.t2, m);
  const __m128i hi = _mm_or_si128(c2, c3);
  const __m128i lo = _mm_or_si128(c3, _mm_andnot_si128(c2, c1));
  return _mm_or_si128(_mm_and_si128(hi, hi_bit), _mm_and_si128(lo, lo_bit));
}

// Accumulators of four planes, 32-bit lanes, per row.
struct Acc2 {
  __m128i a[2];
  __m128i b[2];
};

// Screens four planes' cell: `first` compares entries 0 and 1 (the cell's
// first position in rows A and B), `second` entries 2 and 3; the codes of
// the two positions are placed at the second position's shift.
inline void screen_group_2bit(const Triple& first, const Triple& second, const CellEntries& e,
                              __m128i shift, __m128i& a, __m128i& b) {
  const __m128i pair =
      _mm_or_si128(codes(first, e.first, _mm_set1_epi16(8), _mm_set1_epi16(4)),
                   codes(second, e.second, _mm_set1_epi16(2), _mm_set1_epi16(1)));
  const __m128i zero = _mm_setzero_si128();
  a = _mm_or_si128(a, _mm_sll_epi32(_mm_unpacklo_epi16(pair, zero), shift));
  b = _mm_or_si128(b, _mm_sll_epi32(_mm_unpackhi_epi16(pair, zero), shift));
}

template <int kInks>
inline void store_acc(const Acc2& acc, uint32_t* a, uint32_t* b) {
  _mm_store_si128(reinterpret_cast<__m128i*>(a), acc.a[0]);
  _mm_store_si128(reinterpret_cast<__m128i*>(b), acc.b[0]);
  if (kInks > 4) {
    _mm_store_si128(reinterpret_cast<__m128i*>(a + 4), acc.a[1]);
    _mm_store_si128(reinterpret_cast<__m128i*>(b + 4), acc.b[1]);
  }
}

// Writes bytes [0, n) of every accumulator at the byte index, row B before row A.
template <int kInks>
inline void write_acc_2bit(uint8_t* const* addr, const Acc2& acc, uint32_t byte_index, int n) {
  alignas(16) uint32_t a[8], b[8];
  store_acc<kInks>(acc, a, b);
  if (n == 4) {
    // Byte i of a word is output byte i: the words as they lie in memory.
    for (int k = 0; k < kInks; ++k) {
      std::memcpy(addr[2 * k + 1] + byte_index, &b[k], 4);
      std::memcpy(addr[2 * k] + byte_index, &a[k], 4);
    }
    return;
  }
  for (int k = 0; k < kInks; ++k) {
    uint8_t* out = addr[2 * k + 1] + byte_index;
    for (int byte = 0; byte < n; ++byte) out[byte] = static_cast<uint8_t>(b[k] >> (8 * byte));
    out = addr[2 * k] + byte_index;
    for (int byte = 0; byte < n; ++byte) out[byte] = static_cast<uint8_t>(a[k] >> (8 * byte));
  }
}

inline uint32_t dot_code(const DotThresholds& t, int32_t m) {
  uint32_t code = m < t.t0 ? 1u : 0u;
  code = m < t.t1 ? 2u : code;
  return m < t.t2 ? 3u : code;
}

template <int kInks, Rule kRule>
RefineKernel plain_2bit() {
  if (kRule == Rule::kQuad)
    return kInks == 4   ? halftone_2bit_4ink_quad
           : kInks == 6 ? halftone_2bit_6ink_quad
                        : halftone_2bit_7ink_quad;
  return kInks == 4 ? halftone_2bit_4ink_diag
         : kInks == 6 ? halftone_2bit_6ink_diag
                      : halftone_2bit_7ink_diag;
}

// The call's threshold triples as 16-bit values, four per entry (t0, t1,
// t2, 0); entry kNoTriple makes no dot. False when a threshold does not fit.
constexpr int kNoTriple = kInkValues;
using PackedTriples = int16_t[kInkValues + 1][4];

inline bool pack_triples(const DotThresholds* dt, PackedTriples& out) {
  if (!fits_int16(&dt[0].t0, 3 * kInkValues)) return false;
  for (int i = 0; i < kInkValues; ++i) {
    out[i][0] = static_cast<int16_t>(dt[i].t0);
    out[i][1] = static_cast<int16_t>(dt[i].t1);
    out[i][2] = static_cast<int16_t>(dt[i].t2);
    out[i][3] = 0;
  }
  for (int j = 0; j < 4; ++j) out[kNoTriple][j] = kNoDot;
  return true;
}

// The triples of four lanes' entries: lo = t0 of the four, t1 of the four;
// hi = t2 of the four, padding.
struct Four {
  __m128i lo, hi;
};

inline Four four_triples(const PackedTriples& p, int i0, int i1, int i2, int i3) {
  const __m128i x01 = _mm_unpacklo_epi16(load4x16(p[i0]), load4x16(p[i1]));
  const __m128i x23 = _mm_unpacklo_epi16(load4x16(p[i2]), load4x16(p[i3]));
  return {_mm_unpacklo_epi32(x01, x23), _mm_unpackhi_epi32(x01, x23)};
}

// Threshold vectors with lanes 0..3 from `a` (row A) and 4..7 from `b` (row B).
inline Triple rows_of(const Four& a, const Four& b) {
  return {_mm_unpacklo_epi64(a.lo, b.lo), _mm_unpackhi_epi64(a.lo, b.lo),
          _mm_unpacklo_epi64(a.hi, b.hi)};
}

// Entries of four planes at per-plane indices i[0..3].
inline Four plane_triples(const PackedTriples& p, const int16_t* i) {
  return four_triples(p, i[0], i[1], i[2], i[3]);
}

template <int kInks, Rule kRule>
int32_t vector_2bit(HalftoneContext* ctx, const KernelTables& tables) {
  const DotThresholds* dt = ctx->dot_thresholds;
  alignas(16) PackedTriples packed;
  if (!pack_triples(dt, packed)) return plain_2bit<kInks, kRule>()(ctx, tables);
  using Layout = InkLayout<kInks>;
  MtState* mt = &ctx->mt;
  const MatrixGeometry geometry = ctx->geometry;
  RAND(mt);

  int32_t offsets[7];
  matrix_start_offsets(geometry, ctx->start, ctx->line_no, offsets);
  uint8_t* addr[kPlaneSlots];
  plane_offsets(ctx->rows_out, ctx->plane_stride, ctx->rows, kInks, addr);
  const int32_t mask = geometry.width * geometry.height - 1;
  LinePointers lines = init_line_pointers(ctx->rows_in, ctx->rows);
  const int32_t* pattern = step_pattern[ctx->step_mode];
  int pattern_index = 0;
  const int16_t* m = ctx->matrix;
  const GridWeight* grid = ctx->grid;

  const uint32_t lead_r = RAND(mt) & 0xFEu;
  int32_t shift = 6;
  int32_t x = ctx->start;
  const int32_t end = ctx->start + ctx->count;
  const int32_t phase = ctx->phase;

  uint32_t lead[kPlaneSlots] = {};
  if (phase == 1 || phase == 3) {
    // Leading cell from the first pixel of each row, sample by sample.
    const uint8_t* rows_px[2] = {lines.rgb[0], lines.rgb[1]};
    const uint8_t attr[2] = {lines.attr[0][0], lines.attr[1][0]};
    advance_line_pointers(lines, 1);
    const uint32_t* entries[2];
    for (int row = 0; row < 2; ++row) {
      const uint32_t* table = attr[row] == 1 ? tables.attr_one : tables.other;
      const uint8_t* px = rows_px[row];
      entries[row] = lookup_entry(grid, table, Layout::kWords, px[0], px[1], px[2], lead_r);
    }
    advance_matrix_offsets(offsets, mask);
    const int32_t second = phase == 1 ? 4 : 0;
    for (int k = 0; k < kInks; ++k) {
      const int16_t* mk = m + offsets[k];
      const int ch = Layout::kOrder[k];
      const DotThresholds& ta = dt[2 * entry_channel(entries[0], ch)];
      const DotThresholds& tb = dt[2 * entry_channel(entries[1], ch)];
      lead[2 * k] |= (dot_code(ta, mk[0]) << 2 | dot_code(ta, mk[2])) << second;
      lead[2 * k + 1] |= (dot_code(tb, mk[1]) << 2 | dot_code(tb, mk[3])) << second;
    }
    shift = phase == 1 ? 2 : 14;
    x += 1;
  } else if (phase == 2) {
    shift = 2;
  }
  if (phase > 0) {
    uint32_t keep = 0;
    for (int i = 0; i < phase; ++i) keep |= 3u << dot_shift_table[i];
    for (int k = 0; k < kInks; ++k) {
      for (int i = 0; i < ctx->rows; ++i) {
        const int slot = 2 * k + i;
        lead[slot] = (lead[slot] & ~keep) | (*addr[slot] & keep);
      }
    }
  }
  Acc2 acc;
  {
    alignas(16) uint32_t a[8] = {}, b[8] = {};
    for (int k = 0; k < kInks; ++k) {
      a[k] = lead[2 * k];
      b[k] = lead[2 * k + 1];
    }
    for (int g = 0; g < 2; ++g) {
      acc.a[g] = _mm_load_si128(reinterpret_cast<const __m128i*>(a + 4 * g));
      acc.b[g] = _mm_load_si128(reinterpret_cast<const __m128i*>(b + 4 * g));
    }
  }

  uint32_t byte_index = 0;
  bool need_word = true;
  uint32_t r = 0;
  int32_t rounding = 0;
  bool restart = true;
  bool one_pixel = ctx->step_mode != 0;
  int32_t prev_r = 0, prev_g = 0, prev_b = 0;
  __m128i prev_v = _mm_setzero_si128();  // previous smoothed values (4 x ink scale), per plane lane
  const __m128i no_triple = _mm_set1_epi16(kNoTriple);
  MtCursor random(mt);

  while (x < end) {
    if (x == end - 1) one_pixel = true;
    const LinePointers cell = lines;
    if (one_pixel) {
      if (pattern[pattern_index] != 0) advance_line_pointers(lines, 1);
      if (pattern[++pattern_index] < 0) pattern_index = 0;
    } else {
      advance_line_pointers(lines, 2);
    }
    advance_plane_offsets<kInks>(offsets, mask);
    const int32_t shift1 = shift - 2;

    if (need_word) {
      const uint32_t w = random.Next();
      r = w & 0xFEu;
      rounding = static_cast<int32_t>(w);
      need_word = false;
    } else {
      r = 254 - r;
      rounding >>= 2;
      need_word = true;
    }
    const int32_t rounding_bit = rounding & 1;

    int32_t mean[3];
    const Kind kind = one_pixel ? classify<true, kRule>(cell, mean) : classify<false, kRule>(cell, mean);
    if (kind == Kind::kWhite) {
      restart = true;
    } else {
      CellEntries e[2];
      gather_all<kInks>(m, offsets, e);
      const __m128i count = _mm_cvtsi32_si128(shift1);
      // Entries of the packed triples per plane (planes beyond the ink
      // count take the one that makes no dot).
      if (kind == Kind::kUniform) {
        const uint8_t* a0 = cell.rgb[0];
        const bool smooth = !restart && within(a0[0], prev_r, 8) && within(a0[1], prev_g, 8) &&
                            within(a0[2], prev_b, 20);
        prev_r = a0[0];
        prev_g = a0[1];
        prev_b = a0[2];
        restart = false;
        const uint32_t* table = cell.attr[0][0] == 1 ? tables.attr_one : tables.other;
        const uint32_t* entry =
            lookup_entry(grid, table, Layout::kWords, mean[0], mean[1], mean[2], r);
        // v = 4c, or smoothed (4c + v' + rounding bit) >> 1 (at most 1020);
        // the index is v >> 1, but 2c for plane 2, whose v' is never read.
        const __m128i c = channel_lanes<kInks>(entry);
        const __m128i c4 = _mm_slli_epi16(c, 2);
        const __m128i v =
            smooth ? _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(c4, prev_v),
                                                  _mm_set1_epi16(static_cast<int16_t>(rounding_bit))),
                                    1)
                   : c4;
        prev_v = v;
        __m128i iv = select16(plane_two_lane(), _mm_slli_epi16(c, 1), _mm_srli_epi16(v, 1));
        // A value of 0 makes no dot in a uniform cell; nor do unused lanes.
        iv = select16(_mm_or_si128(_mm_cmpeq_epi16(iv, _mm_setzero_si128()), unused_lanes<kInks>()),
                      no_triple, iv);
        alignas(16) int16_t index[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(index), iv);
        const Four g0 = plane_triples(packed, index);
        const Triple t0 = rows_of(g0, g0);
        screen_group_2bit(t0, t0, e[0], count, acc.a[0], acc.b[0]);
        if (kInks > 4) {
          const Four g1 = plane_triples(packed, index + 4);
          const Triple t1 = rows_of(g1, g1);
          screen_group_2bit(t1, t1, e[1], count, acc.a[1], acc.b[1]);
        }
      } else {
        restart = true;
        // Samples A0, A1, B0, B1, each with its own attribute.
        const uint8_t* px[4];
        uint8_t attr[4];
        if (one_pixel) {
          px[0] = px[1] = cell.rgb[0];
          px[2] = px[3] = cell.rgb[1];
          attr[0] = attr[1] = cell.attr[0][0];
          attr[2] = attr[3] = cell.attr[1][0];
        } else {
          px[0] = cell.rgb[0];
          px[1] = cell.rgb[0] + 3;
          px[2] = cell.rgb[1];
          px[3] = cell.rgb[1] + 3;
          attr[0] = cell.attr[0][0];
          attr[1] = cell.attr[0][1];
          attr[2] = cell.attr[1][0];
          attr[3] = cell.attr[1][1];
        }
        const uint32_t* entries[4];
        for (int n = 0; n < 4; ++n) {
          const uint32_t* table = attr[n] == 1 ? tables.attr_one : tables.other;
          entries[n] =
              lookup_entry(grid, table, Layout::kWords, px[n][0], px[n][1], px[n][2], r);
        }
        // index[n][k]: sample n (A0, A1, B0, B1), plane k: 2 x channel byte.
        alignas(16) int16_t index[4][8];
        for (int n = 0; n < 4; ++n) {
          const __m128i iv = select16(unused_lanes<kInks>(), no_triple,
                                      _mm_slli_epi16(channel_lanes<kInks>(entries[n]), 1));
          _mm_store_si128(reinterpret_cast<__m128i*>(index[n]), iv);
        }
        for (int g = 0; g < (kInks > 4 ? 2 : 1); ++g) {
          const int o = 4 * g;
          const Triple first =
              rows_of(plane_triples(packed, index[0] + o), plane_triples(packed, index[2] + o));
          const Triple second =
              rows_of(plane_triples(packed, index[1] + o), plane_triples(packed, index[3] + o));
          screen_group_2bit(first, second, e[g], count, acc.a[g], acc.b[g]);
        }
      }
    }

    shift = shift1 & 7 ? shift1 - 2 : shift1 + 14;
    if (shift > 31) {
      write_acc_2bit<kInks>(addr, acc, byte_index, 4);
      for (int g = 0; g < 2; ++g) acc.a[g] = acc.b[g] = _mm_setzero_si128();
      byte_index += 4;
      shift = 6;
    }
    x += 2;
  }
  random.Store();

  const int32_t rem = (phase + ctx->count) % 16;
  const int n = (rem + 3) >> 2;
  if (n > 0 && shift != 6) write_acc_2bit<kInks>(addr, acc, byte_index, n);
  return 0;
}

#if defined(__i386__)
#define KV_VECTOR_ENTRY __attribute__((force_align_arg_pointer))
#else
#define KV_VECTOR_ENTRY
#endif

KV_VECTOR_ENTRY int32_t k1_4(HalftoneContext* c, const KernelTables& t) {
  return vector_1bit<4>(c, t);
}
KV_VECTOR_ENTRY int32_t k1_6(HalftoneContext* c, const KernelTables& t) {
  return vector_1bit<6>(c, t);
}
KV_VECTOR_ENTRY int32_t k1_7(HalftoneContext* c, const KernelTables& t) {
  return vector_1bit<7>(c, t);
}
KV_VECTOR_ENTRY int32_t k2q_4(HalftoneContext* c, const KernelTables& t) {
  return vector_2bit<4, Rule::kQuad>(c, t);
}
KV_VECTOR_ENTRY int32_t k2q_6(HalftoneContext* c, const KernelTables& t) {
  return vector_2bit<6, Rule::kQuad>(c, t);
}
KV_VECTOR_ENTRY int32_t k2q_7(HalftoneContext* c, const KernelTables& t) {
  return vector_2bit<7, Rule::kQuad>(c, t);
}
KV_VECTOR_ENTRY int32_t k2d_4(HalftoneContext* c, const KernelTables& t) {
  return vector_2bit<4, Rule::kDiagonal>(c, t);
}
KV_VECTOR_ENTRY int32_t k2d_6(HalftoneContext* c, const KernelTables& t) {
  return vector_2bit<6, Rule::kDiagonal>(c, t);
}
KV_VECTOR_ENTRY int32_t k2d_7(HalftoneContext* c, const KernelTables& t) {
  return vector_2bit<7, Rule::kDiagonal>(c, t);
}

constexpr VectorKernels kVectorKernels = {
    {k1_4, k1_6, k1_7}, {k2q_4, k2q_6, k2q_7}, {k2d_4, k2d_6, k2d_7}};
