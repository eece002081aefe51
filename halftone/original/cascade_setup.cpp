// Set-up of the cascaded three-level error diffusion: the four resource
// stages, pixel replication, the jitter level table, the cascade thresholds
// with their stored high-resolution forms, footprint levels and DotSplit.
#include <array>
#include <cstring>

#include "halftone/original/original_work.h"

namespace {

// Layout of the 6,144-byte table buffer.
constexpr uint32_t kCascadeTableBytes = 6144;
constexpr SubBlock kCascadeSubs[] = {
    {kBlockThresholds, 0, 512},     // int16[256] cascade thresholds
    {kBlockLevelSplit, 512, 3584},  // room, not read
    {kBlockDotSplit, 4096, 2048},   // DotSplit[256]
};

// Given points {entry, value} of the stored tables; entries between them
// follow the straight line through their neighbours, truncated.
struct Point {
  int entry;
  int value;
};
constexpr Point kStored2880[] = {{1, 30},    {2, 36},    {3, 39},    {8, 50},    {16, 61},
                                 {32, 83},   {64, 119},  {96, 141},  {128, 161}, {160, 170},
                                 {192, 180}, {224, 188}, {240, 191}, {254, 193}, {255, 193}};
constexpr Point kStored1440[] = {{1, 29},    {2, 35},    {3, 36},    {8, 43},    {16, 54},
                                 {32, 68},   {64, 87},   {96, 106},  {128, 125}, {160, 145},
                                 {192, 164}, {224, 183}, {240, 200}, {254, 214}, {255, 215}};

// Pixel replication: a source pixel of s + 1 dots (s >= 2) is repeated before
// the kernel so that the kernel only ever steps by 0 or 1.
int32_t set_up_replication(OriginalWorkStruct* w) {
  const int32_t s = w->options.x_step;
  if (s <= 1) return kOrigOk;
  if ((s + 1) % 2 == 1) {
    w->options.x_step = 0;
    w->replication = s + 1;
  } else {
    w->options.x_step = 1;
    w->replication = (s + 1) / 2;
  }
  const uint32_t size = static_cast<uint32_t>(pixel_bytes(w->options.pixel_format)) * line_width(w);
  return memblock_alloc(&w->blocks[kBlockExpand], size);
}

int32_t build_jitter_table(OriginalWorkStruct* w) {
  const uint8_t* b = w->lut0.black_table;
  int n = 0;
  for (int i = 255; i >= 1; --i) {
    if (b[i] <= 3 && b[i - 1] > 3) {
      n = i;
      break;
    }
  }
  if (n == 0) return kOrigBadResource;
  int32_t j = (2 * (256 - n)) / (b[n] + b[n - 1]) + 1;
  j &= ~1;
  if (j <= 0) j = 1;
  const int32_t r = memblock_alloc(&w->blocks[kBlockLevels], ((2 * j + 513) & ~3) + 4);
  if (r != 0) return r;
  int16_t* t = block_ptr<int16_t>(w, kBlockLevels);
  const int32_t h = j / 2;
  t[0] = static_cast<int16_t>(j);
  for (int i = 1; i <= h; ++i) t[i] = b[0];
  for (int i = 0; i < 256; ++i) t[h + 1 + i] = b[i];
  for (int i = h + 257; i <= j + 255; ++i) t[i] = b[255];
  if (b[255] == 0) {
    for (int i = 256; i <= j + 255; ++i) t[i] = 0;
  }
  return kOrigOk;
}

int32_t set_footprint_levels(OriginalWorkStruct* w) {
  const int64_t x = w->options.x_dpi;
  const int64_t y = w->options.y_dpi;
  int32_t lv[3];
  if (x == 2 * y || x == 4 * y) {
    lv[0] = 14, lv[1] = 3, lv[2] = 0;
  } else if (x == y) {
    lv[0] = 15, lv[1] = 3, lv[2] = 1;
  } else if (2 * x == y) {
    lv[0] = 111, lv[1] = 8, lv[2] = 2;
  } else {
    return kOrigIllegalParam;
  }
  for (int i = 0; i < 3; ++i) w->footprint_levels[i] = lv[i];
  w->footprint_levels[3] = 0;
  return kOrigOk;
}

// The last stage's choice of thresholds by output x resolution.
void fix_thresholds(OriginalWorkStruct* w) {
  int16_t* t = block_ptr<int16_t>(w, kBlockThresholds);
  const int32_t x = w->options.x_dpi;
  if (x == 2880 || x == 1440) {
    stored_cascade_thresholds(x, t);
    return;
  }
  t[1] = 30;
  if (t[2] <= 38) {
    for (int i = 2; i < 253 && t[i] <= 38; ++i) t[i] = 38;
  }
}

// Turns the curve's amounts into the chance of a large dot, of a medium dot
// among the rest, and of a small dot among what is left.
void normalise_dot_split(DotSplit* d) {
  for (int i = 0; i < 256; ++i) {
    const int32_t s = d[i].small, m = d[i].medium, l = d[i].large;
    const int32_t m2 = l < 255 ? m * 255 / (255 - l) : m;
    const int32_t rest = 255 - m - l;
    const int32_t s2 = rest > 0 ? s * 255 / rest : 0;
    d[i].medium = static_cast<int16_t>(m2);
    d[i].small = static_cast<int16_t>(s2);
  }
}

}  // namespace

namespace {

// +24 for 0..7, +20 for 8..128, -20 for 129..247, -24 for 248..255.
constexpr std::array<int32_t, 256> make_noise_table() {
  std::array<int32_t, 256> t{};
  for (int m = 0; m < 256; ++m) t[m] = m <= 7 ? 24 : m <= 128 ? 20 : m <= 247 ? -20 : -24;
  return t;
}

}  // namespace

const std::array<int32_t, 256> noise_table = make_noise_table();

void computed_cascade_thresholds(int16_t* t) {
  for (int a = 1; a <= 254; ++a) t[a] = static_cast<int16_t>((2 * (a + 64)) / 3);
  for (int i = 1; i <= 9; ++i) {
    t[i] = static_cast<int16_t>(20 + (29 * i) / 10);
    t[255 - i] = static_cast<int16_t>(235 - (29 * i) / 10);
  }
  for (int a = 1; a <= 254; ++a) t[a] = static_cast<int16_t>(t[a] + (128 - a) * 20 / 128);
  t[0] = 128;
  t[255] = 128;
}

void stored_cascade_thresholds(int dpi, int16_t* t) {
  const Point* p = dpi == 2880 ? kStored2880 : kStored1440;
  const int n = 15;
  t[0] = 128;
  for (int k = 0; k + 1 < n; ++k) {
    const Point a = p[k], b = p[k + 1];
    for (int e = a.entry; e < b.entry; ++e) {
      t[e] =
          static_cast<int16_t>(a.value + (b.value - a.value) * (e - a.entry) / (b.entry - a.entry));
    }
  }
  t[255] = static_cast<int16_t>(p[n - 1].value);
}

int32_t ed_set_resource(OriginalWorkStruct* w, const uint8_t* data, int32_t* next_id) {
  const int32_t hm = w->options.halftone_method;
  if (hm == 0 || hm == 2 || hm == 3) return kOrigUnsupported;
  ++w->stage;
  if (w->ready) return kOrigBadResource;
  int32_t r;
  switch (w->stage) {
    case 1:
      r = read_id_list(w, data);
      if (r != kOrigOk) return r;
      *next_id = w->resource_ids[0];
      if (*next_id < 0) return kOrigBadResource;
      r = alloc_error_lines(w, 3);
      if (r != kOrigOk) return r;
      return set_up_replication(w);
    case 2:
      // The resource asked as entry 0 is not read.
      r = id_by_resolution(w, next_id);
      if (r != kOrigOk) return r;
      return build_jitter_table(w);
    case 3:
      *next_id = w->curve_id < 0 ? -1 : w->curve_id;
      r = read_dither_matrix(w, data);
      if (r != kOrigOk) return r;
      r = alloc_table_buffer(w, kCascadeTableBytes, kCascadeSubs, 3);
      if (r != kOrigOk) return r;
      r = set_footprint_levels(w);
      if (r != kOrigOk) return r;
      computed_cascade_thresholds(block_ptr<int16_t>(w, kBlockThresholds));
      // Without a curve the set-up ends here; DotSplit stays empty (no dots).
      if (*next_id < 0) w->ready = 1;
      return kOrigOk;
    case 4: {
      *next_id = -1;
      DotSplit* d = block_ptr<DotSplit>(w, kBlockDotSplit);
      r = read_cascade_curve(data, d);
      if (r != kOrigOk) return r;
      fix_thresholds(w);
      normalise_dot_split(d);
      w->ready = 1;
      return kOrigOk;
    }
    default:
      return kOrigBadResource;
  }
}
