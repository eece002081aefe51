// The cascaded three-level error diffusion's line loop and its five kernels:
// large, medium and small dot decisions, each on an error line of its own,
// with error footprints chosen by kernel, layer amount and matrix bit 0.
#include <algorithm>

#include "halftone/original/original_work.h"

namespace {

// Offsets from..to (inclusive) of one footprint that share a weight.
struct Span {
  int8_t from;
  int8_t to;
  int8_t weight;
};

// Where a dot's error goes: spans to the right (pending dots of this line)
// and below (the next line), the next line's weight at the dot itself, and
// the carry (the next line's weight at the dot to the right).
struct Footprint {
  Span spans[6];
  int8_t below0;
  int8_t carry;
  bool halves;  // weights in halves of the error: one half is e >> 1
};

// Cascade kernels by output resolution.
enum Kernel { kK1, kK2, kK3, kK4, kK5 };

// clang-format off
constexpr Footprint kK1Dot0      = {{{1, 1, 8}, {2, 2, 4}, {-2, -1, 4}}, 8, 4, false};
constexpr Footprint kK1Dot1      = {{{1, 2, 4}, {3, 5, 2}, {-4, -2, 2}, {-1, -1, 4}}, 4, 4, false};
constexpr Footprint kK1Dot1B0    = {{{1, 2, 4}, {3, 4, 2}, {-4, -2, 2}, {-1, -1, 4}}, 6, 4, false};
constexpr Footprint kK1Dot2      = {{{1, 3, 3}, {4, 7, 1}, {-7, -6, 1}, {-5, -2, 2}, {-1, -1, 3}}, 3, 3, false};
constexpr Footprint kK1Dot3      = {{{1, 4, 2}, {5, 10, 1}, {-10, -5, 1}, {-4, -1, 2}}, 2, 2, false};
constexpr Footprint kK1Dot3B0    = {{{1, 4, 2}, {5, 9, 1}, {11, 11, 1}, {-10, -5, 1}, {-4, -1, 2}}, 2, 2, false};
constexpr Footprint kK1NoDotWide = {{{1, 1, 8}, {2, 2, 4}, {-2, -1, 4}}, 8, 4, false};
constexpr Footprint kK1NoDotMed  = {{{1, 1, 8}, {2, 2, 4}, {-2, -2, 4}, {-1, -1, 8}}, 8, 0, false};
constexpr Footprint kK1NoDotSmall = {{{1, 1, 8}, {2, 2, 4}, {-2, -1, 4}}, 12, 0, false};

constexpr Footprint kK2Dot0   = {{{1, 2, 4}, {-1, -1, 8}}, 8, 8, false};
constexpr Footprint kK2Dot1   = {{{1, 1, 4}, {2, 2, 2}, {-2, -2, 2}, {-1, -1, 4}}, 16, 4, false};
constexpr Footprint kK2Dot2   = {{{1, 4, 2}, {-4, -2, 2}, {-1, -1, 4}}, 8, 6, false};
constexpr Footprint kK2Dot3   = {{{1, 4, 2}, {5, 11, 1}, {-9, -5, 1}, {-4, -1, 2}}, 2, 2, false};
constexpr Footprint kK2NoDotHi = {{{1, 1, 4}, {2, 2, 2}, {-2, -2, 2}, {-1, -1, 4}}, 16, 4, false};
constexpr Footprint kK2NoDotLo = {{{1, 1, 8}, {-1, -1, 8}}, 16, 0, false};

constexpr Footprint kK3Dot0  = {{{1, 2, 4}, {3, 4, 2}, {-4, -3, 2}, {-2, -1, 4}}, 4, 4, false};
constexpr Footprint kK3Dot1  = {{{1, 2, 4}, {3, 6, 2}, {-6, -2, 2}, {-1, -1, 4}}, 4, 0, false};
constexpr Footprint kK3Dot2  = {{{1, 4, 2}, {5, 9, 1}, {-11, -5, 1}, {-4, -1, 2}}, 2, 2, false};
constexpr Footprint kK3NoDot = {{{1, 1, 16}, {2, 3, 2}, {-3, -1, 2}}, 4, 2, false};

constexpr Footprint kK4Dot0    = {{{1, 2, 4}, {3, 4, 2}, {-4, -3, 2}, {-2, -1, 4}}, 4, 4, false};
constexpr Footprint kK4Dot1    = {{{1, 3, 3}, {4, 5, 2}, {6, 7, 1}, {-7, -6, 1}, {-5, -4, 2}, {-3, -1, 3}}, 2, 0, false};
constexpr Footprint kK4Dot2    = {{{1, 5, 2}, {6, 10, 1}, {-10, -6, 1}, {-5, -1, 2}}, 2, 0, false};
constexpr Footprint kK4NoDot   = {{{1, 1, 8}, {2, 2, 4}, {-3, -1, 4}}, 8, 0, false};
constexpr Footprint kK4NoDotB0 = {{{1, 3, 4}, {-2, -2, 4}, {-1, -1, 8}}, 8, 0, false};

constexpr Footprint kK5Dot0   = {{{1, 5, 2}, {6, 10, 1}, {-10, -6, 1}, {-5, -1, 2}}, 2, 0, false};
constexpr Footprint kK5Dot1   = {{{1, 4, 2}, {5, 9, 1}, {-11, -5, 1}, {-4, -1, 2}}, 2, 2, false};
constexpr Footprint kK5Dot2   = {{{1, 1, 2}, {2, 13, 1}, {-13, -2, 1}, {-1, -1, 2}}, 2, 2, false};
constexpr Footprint kK5Dot3   = {{{1, 9, 2}, {10, 21, 1}, {-23, -10, 1}, {-9, -1, 2}}, 1, 1, true};
constexpr Footprint kK5NoDotHi = {{{1, 2, 8}, {3, 3, 4}, {4, 4, 2}, {-4, -1, 2}}, 2, 0, false};
constexpr Footprint kK5NoDotMid = {{{1, 1, 16}, {2, 3, 2}, {-4, -1, 2}}, 4, 0, false};
// clang-format on

// The three layers of the cascade, in decision order.
enum Layer { kLarge, kMedium, kSmall };

const Footprint& dot_footprint(Kernel k, const int32_t* lv, int32_t a, bool b0) {
  switch (k) {
    case kK1:
      if (a > lv[0]) return kK1Dot0;
      if (a > lv[1]) return b0 ? kK1Dot1B0 : kK1Dot1;
      if (a > lv[2]) return kK1Dot2;
      return b0 ? kK1Dot3B0 : kK1Dot3;
    case kK2:
      if (a > lv[0]) return kK2Dot0;
      if (a > lv[1]) return kK2Dot1;
      if (a > lv[2]) return kK2Dot2;
      return kK2Dot3;
    case kK3:
      if (a > 11) return kK3Dot0;
      if (a > 6) return kK3Dot1;
      return kK3Dot2;
    case kK4:
      if (a > lv[0]) return kK4Dot0;
      if (a > lv[1]) return kK4Dot1;
      return kK4Dot2;
    default:
      if (a > 15) return kK5Dot0;
      if (a > 5) return kK5Dot1;
      if (a > 1) return kK5Dot2;
      return kK5Dot3;
  }
}

const Footprint& no_dot_footprint(Kernel k, const int32_t* lv, Layer layer, int32_t a, bool b0) {
  switch (k) {
    case kK1:
      if (layer == kLarge) return kK1NoDotWide;
      if (layer == kMedium) return a > lv[0] ? kK1NoDotWide : kK1NoDotMed;
      return kK1NoDotSmall;
    case kK2:
      return a > lv[1] ? kK2NoDotHi : kK2NoDotLo;
    case kK3:
      return kK3NoDot;
    case kK4:
      return b0 ? kK4NoDotB0 : kK4NoDot;
    default:
      if (a > 15) return kK5NoDotHi;
      if (a > 1) return kK5NoDotMid;
      return b0 ? kK4NoDotB0 : kK4NoDot;
  }
}

// Weight w of the error e: whole multiples, or halves (one half is e >> 1).
inline int32_t weigh(int32_t w, int32_t e, bool halves) {
  const uint32_t ue = static_cast<uint32_t>(e);
  if (!halves) return static_cast<int32_t>(static_cast<uint32_t>(w) * ue);
  const uint32_t whole = static_cast<uint32_t>(w >> 1) * ue;
  return static_cast<int32_t>(whole + ((w & 1) ? static_cast<uint32_t>(e >> 1) : 0u));
}

// Spreads e from dot x: the shares go to their entries, the next line's share
// at x replaces the dot's entry and the share at x + 1 becomes the carry.
inline void spread(int32_t* line, int32_t x, int32_t e, const Footprint& f, int32_t& carry) {
  for (const Span& s : f.spans) {
    if (s.weight == 0) break;
    const int32_t v = weigh(s.weight, e, f.halves);
    for (int o = s.from; o <= s.to; ++o) err_add(line[x + o], v);
  }
  line[x] = static_cast<int32_t>(static_cast<uint32_t>(carry) +
                                 static_cast<uint32_t>(weigh(f.below0, e, f.halves)));
  carry = weigh(f.carry, e, f.halves);
}

// A layer below the decided one hands half its entry on to the right.
inline void pass_through(int32_t* line, int32_t x, int32_t& carry) {
  const int32_t h = line[x] >> 1;
  err_add(line[x + 1], h);
  line[x] = static_cast<int32_t>(static_cast<uint32_t>(h) + static_cast<uint32_t>(carry));
  carry = 0;
}

// The dropped error of an empty layer: only the carry reaches the next line.
inline void drop(int32_t* line, int32_t x, int32_t& carry) {
  line[x] = carry;
  carry = 0;
}

// The error an entry holds, back on the amount scale (rounded).
inline int32_t received(int32_t entry) {
  return static_cast<int32_t>(static_cast<uint32_t>(entry) + 16u) >> 5;
}

Kernel choose_kernel(const ConversionOptions& o) {
  const int64_t x = o.x_dpi, y = o.y_dpi;
  if (x == 2880 && y == 720) return kK5;
  if (x == 720 && y == 360) return kK3;
  if (x == y) return kK1;
  if (x == 2 * y) return kK4;
  if (2 * x == y) return kK2;
  return kK1;
}

// One line of 2-bit codes, dots start .. start + count - 1.
int32_t cascade_row(OriginalWorkStruct* w, Kernel k, const uint8_t* src, uint8_t* dst,
                    int32_t phase, uint32_t count, uint32_t start, uint32_t line_no) {
  if (static_cast<uint64_t>(start) + count > static_cast<uint64_t>(line_width(w))) {
    return kOrigLineRange;
  }
  int32_t* el = error_line(w, 0);
  int32_t* em = error_line(w, 1);
  int32_t* es = error_line(w, 2);
  int32_t cl = 0, cm = 0, cs = 0;
  const uint16_t* matrix = block_ptr<uint16_t>(w, kBlockMatrix) +
                           (line_no % static_cast<uint32_t>(w->matrix_height)) * w->matrix_width;
  const uint32_t wmask = static_cast<uint32_t>(w->matrix_width - 1);
  const int16_t* jitter = block_ptr<int16_t>(w, kBlockLevels);
  const int32_t j = jitter[0];
  const DotSplit* split = block_ptr<DotSplit>(w, kBlockDotSplit);
  const int16_t* thr = block_ptr<int16_t>(w, kBlockThresholds);
  const int32_t* lv = w->footprint_levels;
  const int32_t step = w->options.x_step;
  const bool pairs = k == kK2 && step == -1;
  const bool drops = k != kK3;
  const int32_t large_mod = k == kK3 ? 1 : 0;
  const int32_t medium_mod = k == kK3 ? -1 : 1;

  // Codes fill each byte from the top; earlier dots of the first byte stay.
  uint8_t acc = static_cast<uint8_t>(dst[0] & ~(0xFF >> (2 * phase)));
  int shift = 6 - 2 * phase;
  uint8_t* out = dst;

  for (uint32_t i = 0; i < count; ++i) {
    const int32_t x = static_cast<int32_t>(start + i);
    int32_t v;
    bool force_small = false;
    if (pairs) {
      const uint8_t a = src[2 * i], b = src[2 * i + 1];
      v = std::min(a, b);
      force_small = (a ^ b) == 0xFF;
    } else {
      v = src[step == 1 ? i >> 1 : i];
    }
    int code = 0;
    if (v == 255) {
      drop(el, x, cl);
      drop(em, x, cm);
      drop(es, x, cs);
    } else {
      const uint32_t m = matrix[static_cast<uint32_t>(x) & wmask];
      const bool b0 = (m & 1) != 0;
      const int32_t mod = noise_table[m & 0xFE];
      const uint32_t m24 = matrix[static_cast<uint32_t>(x + 24) & wmask];
      const int32_t level = jitter[static_cast<int32_t>(m24 % static_cast<uint32_t>(j)) + v + 1];
      const DotSplit& d = split[level];
      const int32_t amt_l = d.large, amt_m = d.medium, amt_s = d.small;
      const int32_t tl = amt_l + received(el[x]);
      if (tl > thr[amt_l] + large_mod * mod) {
        code = 3;
        spread(el, x, tl - 255, dot_footprint(k, lv, amt_l, b0), cl);
        pass_through(em, x, cm);
        pass_through(es, x, cs);
      } else {
        if (amt_l == 0 && drops) {
          drop(el, x, cl);
        } else {
          spread(el, x, tl, no_dot_footprint(k, lv, kLarge, amt_l, b0), cl);
        }
        const int32_t tm = amt_m + received(em[x]);
        if (tm > thr[amt_m] + medium_mod * mod) {
          code = 2;
          spread(em, x, tm - 255, dot_footprint(k, lv, amt_m, b0), cm);
          pass_through(es, x, cs);
        } else {
          if (amt_m == 0 && drops) {
            drop(em, x, cm);
          } else {
            spread(em, x, tm, no_dot_footprint(k, lv, kMedium, amt_m, b0), cm);
          }
          const int32_t ts = amt_s + received(es[x]);
          if (ts > thr[amt_s] + mod) {
            code = 1;
            spread(es, x, ts - 255, dot_footprint(k, lv, amt_s, b0), cs);
          } else {
            spread(es, x, ts, no_dot_footprint(k, lv, kSmall, amt_s, b0), cs);
          }
        }
      }
      if (force_small && level == 0) code = 1;
    }
    acc = static_cast<uint8_t>(acc | (code << shift));
    shift -= 2;
    if (shift < 0) {
      *out++ = acc;
      acc = 0;
      shift = 6;
    }
  }
  if (count > 0 && shift != 6) *out = acc;
  return kOrigOk;
}

// Repeats each source pixel replication times into the expansion buffer.
const uint8_t* expand_row(OriginalWorkStruct* w, const uint8_t* src, uint32_t count) {
  uint8_t* buf = block_ptr<uint8_t>(w, kBlockExpand);
  const uint32_t room = w->blocks[kBlockExpand].size;
  const uint32_t rep = static_cast<uint32_t>(w->replication);
  const uint32_t span = static_cast<uint32_t>(w->options.x_step + 1) * rep;
  // A last pixel that covers only part of its span is expanded too, so the
  // kernel never reads bytes of an earlier row.
  const uint32_t pixels = source_pixel_count(w, count) + (count % span != 0 ? 1 : 0);
  uint32_t o = 0;
  for (uint32_t p = 0; p < pixels; ++p) {
    for (uint32_t r = 0; r < rep && o < room; ++r) buf[o++] = src[p];
  }
  return buf;
}

}  // namespace

int32_t ed_kernel(OriginalWorkStruct* w, const uint8_t* src, uint8_t* dst, uint32_t plane_stride,
                  int32_t phase, uint32_t count, uint32_t start, uint32_t rows, uint32_t line_no,
                  int32_t reserved, const void* reserved_ptr) {
  // One plane and one row: the stride, the row count and the reserved
  // arguments are not read.
  (void)plane_stride;
  (void)rows;
  (void)reserved;
  (void)reserved_ptr;
  return cascade_row(w, kK1, src, dst, phase, count, start, line_no);
}

int32_t ed_process_lines(OriginalWorkStruct* w, const LineCall& call) {
  clear_stale_errors(w, 3, call.line_no, call.start, call.count);
  // The range is checked before a row is expanded into its buffer.
  if (static_cast<uint64_t>(call.start) + call.count > static_cast<uint64_t>(line_width(w))) {
    return kOrigLineRange;
  }
  const Kernel k = choose_kernel(w->options);
  for (uint32_t r = 0; r < call.rows; ++r) {
    const uint8_t* src = call.src[r];
    if (w->replication != 1) src = expand_row(w, src, call.count);
    const int32_t res = k == kK1
                            ? ed_kernel(w, src, call.dst[r], call.plane_stride, call.phase,
                                        call.count, call.start, 1, call.line_no + r, 0, nullptr)
                            : cascade_row(w, k, src, call.dst[r], call.phase, call.count,
                                          call.start, call.line_no + r);
    if (res != kOrigOk) return res;
  }
  return kOrigOk;
}
