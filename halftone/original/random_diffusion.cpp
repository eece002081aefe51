// The one-bit random-threshold error diffusion: the process-wide random word,
// the set-up stages (threshold curve by resolution, level table) and the line
// operation with its amount-dependent footprints.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "halftone/original/original_work.h"
#include "platform/platform.h"

namespace {

// Runs on across lines, pages, engines and jobs; never reset. Jobs on other
// threads share it: relaxed atomic loads and stores (plain moves on x86) keep
// that free of data races, and one job at a time draws exactly the sequence
// of a plain word.
std::atomic<uint32_t> g_random_word{1};

constexpr SubBlock kRandomSubs[] = {
    {kBlockLevelSplit, 512, 512},  // second half of the table buffer, not read
};

// Entries 13..39 of the 720-dpi threshold curve.
constexpr int16_t k720Rise[] = {40, 41, 43, 44, 46, 47, 49, 51, 52, 54, 55, 57, 58, 60,
                                61, 63, 64, 66, 68, 69, 71, 72, 74, 75, 77, 78, 80};
static_assert(sizeof(k720Rise) / sizeof(k720Rise[0]) == 27, "entries 13..39");

int32_t choose_dpi_table(OriginalWorkStruct* w) {
  const int32_t x = w->options.x_dpi, y = w->options.y_dpi;
  int16_t* t = w->dpi_table;
  if (x == 360 || x == 720) {
    computed_cascade_thresholds(t);
    t[1] = 30;
    if (x == 360) {
      t[2] = 38;
    } else {
      for (int i = 2; i <= 12; ++i) t[i] = 38;
      std::memcpy(t + 13, k720Rise, sizeof(k720Rise));
    }
  } else if (x == 1440 || (x == 2880 && y == 1440)) {
    stored_cascade_thresholds(1440, t);
  } else if (x == 2880) {
    stored_cascade_thresholds(2880, t);
  } else {
    return kOrigBadResource;
  }
  return kOrigOk;
}

// Scratch of the level-table build: the curve's amounts and thresholds, and
// the values at the grid nodes of the colour table's first axis.
struct LevelScratch {
  int32_t a[256];
  int32_t b[256];
  int32_t node_a[64];
  int32_t node_b[64];
};
static_assert(sizeof(LevelScratch) <= 4096, "fits the 4,096-byte scratch block");

int32_t fill_level_table(OriginalWorkStruct* w, LevelScratch* s) {
  const int16_t* dpi = w->dpi_table;
  for (int v = 0; v < 256; ++v) {
    const int32_t large = w->curve_table[v].large;
    if (large < 0) return kOrigBadResource;
    s->a[v] = large * 65535 / 4080;
    if (s->a[v] > 65535) return kOrigBadResource;
    // An empty level takes the threshold of entry 1 (see the test of B - A).
    int32_t vp = s->a[v] >> 8;
    if (vp == 0) vp = 1;
    s->b[v] = dpi[vp] * 256;
    if (std::abs(s->b[v] - s->a[v]) > 32767) return kOrigBadResource;
  }
  const ColorLut3D& lut = w->lut0;
  const int32_t ch = lut.channel_count;
  if (ch < 1 || ch > 16 || lut.data == nullptr) return kOrigBadResource;
  int black = -1;
  for (int c = 0; c < ch && black < 0; ++c) {
    if (lut.channel_ids[c] == 0) black = c;
  }
  if (black < 0) return kOrigBadResource;
  const int32_t n = lut.grid_count[0];
  const uint8_t* p = lut.grid_nodes[0];
  // The grey diagonal (k, k, k) must lie inside the table, and the nodes
  // must cover 0..255 in ascending order for the walk below.
  if (n < 2 || n > 64 || lut.grid_count[1] < n || lut.grid_count[2] < n || lut.grid_count[1] > 64 ||
      lut.grid_count[2] > 64 || lut.grid_count[3] < 1 || lut.grid_count[3] > 64 || p[0] != 0 ||
      p[n - 1] != 255) {
    return kOrigBadResource;
  }
  for (int k = 1; k < n; ++k) {
    if (p[k] <= p[k - 1]) return kOrigBadResource;
  }
  const int32_t g2 = lut.grid_count[1], g3 = lut.grid_count[2], g4 = lut.grid_count[3];
  for (int k = 0; k < n; ++k) {
    const int32_t bk = lut.data[(((k * g2 + k) * g3 + k) * g4) * ch + black];
    if ((k < n - 1) != (bk != 0)) return kOrigBadResource;
    s->node_a[k] = s->a[bk];
    s->node_b[k] = s->b[bk];
  }
  RandomLevel* out = block_ptr<RandomLevel>(w, kBlockLevels);
  int q = 1;
  for (int j = 0; j < 256; ++j) {
    while (q < n - 1 && j >= p[q]) ++q;
    int32_t a, b;
    if (j == p[q - 1] || j == p[q]) {
      const int k = j == p[q] ? q : q - 1;
      a = s->node_a[k];
      b = a == 0 ? dpi[0] : s->node_b[k];
    } else {
      const int32_t a0 = s->node_a[q - 1], a1 = s->node_a[q];
      const int32_t span = p[q] - p[q - 1], pos = j - p[q - 1];
      a = a0 + (a1 - a0) * pos / span;
      b = (a0 == 0 && a1 == 0) ? dpi[0]
                               : s->node_b[q - 1] + (s->node_b[q] - s->node_b[q - 1]) * pos / span;
    }
    out[j] = {static_cast<uint16_t>(a), static_cast<int16_t>(a - b), 0};
  }
  return kOrigOk;
}

int32_t build_level_table(OriginalWorkStruct* w) {
  const int32_t r = memblock_alloc(&w->blocks[kBlockLevels], 256 * sizeof(RandomLevel));
  if (r != 0) return r;
  void* h = handle_alloc(4096);
  if (h == nullptr) return kOrigAllocFailed;
  auto* scratch = static_cast<LevelScratch*>(handle_lock(h));
  if (scratch == nullptr) {
    handle_free(h);
    return kOrigLockFailed;
  }
  const int32_t res = fill_level_table(w, scratch);
  handle_unlock(h);
  handle_free(h);
  return res;
}

// Shares of one footprint in units of q = e >> k: the current line at +1 and
// beyond, the next line at 0 and below and at +1.
struct Span {
  int8_t from;
  int8_t to;
  int8_t weight;
};
struct RandomFootprint {
  int8_t k;
  int8_t current1;
  Span current[2];  // +2 and beyond
  Span next[3];     // 0 and below
  int8_t next1;
};

// clang-format off
constexpr RandomFootprint kNoDotWide   = {3, 3, {{2, 2, 1}},             {{-2, -1, 1}, {0, 0, 2}},               0};
constexpr RandomFootprint kNoDotNarrow = {4, 3, {{2, 2, 2}, {3, 4, 1}},  {{-4, -3, 1}, {-2, 0, 2}},              1};
constexpr RandomFootprint kDot11520    = {4, 2, {{2, 3, 2}, {4, 4, 1}},  {{-4, -3, 1}, {-2, -1, 2}, {0, 0, 3}},  0};
constexpr RandomFootprint kDot4608     = {5, 3, {{2, 3, 3}, {4, 7, 1}},  {{-7, -6, 1}, {-5, -2, 2}, {-1, 0, 3}}, 3};
constexpr RandomFootprint kDot1536     = {5, 2, {{2, 4, 2}, {5, 9, 1}},  {{-11, -5, 1}, {-4, 0, 2}},             2};
constexpr RandomFootprint kDot512      = {5, 2, {{2, 14, 1}},            {{-14, -2, 1}, {-1, 0, 2}},             0};
constexpr RandomFootprint kDot256      = {6, 2, {{2, 9, 2}, {10, 23, 1}}, {{-21, -10, 1}, {-9, -1, 2}, {0, 0, 1}}, 1};
constexpr RandomFootprint kDotLow      = {6, 2, {{2, 5, 2}, {6, 27, 1}}, {{-27, -4, 1}, {-3, 0, 2}},             0};
// clang-format on

const RandomFootprint& random_footprint(bool dot, int32_t a) {
  if (!dot) return a > 1536 ? kNoDotWide : kNoDotNarrow;
  if (a > 11520) return kDot11520;
  if (a > 4608) return kDot4608;
  if (a > 1536) return kDot1536;
  if (a > 512) return kDot512;
  if (a > 256) return kDot256;
  return kDotLow;
}

inline int32_t times(int32_t w, int32_t q) {
  return static_cast<int32_t>(static_cast<uint32_t>(w) * static_cast<uint32_t>(q));
}

// One output row of single dots.
int32_t random_row(OriginalWorkStruct* w, const uint8_t* src, uint8_t* dst, int32_t phase,
                   uint32_t count, uint32_t start) {
  // Without a curve there is no level table: every level is then empty.
  static const RandomLevel kNoLevels[256] = {};
  const RandomLevel* levels =
      w->blocks[kBlockLevels].pointer ? block_ptr<RandomLevel>(w, kBlockLevels) : kNoLevels;
  int32_t* e_line = error_line(w, 0);
  const int32_t step = w->options.x_step;
  const uint32_t per_byte = step > 0 ? static_cast<uint32_t>(step + 1) : 1;
  uint8_t acc = static_cast<uint8_t>(dst[0] & ~(0xFF >> phase));
  uint32_t bit = 0x80u >> phase;
  uint8_t* out = dst;
  int32_t c = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t x = static_cast<int32_t>(start + i);
    const RandomLevel& lv = levels[src[i / per_byte]];
    const int32_t r = (ht_random() - 0x3FFF) >> 2;
    const int32_t a = lv.amount;
    int32_t& next_entry = e_line[x + 1];
    if (a == 0) {
      c = next_entry;
      next_entry = 0;
    } else {
      const bool dot = c + lv.offset >= r;
      const int32_t e = dot ? a + c - 65535 : a + c;
      if (dot) acc = static_cast<uint8_t>(acc | bit);
      const RandomFootprint& f = random_footprint(dot, a);
      const int32_t q = e >> f.k;
      const int32_t rem = e & ((1 << f.k) - 1);
      const int32_t carried = times(f.current1, q) + rem;
      c = static_cast<int32_t>(static_cast<uint32_t>(carried) + static_cast<uint32_t>(next_entry));
      next_entry = times(f.next1, q);
      for (const Span& s : f.current) {
        for (int o = s.from; s.weight != 0 && o <= s.to; ++o)
          err_add(e_line[x + o], times(s.weight, q));
      }
      for (const Span& s : f.next) {
        for (int o = s.from; s.weight != 0 && o <= s.to; ++o)
          err_add(e_line[x + o], times(s.weight, q));
      }
    }
    bit >>= 1;
    if (bit == 0) {
      *out++ = acc;
      acc = 0;
      bit = 0x80;
    }
  }
  if (count > 0 && bit != 0x80) *out = acc;
  return kOrigOk;
}

}  // namespace

int32_t ht_random() {
  const uint32_t word = g_random_word.load(std::memory_order_relaxed) * 1812433253u;
  g_random_word.store(word, std::memory_order_relaxed);
  return static_cast<int32_t>(word >> 17);
}

uint32_t ht_random_state() { return g_random_word.load(std::memory_order_relaxed); }
void ht_random_set_state(uint32_t state) { g_random_word.store(state, std::memory_order_relaxed); }

int32_t rnd_set_resource(OriginalWorkStruct* w, const uint8_t* data, int32_t* next_id) {
  if (w->options.halftone_method != 1) return kOrigUnsupported;
  ++w->stage;
  if (w->ready) return kOrigBadResource;
  int32_t r;
  switch (w->stage) {
    case 1:
      r = read_id_list(w, data);
      if (r != kOrigOk) return r;
      r = id_by_resolution(w, next_id);
      if (r != kOrigOk) return r;
      w->plane_count = 1;
      return alloc_error_lines(w, 1);
    case 2:
      *next_id = w->curve_id < 0 ? -1 : w->curve_id;
      r = read_dither_matrix(w, data);
      if (r != kOrigOk) return r;
      r = alloc_table_buffer(w, 1024, kRandomSubs, 1);
      if (r != kOrigOk) return r;
      r = choose_dpi_table(w);
      if (r != kOrigOk) return r;
      // Without a curve the set-up ends here and no level gets dots.
      if (*next_id < 0) w->ready = 1;
      return kOrigOk;
    case 3:
      *next_id = -1;
      if (curve_version(data) != 3) return kOrigBadResource;
      r = read_level_curve(data, w->curve_table, false);
      if (r != kOrigOk) return r;
      r = build_level_table(w);
      if (r != kOrigOk) return r;
      w->ready = 1;
      return kOrigOk;
    default:
      return kOrigBadResource;
  }
}

int32_t rnd_process_lines(OriginalWorkStruct* w, const LineCall& call) {
  clear_stale_errors(w, 1, call.line_no, call.start, call.count);
  // The footprints reach 27 dots to each side, so the range is checked here.
  if (static_cast<uint64_t>(call.start) + call.count > static_cast<uint64_t>(line_width(w))) {
    return kOrigLineRange;
  }
  for (uint32_t r = 0; r < call.rows; ++r) {
    random_row(w, call.src[r], call.dst[r], call.phase, call.count, call.start);
  }
  return kOrigOk;
}
