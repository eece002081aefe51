// Vector screening kernels, one and two bits per dot, for 4, 6 and 7 inks.
// Included by screen_sse2.cpp, after its target attribute and inside an
// anonymous namespace; that file hands out kVectorKernels.
//
// The kernels do the per-cell work that decides the ink values (pixel
// classification, table lookup, smoothing, random numbers) exactly as the
// plain kernels do, and screen all planes of a cell at once: one 16-bit lane
// per plane, one vector per matrix entry of the cell. The results are kept
// as bytes of plane bits, one byte per output bit of a four-byte group, and
// turned into each plane's output bytes with sign masks when the group is
// full. One bit per dot compares the ink values with the engine's dot limits
// (the largest value that places no dot at each matrix entry); two bits per
// dot compare thresholds with the matrix on 16-bit lanes, so a call whose
// thresholds do not all fit is left to the plain kernel; a value that must
// not make a dot compares as -32768, which no matrix entry lies below.
//
// Needs: <algorithm>, <cstdint>, <cstring>, <emmintrin.h>, kernel_ops.h,
// refine_tables.h; a little-endian processor (x86).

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

inline __m128i load4x16(const int16_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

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

// A pixel's R, G, B bytes in the low three bytes of a word (three byte
// loads: the pixel may be the last of the row).
inline uint32_t pixel_word(const uint8_t* px) {
  return px[0] | static_cast<uint32_t>(px[1]) << 8 | static_cast<uint32_t>(px[2]) << 16;
}

// The same from four bytes, when the byte after the pixel belongs to a
// pixel the call reads too.
inline uint32_t pixel_word_ahead(const uint8_t* px) {
  uint32_t v;
  std::memcpy(&v, px, 4);
  return v & 0xFFFFFFu;
}

// Whether every channel of two pixel words lies within its limit of the
// other's: |a - b| <= the limit's byte, per byte.
inline bool bytes_within(uint32_t a, uint32_t b, __m128i limits) {
  const __m128i va = _mm_cvtsi32_si128(static_cast<int32_t>(a));
  const __m128i vb = _mm_cvtsi32_si128(static_cast<int32_t>(b));
  const __m128i d = _mm_or_si128(_mm_subs_epu8(va, vb), _mm_subs_epu8(vb, va));
  return (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(d, limits), _mm_setzero_si128())) & 7) ==
         7;
}

// The smoothing limits of R, G and B.
inline __m128i smoothing_limits() { return _mm_cvtsi32_si128(8 | 8 << 8 | 20 << 16); }

// Pixels the cell after cell n of the main loop starts from, for x step
// mode kStep: the step pattern's entry n % 4.
template <int kStep>
constexpr int32_t step_advance(int32_t n) {
  return kStep == 0 ? 2 : kStep == 1 ? 1 : kStep == 3 ? (n & 1) : (n & 3) == 3 ? 1 : 0;
}

// The pixel that cell n of the main loop starts from: the sum of the
// advances before it.
template <int kStep>
constexpr int32_t step_pixel(int32_t n) {
  return kStep == 0 ? 2 * n : kStep == 1 ? n : kStep == 3 ? n >> 1 : n >> 2;
}

// A pixel rounded onto the ink table's grid: the lower grid entry and the
// weights that move each channel one grid point up.
struct PixelGrid {
  const uint32_t* base;
  int32_t wr, wg, wb;
};

template <int kWords>
inline PixelGrid pixel_grid(const GridWeight* grid, const uint32_t* table, uint32_t px) {
  const GridWeight& r = grid[px & 0xFF];
  const GridWeight& g = grid[(px >> 8) & 0xFF];
  const GridWeight& b = grid[px >> 16];
  return {table + ((r.index * kLutPoints + g.index) * kLutPoints + b.index) * kWords, r.weight,
          g.weight, b.weight};
}

// The entry lookup_entry gives for the pixel and random threshold t.
template <int kWords>
inline const uint32_t* grid_entry(const PixelGrid& p, uint32_t t) {
  const int32_t ti = static_cast<int32_t>(t);
  return p.base + ((ti >= p.wr ? kLutPoints * kLutPoints : 0) + (ti >= p.wg ? kLutPoints : 0) +
                   (ti >= p.wb ? 1 : 0)) *
                      kWords;
}

// ---------------------------------------------------------------- one bit

// The four matrix entries of a cell for eight planes, one vector per entry
// with lane k for plane k: from the row-pair layout (entries 0 and 2 the
// left and right dots of row A, 1 and 3 those of row B). Planes beyond the
// ink count read zero lanes.
struct CellColumns {
  __m128i e[4];
};

template <int kInks>
inline CellColumns transpose_entries(const int16_t* const* p, int32_t i) {
  const __m128i x01 = _mm_unpacklo_epi16(load4x16(p[0] + i), load4x16(p[1] + i));
  const __m128i x23 = _mm_unpacklo_epi16(load4x16(p[2] + i), load4x16(p[3] + i));
  const __m128i y0 = _mm_unpacklo_epi32(x01, x23);  // entries 0, 1 of planes 0..3
  const __m128i y1 = _mm_unpackhi_epi32(x01, x23);  // entries 2, 3
  __m128i z0 = _mm_setzero_si128(), z1 = z0;
  if (kInks > 4) {
    const __m128i x45 = _mm_unpacklo_epi16(load4x16(p[4] + i), load4x16(p[5] + i));
    const __m128i x67 =
        kInks > 6 ? _mm_unpacklo_epi16(load4x16(p[6] + i), _mm_setzero_si128()) : z0;
    z0 = _mm_unpacklo_epi32(x45, x67);
    z1 = _mm_unpackhi_epi32(x45, x67);
  }
  return {{_mm_unpacklo_epi64(y0, z0), _mm_unpackhi_epi64(y0, z0), _mm_unpacklo_epi64(y1, z1),
           _mm_unpackhi_epi64(y1, z1)}};
}

// Dot masks of a cell as two bytes per row, bit k for plane k: where the
// plane's value lies above the entry's dot limit. Row A gets (right, left)
// in that byte order, row B likewise.
inline void cell_dot_bytes(__m128i s, const CellColumns& limits, uint8_t* row_a, uint8_t* row_b) {
  const __m128i left_a = _mm_cmpgt_epi16(s, limits.e[0]);
  const __m128i left_b = _mm_cmpgt_epi16(s, limits.e[1]);
  const __m128i right_a = _mm_cmpgt_epi16(s, limits.e[2]);
  const __m128i right_b = _mm_cmpgt_epi16(s, limits.e[3]);
  const uint16_t a = static_cast<uint16_t>(_mm_movemask_epi8(_mm_packs_epi16(right_a, left_a)));
  const uint16_t b = static_cast<uint16_t>(_mm_movemask_epi8(_mm_packs_epi16(right_b, left_b)));
  std::memcpy(row_a, &a, 2);
  std::memcpy(row_b, &b, 2);
}

// A row's group of four output bytes held as one byte per output bit, bit k
// for plane k: byte i holds bit i % 8 of output byte i / 8 (at one bit per
// dot, dot 8i + j lies at byte 8i + 7 - j), so that the sign bits of a byte
// vector, plane by plane, give the plane's output bytes.
struct DotGroup {
  alignas(16) uint8_t a[32];
  alignas(16) uint8_t b[32];
  void clear() {
    const __m128i zero = _mm_setzero_si128();
    for (int h = 0; h < 2; ++h) {
      _mm_store_si128(reinterpret_cast<__m128i*>(a + 16 * h), zero);
      _mm_store_si128(reinterpret_cast<__m128i*>(b + 16 * h), zero);
    }
  }
};

// Plane k's four output bytes of a row (byte i of the word is output byte i).
template <int kPlane>
inline uint32_t plane_word(__m128i lo, __m128i hi) {
  const uint32_t l = static_cast<uint32_t>(_mm_movemask_epi8(_mm_slli_epi16(lo, 7 - kPlane)));
  const uint32_t h = static_cast<uint32_t>(_mm_movemask_epi8(_mm_slli_epi16(hi, 7 - kPlane)));
  return l | h << 16;
}

template <int kInks>
inline void group_words(const DotGroup& g, uint32_t* words) {
  const __m128i a0 = _mm_load_si128(reinterpret_cast<const __m128i*>(g.a));
  const __m128i a1 = _mm_load_si128(reinterpret_cast<const __m128i*>(g.a + 16));
  const __m128i b0 = _mm_load_si128(reinterpret_cast<const __m128i*>(g.b));
  const __m128i b1 = _mm_load_si128(reinterpret_cast<const __m128i*>(g.b + 16));
  words[0] = plane_word<0>(a0, a1);
  words[1] = plane_word<0>(b0, b1);
  words[2] = plane_word<1>(a0, a1);
  words[3] = plane_word<1>(b0, b1);
  words[4] = plane_word<2>(a0, a1);
  words[5] = plane_word<2>(b0, b1);
  words[6] = plane_word<3>(a0, a1);
  words[7] = plane_word<3>(b0, b1);
  if (kInks > 4) {
    words[8] = plane_word<4>(a0, a1);
    words[9] = plane_word<4>(b0, b1);
    words[10] = plane_word<5>(a0, a1);
    words[11] = plane_word<5>(b0, b1);
  }
  if (kInks > 6) {
    words[12] = plane_word<6>(a0, a1);
    words[13] = plane_word<6>(b0, b1);
  }
}

template <int kInks>
RefineKernel plain_1bit() {
  return kInks == 4 ? halftone_1bit_4ink : kInks == 6 ? halftone_1bit_6ink : halftone_1bit_7ink;
}

// The per-plane matrix pointers of a run of cells in which no plane's walk
// wraps: cell n of the run reads p[k] + 4n.
template <int kInks>
inline int32_t start_run(const int16_t* base, const int32_t* offsets, int32_t mask,
                         const int16_t** p) {
  int32_t run = INT32_MAX;
  for (int k = 0; k < kInks; ++k) {
    p[k] = base + offsets[k];
    run = std::min(run, (mask - offsets[k]) / kCellEntries + 1);
  }
  for (int k = kInks; k < 8; ++k) p[k] = p[kInks - 1];
  return run;
}

template <int kInks, int kStep>
int32_t vector_1bit(HalftoneContext* ctx, const KernelTables& tables) {
  const int16_t* limits = tables.dot_limits;
  const int32_t* thresholds = ctx->binary_thresholds.value;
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
  LinePointers lines = init_line_pointers(ctx->rows_in, ctx->rows);

  const int32_t phase = ctx->phase;
  uint8_t lead[kPlaneSlots] = {};
  int32_t dot = phase;  // the first dot of the main loop within its group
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
    dot = phase + 1;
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
  // The lead bytes are the first output byte of the first group.
  uint32_t first_words[kPlaneSlots];
  for (int s = 0; s < kPlaneSlots; ++s) first_words[s] = lead[s];
  bool first_group = true;

  DotGroup group;
  group.clear();
  // Byte of the current cell's two dots in the group (right dot first).
  int32_t pos = (dot & ~7) + 6 - (dot & 7);

  const int32_t end = ctx->start + ctx->count;
  uint32_t out_offset = 0;
  uint32_t t = 0;
  int32_t noise_word = 0;
  bool pair_start = true;
  // The previous cell's pixel; the first cell is never smoothed.
  uint32_t prev_px = 0;
  bool first_cell = true;
  const __m128i smoothing = smoothing_limits();
  const uint8_t* rgb = lines.rgb[0];
  const uint8_t* attr = lines.attr[0];
  // Pixels before the last one the call reads may be read as four bytes.
  const int32_t cells = (end - x + 1) / 2;
  const uint8_t* read_ahead_end = rgb + 3 * step_pixel<kStep>(cells > 0 ? cells - 1 : 0);
  PixelGrid pixel = {};
  bool new_pixel = true;
  int32_t n = 0;                         // cells of the main loop so far
  __m128i prev_s = _mm_setzero_si128();  // the previous cell's values, per plane lane
  const __m128i used = _mm_andnot_si128(unused_lanes<kInks>(), _mm_set1_epi16(-1));
  MtCursor random(mt);

  // Cells of the current run of the matrix walk, and its pointers.
  for (int k = 0; k < kInks; ++k) offsets[k] = (offsets[k] + kCellEntries) & mask;
  const int16_t* p[8];
  int32_t run = start_run<kInks>(limits, offsets, mask, p);
  int32_t step = 0;  // entries into the run

  while (x < end) {
    if (step == run * kCellEntries) {
      for (int k = 0; k < kInks; ++k) offsets[k] = (offsets[k] + step) & mask;
      run = start_run<kInks>(limits, offsets, mask, p);
      step = 0;
    }
    // A cell on the previous cell's pixel keeps its grid place, and is
    // smoothed (its colour lies within every limit of itself).
    bool smoothed = !first_cell;
    if (kStep < 3 || new_pixel) {
      const uint32_t px = rgb < read_ahead_end ? pixel_word_ahead(rgb) : pixel_word(rgb);
      pixel = pixel_grid<Layout::kWords>(grid, *attr == 1 ? tables.attr_one : tables.other, px);
      smoothed = smoothed && bytes_within(px, prev_px, smoothing);
      prev_px = px;
    }
    first_cell = false;
    const int32_t advance = step_advance<kStep>(n++);
    new_pixel = advance != 0;
    rgb += 3 * advance;
    attr += advance;

    if (pair_start) {
      const uint32_t r = random.Next();
      t = r & 0xFEu;
      noise_word = static_cast<int32_t>(r);
    } else {
      t = 254 - t;
      noise_word >>= 2;
    }
    pair_start = !pair_start;
    const int32_t noise = noise_word & 3;

    const uint32_t* entry = grid_entry<Layout::kWords>(pixel, t);
    // v = 2 x channel byte; smoothed, every plane but plane 2 takes
    // (3 s' + v + noise) >> 2 (at most 510: 16-bit lanes suffice).
    const __m128i v = _mm_and_si128(_mm_slli_epi16(channel_lanes<kInks>(entry), 1), used);
    __m128i sv = v;
    if (smoothed) {
      const __m128i sum =
          _mm_add_epi16(_mm_add_epi16(prev_s, _mm_slli_epi16(prev_s, 1)),
                        _mm_add_epi16(v, _mm_set1_epi16(static_cast<int16_t>(noise))));
      sv = _mm_and_si128(select16(plane_two_lane(), v, _mm_srli_epi16(sum, 2)), used);
    }
    prev_s = sv;
    cell_dot_bytes(sv, transpose_entries<kInks>(p, step), group.a + pos, group.b + pos);
    step += kCellEntries;

    pos = pos & 7 ? pos - 2 : pos + 14;
    if (pos > 31) {
      uint32_t words[kPlaneSlots];
      group_words<kInks>(group, words);
      if (first_group) {
        for (int s = 0; s < 2 * kInks; ++s) words[s] |= first_words[s];
        first_group = false;
      }
      for (int k = 0; k < kInks; ++k) {
        std::memcpy(addr[2 * k + 1] + out_offset, &words[2 * k + 1], 4);
        std::memcpy(addr[2 * k] + out_offset, &words[2 * k], 4);
      }
      group.clear();
      pos = 6;
      out_offset += 4;
    }
    x += 2;
  }
  random.Store();

  // The bytes of the call not yet written, byte by byte, every plane's row B
  // then row A, as the plain kernel writes them.
  const uint32_t call_bytes = (static_cast<uint32_t>(phase + ctx->count) + 7) / 8;
  const uint32_t tail = call_bytes > out_offset ? call_bytes - out_offset : 0;
  if (tail > 0) {
    uint32_t words[kPlaneSlots];
    group_words<kInks>(group, words);
    if (first_group) {
      for (int s = 0; s < 2 * kInks; ++s) words[s] |= first_words[s];
    }
    for (uint32_t byte = 0; byte < tail && byte < 4; ++byte) {
      const int shift = 8 * static_cast<int>(byte);
      for (int k = 0; k < kInks; ++k) {
        addr[2 * k + 1][out_offset + byte] = static_cast<uint8_t>(words[2 * k + 1] >> shift);
        addr[2 * k][out_offset + byte] = static_cast<uint8_t>(words[2 * k] >> shift);
      }
    }
  }
  return 0;
}

// ---------------------------------------------------------------- two bits

enum class Rule { kQuad, kDiagonal };

constexpr int32_t kWhiteSum = 3060;
constexpr int32_t kSpread = 23;

inline int32_t pixel_sum(const uint8_t* px) { return px[0] + px[1] + px[2]; }

enum class Kind { kWhite, kUniform, kVaries };

// Classifies a two-pixel cell: white when its twelve colour bytes add up to
// kWhiteSum, uniform when every channel passes the rule's spread tests, in
// which case mean receives its mean colour.
template <Rule kRule>
inline Kind classify(const LinePointers& cell, int32_t* mean) {
  const uint8_t* a0 = cell.rgb[0];
  const uint8_t* b0 = cell.rgb[1];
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
    mean[c] =
        kRule == Rule::kDiagonal ? (a0[c] + b1[c]) >> 1 : (a0[c] + a1[c] + b0[c] + b1[c]) >> 2;
  return Kind::kUniform;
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
  return kInks == 4   ? halftone_2bit_4ink_diag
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

// The thresholds of eight planes, lane k for plane k, from the triples of
// the per-plane indices (16-bit lanes of iv; planes beyond the ink count
// take kNoTriple).
struct PlaneTriples {
  __m128i t0, t1, t2;
};

template <int kInks>
inline PlaneTriples plane_triples(const PackedTriples& p, __m128i iv) {
  alignas(16) int16_t i[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(i), iv);
  const __m128i x01 = _mm_unpacklo_epi16(load4x16(p[i[0]]), load4x16(p[i[1]]));
  const __m128i x23 = _mm_unpacklo_epi16(load4x16(p[i[2]]), load4x16(p[i[3]]));
  const __m128i y0 = _mm_unpacklo_epi32(x01, x23);  // t0, t1 of planes 0..3
  const __m128i y1 = _mm_unpackhi_epi32(x01, x23);  // t2, padding
  __m128i z0 = _mm_set1_epi16(kNoDot), z1 = z0;
  if (kInks > 4) {
    const __m128i x45 = _mm_unpacklo_epi16(load4x16(p[i[4]]), load4x16(p[i[5]]));
    const __m128i x67 =
        _mm_unpacklo_epi16(load4x16(p[kInks > 6 ? i[6] : kNoTriple]), load4x16(p[kNoTriple]));
    z0 = _mm_unpacklo_epi32(x45, x67);
    z1 = _mm_unpackhi_epi32(x45, x67);
  }
  return {_mm_unpacklo_epi64(y0, z0), _mm_unpackhi_epi64(y0, z0), _mm_unpacklo_epi64(y1, z1)};
}

// The triples of one sample pixel, looked up in its attribute's table with
// each value doubled; unused lanes take no triple.
template <int kInks>
inline PlaneTriples sample_triples(const PackedTriples& packed, const GridWeight* grid,
                                   const KernelTables& tables, const uint8_t* px, uint8_t attr,
                                   uint32_t r) {
  const uint32_t* table = attr == 1 ? tables.attr_one : tables.other;
  const uint32_t* entry =
      lookup_entry(grid, table, InkLayout<kInks>::kWords, px[0], px[1], px[2], r);
  return plane_triples<kInks>(packed, select16(unused_lanes<kInks>(), _mm_set1_epi16(kNoTriple),
                                               _mm_slli_epi16(channel_lanes<kInks>(entry), 1)));
}

// The low and high bits of the 2-bit codes of eight planes against one
// matrix entry vector (3 if m < t2, else 2 if m < t1, else 1 if m < t0,
// else 0), as the two bytes of a sign mask, bit k for plane k.
inline uint16_t code_bits(const PlaneTriples& t, __m128i m) {
  const __m128i c1 = _mm_cmpgt_epi16(t.t0, m);
  const __m128i c2 = _mm_cmpgt_epi16(t.t1, m);
  const __m128i c3 = _mm_cmpgt_epi16(t.t2, m);
  const __m128i hi = _mm_or_si128(c2, c3);
  const __m128i lo = _mm_or_si128(c3, _mm_andnot_si128(c2, c1));
  return static_cast<uint16_t>(_mm_movemask_epi8(_mm_packs_epi16(lo, hi)));
}

// A cell's four bytes of one row in its group (byte i of the group holding
// bit i % 8 of output byte i / 8): the low and high bits of its second
// position, then of its first.
inline void store_codes(uint8_t* out, uint16_t first, uint16_t second) {
  const uint32_t v = second | static_cast<uint32_t>(first) << 16;
  std::memcpy(out, &v, 4);
}

// Where cell c (0..7) of a group keeps its four bytes: the first cell of an
// output byte takes its upper four bits.
inline int32_t cell_bytes(int32_t c) { return 8 * (c >> 1) + 4 * ((c & 1) ^ 1); }

// Classifies a one-pixel cell from its two pixel words: white when both are
// white, uniform when every channel of A lies within 23 of B's (mean: the
// floor of the two halves' sum, per byte).
inline Kind classify_one_pixel(uint32_t a, uint32_t b, uint32_t* mean) {
  if ((a & b) == 0xFFFFFFu) return Kind::kWhite;
  if (!bytes_within(a, b, _mm_set1_epi8(kSpread))) return Kind::kVaries;
  *mean = (a & b) + (((a ^ b) & 0xFEFEFEu) >> 1);
  return Kind::kUniform;
}

template <int kInks, Rule kRule, int kStep>
int32_t vector_2bit(HalftoneContext* ctx, const KernelTables& tables, const PackedTriples& packed) {
  const DotThresholds* dt = ctx->dot_thresholds;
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
  int32_t n_cell = 0;  // cells of the main loop so far
  const int16_t* m = ctx->matrix;
  const GridWeight* grid = ctx->grid;

  const uint32_t lead_r = RAND(mt) & 0xFEu;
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
    x += 1;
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
  bool first_group = true;
  DotGroup group;
  group.clear();
  // The cell's place in its group of eight (sixteen positions).
  int32_t cell_slot = (phase + 1) / 2;

  uint32_t byte_index = 0;
  bool need_word = true;
  uint32_t r = 0;
  int32_t rounding = 0;
  bool restart = true;
  bool one_pixel = kStep != 0;
  uint32_t prev_a = 0;  // pixel A of the last uniform cell
  const __m128i smoothing = smoothing_limits();
  __m128i prev_v = _mm_setzero_si128();  // previous smoothed values (4 x ink scale), per plane lane
  const __m128i no_triple = _mm_set1_epi16(kNoTriple);
  const __m128i unused = unused_lanes<kInks>();
  MtCursor random(mt);

  // Pixels before the last one the call reads may be read as four bytes.
  const int32_t cells = (end - x + 1) / 2;
  const uint8_t* read_ahead_end =
      lines.rgb[0] + 3 * step_pixel<kStep>(kStep != 0 && cells > 0 ? cells - 1 : 0);
  for (int k = 0; k < kInks; ++k) offsets[k] = (offsets[k] + kCellEntries) & mask;
  const int16_t* p[8];
  int32_t run = start_run<kInks>(m, offsets, mask, p);
  int32_t step = 0;

  while (x < end) {
    if (step == run * kCellEntries) {
      for (int k = 0; k < kInks; ++k) offsets[k] = (offsets[k] + step) & mask;
      run = start_run<kInks>(m, offsets, mask, p);
      step = 0;
    }
    if (kStep == 0 && x == end - 1) one_pixel = true;
    const LinePointers cell = lines;
    // A one-pixel cell moves on by one pixel where the pattern moves at all.
    advance_line_pointers(lines, one_pixel ? (step_advance<kStep>(n_cell) != 0 ? 1 : 0) : 2);
    ++n_cell;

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

    const bool ahead = cell.rgb[0] < read_ahead_end;
    const uint32_t pa = ahead ? pixel_word_ahead(cell.rgb[0]) : pixel_word(cell.rgb[0]);
    int32_t mean[3];
    Kind kind;
    if (one_pixel) {
      uint32_t packed_mean = 0;
      const uint32_t pb = ahead ? pixel_word_ahead(cell.rgb[1]) : pixel_word(cell.rgb[1]);
      kind = classify_one_pixel(pa, pb, &packed_mean);
      mean[0] = static_cast<int32_t>(packed_mean & 0xFF);
      mean[1] = static_cast<int32_t>((packed_mean >> 8) & 0xFF);
      mean[2] = static_cast<int32_t>(packed_mean >> 16);
    } else {
      kind = classify<kRule>(cell, mean);
    }
    if (kind == Kind::kWhite) {
      restart = true;
    } else {
      const CellColumns e = transpose_entries<kInks>(p, step);
      uint8_t* out_a = group.a + cell_bytes(cell_slot);
      uint8_t* out_b = group.b + cell_bytes(cell_slot);
      if (kind == Kind::kUniform) {
        const bool smooth = !restart && bytes_within(pa, prev_a, smoothing);
        prev_a = pa;
        restart = false;
        const uint32_t* table = cell.attr[0][0] == 1 ? tables.attr_one : tables.other;
        const uint32_t* entry =
            lookup_entry(grid, table, Layout::kWords, mean[0], mean[1], mean[2], r);
        // v = 4c, or smoothed (4c + v' + rounding bit) >> 1 (at most 1020);
        // the index is v >> 1, but 2c for plane 2, whose v' is never read.
        const __m128i c = channel_lanes<kInks>(entry);
        const __m128i c4 = _mm_slli_epi16(c, 2);
        const __m128i v =
            smooth
                ? _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(c4, prev_v),
                                               _mm_set1_epi16(static_cast<int16_t>(rounding_bit))),
                                 1)
                : c4;
        prev_v = v;
        __m128i iv = select16(plane_two_lane(), _mm_slli_epi16(c, 1), _mm_srli_epi16(v, 1));
        // A value of 0 makes no dot in a uniform cell; nor do unused lanes.
        iv =
            select16(_mm_or_si128(_mm_cmpeq_epi16(iv, _mm_setzero_si128()), unused), no_triple, iv);
        const PlaneTriples t = plane_triples<kInks>(packed, iv);
        store_codes(out_a, code_bits(t, e.e[0]), code_bits(t, e.e[2]));
        store_codes(out_b, code_bits(t, e.e[1]), code_bits(t, e.e[3]));
      } else {
        restart = true;
        // Samples A0, A1, B0, B1, each with its own attribute; a one-pixel
        // cell's A1 and B1 are A0 and B0.
        const uint8_t* pa0 = cell.rgb[0];
        const uint8_t* pb0 = cell.rgb[1];
        const PlaneTriples a0 =
            sample_triples<kInks>(packed, grid, tables, pa0, cell.attr[0][0], r);
        const PlaneTriples b0 =
            sample_triples<kInks>(packed, grid, tables, pb0, cell.attr[1][0], r);
        if (one_pixel) {
          store_codes(out_a, code_bits(a0, e.e[0]), code_bits(a0, e.e[2]));
          store_codes(out_b, code_bits(b0, e.e[1]), code_bits(b0, e.e[3]));
        } else {
          const PlaneTriples a1 =
              sample_triples<kInks>(packed, grid, tables, pa0 + 3, cell.attr[0][1], r);
          const PlaneTriples b1 =
              sample_triples<kInks>(packed, grid, tables, pb0 + 3, cell.attr[1][1], r);
          store_codes(out_a, code_bits(a0, e.e[0]), code_bits(a1, e.e[2]));
          store_codes(out_b, code_bits(b0, e.e[1]), code_bits(b1, e.e[3]));
        }
      }
    }
    step += kCellEntries;

    if (++cell_slot == 8) {
      uint32_t words[kPlaneSlots];
      group_words<kInks>(group, words);
      if (first_group) {
        for (int s = 0; s < 2 * kInks; ++s) words[s] |= lead[s];
        first_group = false;
      }
      for (int k = 0; k < kInks; ++k) {
        std::memcpy(addr[2 * k + 1] + byte_index, &words[2 * k + 1], 4);
        std::memcpy(addr[2 * k] + byte_index, &words[2 * k], 4);
      }
      group.clear();
      byte_index += 4;
      cell_slot = 0;
    }
    x += 2;
  }
  random.Store();

  // The last group's first n bytes, every plane's row B then row A.
  const int32_t rem = (phase + ctx->count) % 16;
  const int n = (rem + 3) >> 2;
  if (n > 0 && cell_slot != 0) {
    uint32_t words[kPlaneSlots];
    group_words<kInks>(group, words);
    if (first_group) {
      for (int s = 0; s < 2 * kInks; ++s) words[s] |= lead[s];
    }
    for (int k = 0; k < kInks; ++k) {
      for (int i = 1; i >= 0; --i) {
        uint8_t* out = addr[2 * k + i] + byte_index;
        for (int byte = 0; byte < n; ++byte)
          out[byte] = static_cast<uint8_t>(words[2 * k + i] >> (8 * byte));
      }
    }
  }
  return 0;
}

#if defined(__i386__)
#define KV_VECTOR_ENTRY __attribute__((force_align_arg_pointer))
#else
#define KV_VECTOR_ENTRY
#endif

template <int kInks>
int32_t one_bit(HalftoneContext* c, const KernelTables& t) {
  if (t.dot_limits == nullptr) return plain_1bit<kInks>()(c, t);
  switch (c->step_mode) {
    case 0:
      return vector_1bit<kInks, 0>(c, t);
    case 1:
      return vector_1bit<kInks, 1>(c, t);
    case 3:
      return vector_1bit<kInks, 3>(c, t);
    default:
      return vector_1bit<kInks, 7>(c, t);
  }
}

template <int kInks, Rule kRule>
int32_t two_bit(HalftoneContext* c, const KernelTables& t) {
  alignas(16) PackedTriples packed;
  if (!pack_triples(c->dot_thresholds, packed)) return plain_2bit<kInks, kRule>()(c, t);
  switch (c->step_mode) {
    case 0:
      return vector_2bit<kInks, kRule, 0>(c, t, packed);
    case 1:
      return vector_2bit<kInks, kRule, 1>(c, t, packed);
    case 3:
      return vector_2bit<kInks, kRule, 3>(c, t, packed);
    default:
      return vector_2bit<kInks, kRule, 7>(c, t, packed);
  }
}

KV_VECTOR_ENTRY int32_t k1_4(HalftoneContext* c, const KernelTables& t) { return one_bit<4>(c, t); }
KV_VECTOR_ENTRY int32_t k1_6(HalftoneContext* c, const KernelTables& t) { return one_bit<6>(c, t); }
KV_VECTOR_ENTRY int32_t k1_7(HalftoneContext* c, const KernelTables& t) { return one_bit<7>(c, t); }
KV_VECTOR_ENTRY int32_t k2q_4(HalftoneContext* c, const KernelTables& t) {
  return two_bit<4, Rule::kQuad>(c, t);
}
KV_VECTOR_ENTRY int32_t k2q_6(HalftoneContext* c, const KernelTables& t) {
  return two_bit<6, Rule::kQuad>(c, t);
}
KV_VECTOR_ENTRY int32_t k2q_7(HalftoneContext* c, const KernelTables& t) {
  return two_bit<7, Rule::kQuad>(c, t);
}
KV_VECTOR_ENTRY int32_t k2d_4(HalftoneContext* c, const KernelTables& t) {
  return two_bit<4, Rule::kDiagonal>(c, t);
}
KV_VECTOR_ENTRY int32_t k2d_6(HalftoneContext* c, const KernelTables& t) {
  return two_bit<6, Rule::kDiagonal>(c, t);
}
KV_VECTOR_ENTRY int32_t k2d_7(HalftoneContext* c, const KernelTables& t) {
  return two_bit<7, Rule::kDiagonal>(c, t);
}

constexpr VectorKernels kVectorKernels = {
    {k1_4, k1_6, k1_7}, {k2q_4, k2q_6, k2q_7}, {k2d_4, k2d_6, k2d_7}};
