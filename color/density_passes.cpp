// Density passes over the table: the density limit of some halftone
// resources and the density curve of tag 768.
#include "color/table_passes.h"

namespace {

constexpr int32_t kDensityCurveTag = 768;
// Scales are fixed point with 1024 as 1.0, so this value leaves the table unchanged.
constexpr int32_t kUnitScale = 1024;
constexpr int32_t kMaxGreyValue = 4079;

uint32_t table_bytes(const ColorLut3D* lut) {
  return static_cast<uint32_t>(lut->grid_count[0] * lut->grid_count[1] * lut->grid_count[2] *
                               lut->grid_count[3] * lut->channel_count);
}

// Rounds to nearest; the 64-bit product cannot overflow. Scale 512 turns 255 into (130560 + 512)
// >> 10 = 128.
int32_t scaled(int64_t scale, int32_t v) { return static_cast<int32_t>((scale * v + 512) >> 10); }

}  // namespace

// Signed arithmetic throughout: with density_low below density_full an
// unsigned difference would wrap, and the level map would send every level
// but 255 to 0.
bool density_corrected(const ColorLut3D* lut, int v, int32_t* out) {
  const int64_t low = lut->density_low, full = lut->density_full;
  const int64_t r = 255 - v;
  // The divisor slides quadratically from about 255 * low / 100 at v = 0 to 255 * full / 100 at v
  // = 255. With full = 200, level 255 gives q = 510 and (65025 + 255) / 510 = 128.
  const int64_t q = (255 * full + ((low - full) * r * r + 1) / 255) / 100;
  // Percentages near zero truncate to a zero divisor; the caller gets false and *out stays
  // unwritten.
  if (q == 0) return false;
  *out = static_cast<int32_t>((255 * static_cast<int64_t>(v) + q / 2) / q);
  return true;
}

// Clamps before narrowing: with full = 50, level 255 gives 512, which a bare cast would wrap to 0.
bool density_corrected_byte(const ColorLut3D* lut, int v, uint8_t* out) {
  int32_t c;
  if (!density_corrected(lut, v, &c)) return false;
  *out = static_cast<uint8_t>(c < 0 ? 0 : c > 255 ? 255 : c);
  return true;
}

// The whole map is built before the first write, so a failing level leaves the table as it was.
int32_t color_apply_density_limit(ColorConvContext* ctx) {
  ColorLut3D* lut = ctx->lut;
  uint8_t map[256];
  for (int v = 0; v < 256; ++v)
    if (!density_corrected_byte(lut, v, &map[v])) return kColorBadResource;
  const uint32_t n = static_cast<uint32_t>(lut->grid_count[0] * lut->grid_count[1] *
                                           lut->grid_count[2] * lut->channel_count);
  for (uint32_t i = 0; i < n; ++i) lut->data[i] = map[lut->data[i]];
  return 0;
}

// Combines scaling with the inverse of the density curve: out[i] is the first level whose
// corrected value reaches the scaled corrected value of i. With both densities 100 the curve is
// the identity, so scale 512 maps 200 to 100.
int32_t density_curve_table(int32_t out[256], int32_t scale, int32_t full, int32_t low) {
  // Only the two density fields are read by density_corrected; the rest of this temporary record
  // stays zero.
  ColorLut3D pair = {};
  pair.density_full = full;
  pair.density_low = low;
  int32_t f[256];
  for (int i = 0; i < 256; ++i)
    if (!density_corrected(&pair, i, &f[i])) return kColorBadResource;
  for (int i = 0; i < 256; ++i) {
    const int32_t target = scaled(scale, f[i]);
    int j = 0;
    while (j < 256 && f[j] < target) ++j;
    // A target above the whole curve repeats the previous entry. At scale 2048 with both densities
    // 100, level 127 maps to 254 and every higher level keeps 254.
    out[i] = j < 256 ? j : i == 0 ? 0 : out[i - 1];
  }
  return 0;
}

int32_t density_curve_apply(uint8_t* data, uint32_t length, int32_t lut_type, uint8_t* black_table,
                            int32_t black_count, int32_t scale, int32_t full, int32_t low) {
  int32_t map[256];
  if (int32_t rc = density_curve_table(map, scale, full, low)) return rc;
  // Type 0 is refused before either buffer is modified.
  if (lut_type == 0) return kColorBadResource;
  for (int32_t i = 0; i < black_count && i < 256; ++i)
    black_table[i] = static_cast<uint8_t>(map[black_table[i]]);
  for (uint32_t i = 0; i < length; ++i) {
    uint8_t& v = data[i];
    if (lut_type == 1) {
      v = static_cast<uint8_t>(map[v]);
    } else {
      // Types other than 1 are scaled linearly, without the inverse curve, and saturate at 255.
      const int32_t s = scaled(scale, v);
      v = static_cast<uint8_t>(s > 255 ? 255 : s);
    }
  }
  return 0;
}

int32_t density_curve_apply_grey(uint8_t* data, uint32_t length, int32_t lut_type,
                                 uint8_t* black_table, int32_t black_count, int32_t scale,
                                 int32_t full, int32_t low, uint16_t* grey, int32_t grey_count) {
  if (int32_t rc =
          density_curve_apply(data, length, lut_type, black_table, black_count, scale, full, low))
    return rc;
  // Grey values are wider than bytes, so they bypass the 256-entry map and have their own ceiling:
  // 3000 at scale 2048 becomes 4079, not 6000.
  for (int32_t i = 0; i < grey_count; ++i) {
    const int32_t s = scaled(scale, grey[i]);
    grey[i] = static_cast<uint16_t>(s > kMaxGreyValue ? kMaxGreyValue : s);
  }
  return 0;
}

int32_t color_apply_density_curve(ColorConvContext* ctx) {
  const TagValueTable* tags = ctx->params.tags;
  // The tag's value is the address of the scale, not the scale itself; a missing table or tag ends
  // up as NULL.
  const auto* scale_word =
      reinterpret_cast<const int32_t*>(tags ? find_table_value(kDensityCurveTag, tags) : 0);
  if (!scale_word || *scale_word == kUnitScale) return 0;
  // A negative scale would store negative bytes; it is taken as 0.
  const int32_t scale = *scale_word < 0 ? 0 : *scale_word;
  ColorLut3D* lut = ctx->lut;
  const GreyCurve* curve = lut->grey_curve;
  if (curve == nullptr)
    return density_curve_apply(lut->data, table_bytes(lut), lut->lut_type, lut->black_table, 256,
                               scale, lut->density_full, lut->density_low);
  return density_curve_apply_grey(lut->data, table_bytes(lut), lut->lut_type, lut->black_table, 256,
                                  scale, lut->density_full, lut->density_low, curve->values,
                                  curve->node_count * curve->channel_count);
}
