// Image adjustment: tone curves, channel tables, saturation and sharpening.
#include "color/image_adjust.h"

#include <cstring>
#include <initializer_list>

#include "color/color_engine.h"
#include "platform/platform.h"

namespace {

// Turns page settings into 256-entry tables per channel and runs lines of pixels through them,
// with optional saturation and sharpening. adjust_open allocates the ToneAdjust record and fills
// its tables, adjust_apply and adjust_saturate read them, and adjust_close releases the record.
// The adjust3 pair works on a record supplied by its caller and uses tables3 instead, so a record
// opened one way does not serve the other way's apply. adjust_apply and sharpen_line share one
// sharpening routine and differ in which pixels they let it change.
constexpr int32_t kGammaTag = 1;
constexpr int32_t kToneBlockTag = 256;
constexpr int32_t kDefaultGamma = 150;
constexpr int32_t kEdgeStep = 20;        // luminance step that marks an edge
constexpr int32_t kColourEdgeStep = 96;  // channel step that keeps a pixel as it is

int32_t clamp255(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<int32_t>(v); }

// Byte positions of R, G, B and the pixel size of a layout; false when unknown.
bool layout_positions(int32_t layout, int32_t pos[3], int32_t* size) {
  switch (layout) {
    case 1:
      pos[0] = 0, pos[1] = 1, pos[2] = 2, *size = 3;
      return true;
    case 2:
      pos[0] = 2, pos[1] = 1, pos[2] = 0, *size = 3;
      return true;
    case 3:
      pos[0] = 1, pos[1] = 2, pos[2] = 3, *size = 4;
      return true;
    case 7:
      pos[0] = 0, pos[1] = 1, pos[2] = 2, *size = 4;
      return true;
    default:
      return false;
  }
}

// Gamma (tag 1, 150 when absent or 0) and tone block (tag 256) of the page.
void page_gamma(const ColorConvParams* params, int32_t* gamma, const uint8_t** tone_block) {
  *gamma = kDefaultGamma;
  *tone_block = nullptr;
  const TagValueTable* tags = params->tags;
  if (!tags) return;
  const auto* g = reinterpret_cast<const int32_t*>(find_table_value(kGammaTag, tags));
  if (g && *g != 0) *gamma = *g;
  *tone_block = reinterpret_cast<const uint8_t*>(find_table_value(kToneBlockTag, tags));
}

// Within these limits 100 - p and 100 + p are at least 50, so the tone curves never divide by zero
// there and F stays between 100 and 200.
bool in_range(int32_t v) { return v >= -50 && v <= 50; }

int64_t cube(int64_t v) { return v * v * v; }

// The lightness curve (p != 0) over T, in place.
void lightness_curve(int32_t p, int32_t T[256]) {
  // A line of slope F / 100 runs up to g, then a cubic flattens towards 256; g and K are chosen so
  // that value and slope nearly agree at the join. For p = 50, F is 200, g 64 and K 118: entry 63
  // becomes 126 on the line and entry 64 becomes 129 on the cubic. The divisor 6553600 removes
  // both the percent and the 65536 scale of K.
  if (p > 0) {
    const int64_t F = 10000 / (100 - p);
    const int64_t g = (300 - F) * 256 / (2 * F);
    const int64_t K = F * 65536 / ((3 * g - 768) * (g - 256));
    for (int i = 0; i < 256; ++i)
      T[i] = clamp255(i < g ? F * T[i] / 100 : K * cube(T[i] - 256) / 6553600 + 256);
  } else {
    // The mirror image: the cubic leaves 0 and the line ends at 256. For p = -50, F is 200 and g
    // 192, where the line gives (38400 - 25600) / 100 = 128. A zero p would make g zero and K a
    // division by zero.
    const int64_t F = 10000 / (p + 100);
    const int64_t g = (768 * F - 76800) / (2 * F);
    const int64_t K = F * 65536 / (3 * g * g);
    for (int i = 0; i < 256; ++i)
      T[i] = clamp255(i < g ? K * cube(T[i]) / 6553600 : (F * T[i] + (100 - F) * 256) / 100);
  }
}

// The contrast curve (p != 0) over T, in place.
void contrast_curve(int32_t p, int32_t T[256]) {
  if (p < 0) {
    // Levels are drawn towards 128, which itself stays put. With p = -50, 0 becomes 64 and 255
    // becomes 191.
    for (int i = 0; i < 256; ++i) T[i] = clamp255(((p + 100) * T[i] - 128 * p) / 100);
    return;
  }
  // An S-curve: a cubic from 0, a line of slope F / 100 through 128, and a cubic towards 256. For
  // p = 50, F is 200, g1 96 and g2 160, so entry 96 maps to 64 while entry 159 maps to 190. As
  // with lightness, p = 0 would divide by zero, here through g1.
  const int64_t F = 10000 / (100 - p);
  const int64_t g1 = (384 * F - 38400) / (2 * F);
  const int64_t K1 = F * 65536 / (3 * g1 * g1);
  const int64_t g2 = (128 * F + 38400) / (2 * F);
  const int64_t K2 = F * 65536 / ((3 * g2 - 768) * (g2 - 256));
  for (int i = 0; i < 256; ++i) {
    int64_t v;
    if (i < g1)
      v = K1 * cube(T[i]) / 6553600;
    else if (i < g2)
      v = (F * T[i] + (100 - F) * 128) / 100;
    else
      v = K2 * cube(T[i] - 256) / 6553600 + 256;
    T[i] = clamp255(v);
  }
}

// The gamma difference of level i between the page gamma and the source's level.
void gamma_offsets(int32_t gamma, uint32_t level, int32_t d[256]) {
  // A source without a gamma of its own counts as the default level.
  if (level == 0) level = kDefaultGamma;
  // The exponent in percent. Gamma 300 against level 150 gives x = 200, for which gamma_level
  // turns 128 into 64, so d[128] is -64. Equal gammas give exact zeros without going through
  // gamma_level.
  const int32_t x = static_cast<int32_t>(static_cast<uint32_t>(gamma) * 100 / level);
  for (int i = 0; i < 256; ++i)
    d[i] = static_cast<uint32_t>(gamma) != level ? gamma_level(i, x) - i : 0;
}

// Three-tap smoothing in place; entries 0, 254 and 255 keep their values.
void smooth(int32_t table[256]) {
  // The left neighbour has already been smoothed when it is read, so each result carries into the
  // next. From 0, 0, 0, 90, 90 entry 2 becomes 30 and entry 3 becomes 70, where an average of the
  // original values would give 60.
  for (int k = 0; k <= 252; ++k) table[k + 1] = (table[k] + table[k + 1] + table[k + 2]) / 3;
}

// The saturation step of one pixel.
void saturate(int32_t s, int32_t& R, int32_t& G, int32_t& B) {
  if (s == 0 || (R == G && G == B)) return;
  // The lowest channel stays fixed and the others move away from it, or towards it when s is
  // negative. For s = 50 the factor is 150 percent, but 140 when blue is the lowest: blue 100 and
  // red 200 then give red 240. Limiting results to 255 keeps them valid as table indexes in
  // adjust_apply.
  const uint32_t a = static_cast<uint32_t>(s + 100);
  const uint32_t b = static_cast<uint32_t>(s * 80 / 100 + 100);
  auto stretch = [](int32_t base, int32_t v, uint32_t f) {
    const uint32_t r = static_cast<uint32_t>(base) + static_cast<uint32_t>(v - base) * f / 100;
    return static_cast<int32_t>(r > 255 ? 255 : r);
  };
  if (R <= G && R <= B) {
    G = stretch(R, G, a);
    B = stretch(R, B, a);
  } else if ((B < R && R <= G) || (B < G && G < R)) {
    R = stretch(B, R, b);
    G = stretch(B, G, b);
  } else {
    R = stretch(G, R, a);
    B = stretch(G, B, a);
  }
}

// The weights add up to 100, so the result fits in a byte.
int32_t luminance(const uint8_t* p, const int32_t pos[3]) {
  return (30 * p[pos[0]] + 59 * p[pos[1]] + 11 * p[pos[2]]) / 100;
}

// The sharpening offset of pixel k from the luminance line.
int32_t sharpen_offset(int32_t sharpness, const uint8_t* l, int64_t k) {
  switch (sharpness) {
    case 1:
      return 2 * l[k] - l[k - 1] - l[k + 1];
    case 2:
      return 2 * l[k] - l[k - 2] - l[k + 2];
    default:
      return 4 * l[k] - l[k - 1] - l[k + 1] - l[k - 2] - l[k + 2];
  }
}

bool luminance_edge(const uint8_t* l, int64_t k) {
  const int32_t before = l[k] - l[k - 1], after = l[k] - l[k + 1];
  return before > kEdgeStep || before < -kEdgeStep || after > kEdgeStep || after < -kEdgeStep;
}

// Sharpens a line from base into destination; edges(k) tells which pixels
// may change. 257, 258, 259, 260 for the luminance buffer.
template <typename MayChange>
int32_t sharpen(uint32_t count, const uint8_t* base, uint8_t* destination, const int32_t pos[3],
                int32_t size, int32_t sharpness, MayChange may_change) {
  void* handle = handle_alloc(count);
  if (!handle) return kColorAllocFailed;
  auto* l = static_cast<uint8_t*>(handle_lock(handle));
  if (!l) {
    handle_free(handle);
    return kColorLockFailed;
  }
  // The whole luminance line is taken before any pixel is written, so base and destination may be
  // the same buffer without sharpened pixels affecting later offsets.
  for (uint32_t k = 0; k < count; ++k) l[k] = static_cast<uint8_t>(luminance(base + k * size, pos));
  for (int64_t k = 0; k < count; ++k) {
    const uint8_t* in = base + k * size;
    uint8_t* out = destination + k * size;
    const bool inner = k >= 2 && k <= static_cast<int64_t>(count) - 3;
    // The inner test must come first, because the other tests and the offset read neighbouring
    // pixels. The first two and last two pixels of a line therefore get no offset.
    const int32_t d =
        inner && may_change(k) && luminance_edge(l, k) ? sharpen_offset(sharpness, l, k) : 0;
    // One offset goes to all three channels, which changes brightness and keeps their differences
    // unless a value is clamped. The fourth byte of a 4-byte pixel is not written.
    for (int c = 0; c < 3; ++c) out[pos[c]] = static_cast<uint8_t>(clamp255(in[pos[c]] + d));
  }
  if (handle_unlock(handle) != 0) return kColorUnlockFailed;
  if (handle_free(handle) != 0) return kColorFreeFailed;
  return 0;
}

int32_t open_tables(const ColorConvParams* params, const int32_t* sharpness, int32_t layout,
                    ToneAdjust* t, uint32_t level) {
  if (!layout_positions(layout, t->position, &t->pixel_size)) return kAdjustBadLayout;
  t->layout = layout;
  int32_t gamma;
  const uint8_t* tone_block;
  page_gamma(params, &gamma, &tone_block);
  // The index counts on from reserved0, so the values checked depend on the order of fields in
  // ColorConvParams.
  for (int i = 1; i <= 6; ++i)
    if (!in_range((&params->reserved0)[i])) return kAdjustBadParameter;
  if (params->reserved0 != 0) return kAdjustBadParameter;
  const int32_t sharp = sharpness ? *sharpness : 0;
  if (sharp > 3 || gamma < 100 || gamma > 300) return kAdjustBadLevel;

  int32_t T[256], d[256];
  adjust_tone_curve(params->adjustments[0], params->adjustments[1], T);
  gamma_offsets(gamma, level, d);
  for (int c = 0; c < 3; ++c) {
    const int32_t offset = params->adjustments[3 + c];
    // The sum is clamped only once, so an offset and a gamma difference of opposite sign can
    // cancel out before anything is cut off.
    for (int i = 0; i < 256; ++i) t->tables[c][i] = clamp255(offset + T[i] + d[i]);
    smooth(t->tables[c]);
  }
  const ToneBlock tone = read_tone_block(tone_block);
  // A page without a tone block is fine, but one whose header length is out of range is an error.
  if (tone_block && !tone.red) return kColorBadResource;
  if (tone.red) {
    const uint8_t* curves[3] = {tone.red, tone.green, tone.blue};
    // The page's own curves come last and take the finished tables as their input. Clamping and
    // smoothing have kept those entries within 0 to 255, so they index the 256-byte curves
    // directly.
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 256; ++i) t->tables[c][i] = curves[c][t->tables[c][i]];
  }
  t->reserved = params->reserved0;
  std::memcpy(t->adjustments, params->adjustments, sizeof t->adjustments);
  t->sharpness = sharp;
  return 0;
}

}  // namespace

void adjust_tone_curve(int32_t lightness, int32_t contrast, int32_t T[256]) {
  for (int i = 0; i < 256; ++i) T[i] = i;
  // Contrast works on the result of lightness, so the order matters. Zero settings skip their
  // curve, whose formulas need a nonzero p.
  if (lightness != 0) lightness_curve(lightness, T);
  if (contrast != 0) contrast_curve(contrast, T);
}

// A header holds its own length word (104 bytes at least) and ends within
// 64 KiB; a block whose header says otherwise has no curves.
const uint8_t* find_tone_block(const uint8_t* block) {
  if (!block) return nullptr;
  if (block[0] == 'T' && block[1] == 'U' && block[2] == 'N' && block[3] == 'A') {
    // The length is stored low byte first and counts from the start of the block, so the curves
    // begin right after the header. A block without the four-letter mark starts with its curves.
    const uint32_t length = static_cast<uint32_t>(block[100]) | (block[101] << 8) |
                            (block[102] << 16) | (static_cast<uint32_t>(block[103]) << 24);
    if (length < kToneHeaderMin || length > kToneHeaderMax) return nullptr;
    return block + length;
  }
  return block;
}

ToneBlock read_tone_block(const uint8_t* block) {
  const uint8_t* curves = find_tone_block(block);
  if (!curves) return {nullptr, nullptr, nullptr};
  return {curves, curves + 256, curves + 512};
}

KV_EXPORT int32_t adjust_open(const ColorConvParams* params, const int32_t* sharpness,
                              int32_t layout, ToneAdjust** out, uint32_t level) {
  if (!params || !out) return kAdjustBadParameter;
  void* handle = handle_alloc(sizeof(ToneAdjust));
  if (!handle) return kColorAllocFailed;
  auto* t = static_cast<ToneAdjust*>(handle_lock(handle));
  // A record that cannot be locked is released here, as nobody else holds it.
  if (!t) {
    handle_free(handle);
    return kColorLockFailed;
  }
  t->own_handle = handle;
  *out = t;
  // The caller already has the record at this point, so after an error from here it still has to
  // be released with adjust_close.
  return open_tables(params, sharpness, layout, t, level);
}

KV_EXPORT int32_t adjust_apply(ToneAdjust* t, uint32_t count, const uint8_t* source,
                               uint8_t* destination, int32_t, int32_t) {
  if (!t) return kColorLockFailed;
  const int32_t* pos = t->position;
  const int32_t size = t->pixel_size;
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* in = source + k * size;
    uint8_t* out = destination + k * size;
    int32_t R = in[pos[0]], G = in[pos[1]], B = in[pos[2]];
    // All three channels are read before any is written, which allows source and destination to be
    // the same line.
    saturate(t->adjustments[2], R, G, B);
    out[pos[0]] = static_cast<uint8_t>(t->tables[0][R]);
    out[pos[1]] = static_cast<uint8_t>(t->tables[1][G]);
    out[pos[2]] = static_cast<uint8_t>(t->tables[2][B]);
  }
  if (t->sharpness < 1 || t->sharpness > 3) return 0;
  bool adjusted = false;
  for (int32_t a : t->adjustments) adjusted = adjusted || a != 0;
  const uint8_t* base = adjusted ? destination : source;
  return sharpen(count, base, destination, pos, size, t->sharpness, [](int64_t) { return true; });
}

KV_EXPORT int32_t adjust_saturate(int32_t r, int32_t g, int32_t b, int32_t* out_r, int32_t* out_g,
                                  int32_t* out_b, const ToneAdjust* t) {
  // The tables come first here and saturation second, the reverse of adjust_apply, so the two can
  // give different results for one colour. Inputs are clamped because they index the tables.
  int32_t R = t->tables[0][clamp255(r)], G = t->tables[1][clamp255(g)],
          B = t->tables[2][clamp255(b)];
  saturate(t->adjustments[2], R, G, B);
  *out_r = R;
  *out_g = G;
  *out_b = B;
  return 0;
}

KV_EXPORT int32_t adjust_close(ToneAdjust* t) {
  if (!t) return 0;
  // The handle is copied out first because the record lies in the very block that is about to be
  // unlocked and freed.
  void* handle = t->own_handle;
  if (handle_unlock(handle) != 0) return kColorUnlockFailed;
  if (handle_free(handle) != 0) return kColorFreeFailed;
  return 0;
}

KV_EXPORT int32_t sharpen_line(uint32_t count, const uint8_t* source, uint8_t* destination,
                               uint32_t, int32_t layout, const int32_t* level) {
  int32_t pos[3], size;
  if (layout < 1 || layout > 3 || !layout_positions(layout, pos, &size)) return kSharpenBadLayout;
  const int32_t sharpness = level ? *level : 0;
  if (sharpness > 3) return kSharpenBadLevel;
  // Without sharpening whole pixels are copied, including any fourth byte, and memmove permits
  // overlapping lines.
  if (sharpness < 1) {
    std::memmove(destination, source, static_cast<size_t>(count) * size);
    return 0;
  }
  // A pixel next to a colour edge keeps its value.
  auto no_colour_edge = [&](int64_t k) {
    // Reading both neighbours is in bounds because sharpen asks only about pixels at least two
    // away from either end. A step of 96 in one channel already blocks the change, so sharpening
    // acts on luminance steps above 20 whose channel steps stay below 96.
    const uint8_t* p = source + k * size;
    for (int c = 0; c < 3; ++c) {
      const int32_t v = p[pos[c]];
      for (int64_t n : {k - 1, k + 1}) {
        const int32_t step = v - source[n * size + pos[c]];
        if (step >= kColourEdgeStep || step <= -kColourEdgeStep) return false;
      }
    }
    return true;
  };
  return sharpen(count, source, destination, pos, size, sharpness, no_colour_edge);
}

int32_t adjust3_open(const ColorConvParams* params, const int32_t* sharpness, int32_t layout,
                     ToneAdjust* t, uint32_t level) {
  if (!layout_positions(layout, t->position, &t->pixel_size)) return kAdjustBadLayout;
  t->layout = layout;
  int32_t gamma;
  const uint8_t* tone_block;
  page_gamma(params, &gamma, &tone_block);
  // A page tone block has no place in tables3, so such a page is refused before any table is
  // built.
  if (tone_block) return kAdjustNotApplicable;
  if (params->reserved0 != 0 || !in_range(params->adjustments[0]) ||
      !in_range(params->adjustments[1]))
    return kAdjustBadParameter;
  if (gamma < 100 || gamma > 300) return kAdjustBadLevel;
  int32_t T[256], d[256];
  adjust_tone_curve(params->adjustments[0], params->adjustments[1], T);
  gamma_offsets(gamma, level, d);
  for (int c = 0; c < 3; ++c) {
    // Unlike open_tables, this adds no channel offsets, so the three tables come out identical.
    for (int i = 0; i < 256; ++i) t->tables3[c][i] = clamp255(T[i] + d[i]);
    smooth(t->tables3[c]);
  }
  t->reserved = params->reserved0;
  t->adjustments[2] = params->adjustments[2];
  t->sharpness = sharpness ? *sharpness : 0;
  return 0;
}

int32_t adjust3_apply(const ToneAdjust* t, uint32_t count, const uint8_t* source,
                      uint8_t* destination) {
  if (!t) return kColorLockFailed;
  const int32_t* pos = t->position;
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* in = source + k * t->pixel_size;
    uint8_t* out = destination + k * t->pixel_size;
    for (int c = 0; c < 3; ++c) out[pos[c]] = static_cast<uint8_t>(t->tables3[c][in[pos[c]]]);
  }
  return 0;
}
