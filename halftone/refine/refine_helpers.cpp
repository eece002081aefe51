// The Refine engine's exported stand-alone helpers.
#include "halftone/refine/refine_helpers.h"

#include "halftone/refine/refine_api.h"
#include "halftone/refine/refine_work.h"

namespace {

// Turns ink bytes into dither thresholds and answers grid lookups, each call working on what its
// arguments point to. input_ink_direct fills four samples per plane, and input_ink_get_dither_smb
// then reads a fixed 28 of them. With 4-byte or 6-byte pixels just 16 or 24 are written, so the
// caller must have set the rest beforehand.
int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Byte of each plane within a pixel of 4, 6 or 8 ink bytes.
constexpr int kPlanes4[4] = {0, 1, 2, 3};
// Plane 2 comes from byte 4 and plane 4 from byte 1, so planes do not follow byte order.
constexpr int kPlanes6[6] = {0, 2, 4, 5, 1, 3};
constexpr int kPlanes8[7] = {0, 2, 4, 5, 1, 3, 6};

}  // namespace

KV_EXPORT const uint8_t* get_lut_3d(const HalftoneContext* ctx, int32_t entry_size,
                                    int32_t selector, int32_t i, int32_t j, int32_t k) {
  if (ctx == nullptr || entry_size < 1 || entry_size > 8) return nullptr;
  if (i < 0 || j < 0 || k < 0 || i >= LUT_BIT_NUM || j >= LUT_BIT_NUM || k >= LUT_BIT_NUM) {
    return nullptr;
  }
  const uint8_t* base = reinterpret_cast<const uint8_t*>(ctx->luts[selector == 1 ? 0 : 1]);
  if (base == nullptr) return nullptr;
  // k runs fastest: node (1, 2, 3) with 4-byte entries lies 4 * ((1 * 64 + 2) * 64 + 3) = 16908
  // bytes in.
  return base + entry_size * ((i * LUT_BIT_NUM + j) * LUT_BIT_NUM + k);
}

KV_EXPORT int32_t pre_color_conversion(int32_t v, const int32_t* table, int32_t r) {
  v = clamp(v, 0, 255);
  // A value on a node has weight 255 and stays there for r below 255. Between nodes 0 and 4, v = 1
  // has weight 191 and moves up from r = 191.
  return table[v] + (table[256 + v] <= r ? 1 : 0);
}

KV_EXPORT int32_t init_rgb_struct(int32_t* record) {
  if (record == nullptr) return 0;
  for (int w = 13; w <= 16; ++w) record[w] = 1;
  for (int w = 30; w <= 33; ++w) record[w] = 1;
  return 0;
}

KV_EXPORT int32_t input_ink_direct(const uint8_t** lines, int32_t* samples, int32_t pixel_bytes,
                                   int32_t n, int32_t replicate, int32_t shift) {
  const int* planes;
  int plane_count;
  switch (pixel_bytes) {
    case 4:
      planes = kPlanes4;
      plane_count = 4;
      break;
    case 6:
      planes = kPlanes6;
      plane_count = 6;
      break;
    case 8:
      planes = kPlanes8;
      plane_count = 7;
      break;
    default:
      return kRefineBadResource;
  }
  if (shift < 0 || shift > 16) return kRefineBadResource;
  for (int p = 0; p < plane_count; ++p) {
    for (int i = 0; i < 2; ++i) {
      for (int j = 0; j < 2; ++j) {
        const int pixel = replicate != 0 ? 0 : j;
        samples[4 * p + 2 * i + j] = lines[i][pixel * pixel_bytes + planes[p]] << shift;
      }
    }
  }
  // The advance does not depend on the pixels just read: n = 0 leaves the same cell to be read
  // again.
  lines[0] += static_cast<int64_t>(n) * pixel_bytes;
  lines[1] += static_cast<int64_t>(n) * pixel_bytes;
  return 0;
}

KV_EXPORT void input_ink_get_dither_smb(const int32_t* samples, int32_t* out,
                                        const DotThresholds* thresholds) {
  for (int s = 0; s < 28; ++s) {
    const DotThresholds& t = thresholds[clamp(samples[s] >> 1, 0, kInkValues - 1)];
    out[3 * s] = t.t0;
    out[3 * s + 1] = t.t1;
    out[3 * s + 2] = t.t2;
  }
}
