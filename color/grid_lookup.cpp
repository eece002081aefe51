// Table lookups on non-uniform grids: tetrahedral interpolation in integer
// arithmetic, a linear fourth axis, pre-LUT application and resampling.
#include <cstring>

#include "color/color_context.h"
#include "platform/platform.h"

namespace {

// The cell of input v on one axis: the first s >= 1 with p[s] >= v. Tables
// are checked to span 0..255 strictly ascending when they are loaded; the
// clamp keeps a lookup inside the grid whatever the input.
template <typename Node>
int find_cell(const Node* p, int count, int v) {
  int s = 1;
  while (s < count - 1 && static_cast<int>(p[s]) < v) ++s;
  return s;
}

// One tetrahedron: the weights of corners 000, A, B and 111 and the byte
// offsets of A and B from corner 000. The weights sum to the cell width d.
struct Tetrahedron {
  uint32_t w[4];
  uint32_t offset_a;
  uint32_t offset_b;
};

// Offsets x, y, z are in units of the first axis's cell width d; s1, s2, s3
// are the byte strides of the three axes.
Tetrahedron choose_tetrahedron(int x, int y, int z, int d, uint32_t s1, uint32_t s2, uint32_t s3) {
  auto w = [](int v) { return static_cast<uint32_t>(v); };
  if (x < y) {
    if (x < z) {
      if (y < z) return {{w(d - z), w(z - y), w(y - x), w(x)}, s3, s2 + s3};
      return {{w(d - y), w(y - z), w(z - x), w(x)}, s2, s2 + s3};
    }
    return {{w(d - y), w(y - x), w(x - z), w(z)}, s2, s1 + s2};
  }
  if (x < z) return {{w(d - z), w(z - x), w(x - y), w(y)}, s3, s1 + s3};
  if (y < z) return {{w(d - x), w(x - z), w(z - y), w(y)}, s1, s1 + s3};
  return {{w(d - x), w(x - y), w(y - z), w(z)}, s1, s1 + s2};
}

// A cell located for one three-axis input: the byte offset of corner 000,
// the tetrahedron and the cell width.
struct Located {
  uint32_t base;
  Tetrahedron t;
  uint32_t d;
};

template <typename Node>
Located locate(const Node* p1, const Node* p2, const Node* p3, const int32_t* g, uint32_t s1,
               uint32_t s2, uint32_t s3, int a, int b, int c) {
  const int c1 = find_cell(p1, g[0], a);
  const int c2 = find_cell(p2, g[1], b);
  const int c3 = find_cell(p3, g[2], c);
  const int lo1 = p1[c1 - 1], lo2 = p2[c2 - 1], lo3 = p3[c3 - 1];
  const int d = static_cast<int>(p1[c1]) - lo1;
  const int w2 = static_cast<int>(p2[c2]) - lo2;
  const int w3 = static_cast<int>(p3[c3]) - lo3;
  const int x = a - lo1;
  const int y = static_cast<int>(static_cast<uint32_t>(b - lo2) * static_cast<uint32_t>(d) /
                                 static_cast<uint32_t>(w2));
  const int z = static_cast<int>(static_cast<uint32_t>(c - lo3) * static_cast<uint32_t>(d) /
                                 static_cast<uint32_t>(w3));
  const uint32_t base = static_cast<uint32_t>(c1 - 1) * s1 + static_cast<uint32_t>(c2 - 1) * s2 +
                        static_cast<uint32_t>(c3 - 1) * s3;
  return {base, choose_tetrahedron(x, y, z, d, s1, s2, s3), static_cast<uint32_t>(d)};
}

// The weighted sum of channel ch over the four corners (before the division by d).
inline uint32_t corner_sum(const uint8_t* e, const Tetrahedron& t, uint32_t far, int ch) {
  return t.w[0] * e[ch] + t.w[1] * e[t.offset_a + ch] + t.w[2] * e[t.offset_b + ch] +
         t.w[3] * e[far + ch];
}

// Inputs are bytes; values outside 0..255 from a caller are clamped.
inline int clamp_byte(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

}  // namespace

int32_t color_lookup3(const ColorLut3D* lut, int32_t a, int32_t b, int32_t c, uint8_t* out) {
  const uint32_t ch = static_cast<uint32_t>(lut->channel_count);
  const uint32_t g4 = static_cast<uint32_t>(lut->grid_count[3]);
  const uint32_t s3 = g4 * ch;
  const uint32_t s2 = static_cast<uint32_t>(lut->grid_count[2]) * s3;
  const uint32_t s1 = static_cast<uint32_t>(lut->grid_count[1]) * s2;
  const Located at =
      locate(lut->grid_nodes[0], lut->grid_nodes[1], lut->grid_nodes[2], lut->grid_count, s1, s2,
             s3, clamp_byte(a), clamp_byte(b), clamp_byte(c));
  const uint8_t* e = lut->data + at.base;
  const uint32_t far = s1 + s2 + s3;
  for (uint32_t k = 0; k < ch; ++k)
    out[k] = static_cast<uint8_t>(corner_sum(e, at.t, far, static_cast<int>(k)) / at.d);
  return 0;
}

int32_t color_lookup4(const ColorLut3D* lut, int32_t a, int32_t b, int32_t c, int32_t d,
                      uint8_t* out) {
  const uint32_t ch = static_cast<uint32_t>(lut->channel_count);
  const int g4 = lut->grid_count[3];
  const uint32_t s3 = static_cast<uint32_t>(g4) * ch;
  const uint32_t s2 = static_cast<uint32_t>(lut->grid_count[2]) * s3;
  const uint32_t s1 = static_cast<uint32_t>(lut->grid_count[1]) * s2;
  const Located at =
      locate(lut->grid_nodes[0], lut->grid_nodes[1], lut->grid_nodes[2], lut->grid_count, s1, s2,
             s3, clamp_byte(a), clamp_byte(b), clamp_byte(c));
  const uint8_t* p4 = lut->grid_nodes[3];
  const int input4 = clamp_byte(d);
  const int c4 = find_cell(p4, g4, input4);
  const uint32_t width = static_cast<uint32_t>(p4[c4] - p4[c4 - 1]);
  // The fourth input's offset into its cell (the formula's u).
  const uint32_t u = static_cast<uint32_t>(input4 - p4[c4 - 1]);
  const uint8_t* lo = lut->data + at.base + static_cast<uint32_t>(c4 - 1) * ch;
  const uint8_t* hi = lo + ch;
  const uint32_t far = s1 + s2 + s3;
  for (uint32_t k = 0; k < ch; ++k) {
    const uint32_t s_lo = corner_sum(lo, at.t, far, static_cast<int>(k));
    const uint32_t s_hi = corner_sum(hi, at.t, far, static_cast<int>(k));
    out[k] = static_cast<uint8_t>((s_hi * u + s_lo * (width - u)) / (at.d * width));
  }
  return 0;
}

int32_t color_lut_lookup(const ColorConvContext* ctx, uint32_t count, const uint8_t* pixels,
                         uint8_t* out) {
  const ColorLut3D* lut = ctx->lut;
  const PixelLayout& l = ctx->layout;
  const uint32_t ch = static_cast<uint32_t>(lut->channel_count);
  for (uint32_t i = 0; i < count; ++i, pixels += l.stride, out += ch)
    color_lookup3(lut, pixels[l.offset[0]], pixels[l.offset[1]], pixels[l.offset[2]], out);
  return 0;
}

int32_t color_apply_prelut(const ColorConvContext* ctx, uint8_t* pixels, uint32_t count,
                           const ClutTable* table) {
  const PixelLayout& l = ctx->layout;
  const uint32_t ch = static_cast<uint32_t>(table->channel_count);
  const uint32_t s3 = ch;
  const uint32_t s2 = static_cast<uint32_t>(table->grid_count[2]) * s3;
  const uint32_t s1 = static_cast<uint32_t>(table->grid_count[1]) * s2;
  const uint32_t far = s1 + s2 + s3;
  for (uint32_t i = 0; i < count; ++i, pixels += l.stride) {
    uint8_t* in[3] = {pixels + l.offset[0], pixels + l.offset[1], pixels + l.offset[2]};
    const Located at = locate(table->nodes[0], table->nodes[1], table->nodes[2], table->grid_count,
                              s1, s2, s3, *in[0], *in[1], *in[2]);
    const uint8_t* e = table->data + at.base;
    for (int k = 0; k < 3; ++k) *in[k] = static_cast<uint8_t>(corner_sum(e, at.t, far, k) / at.d);
  }
  return 0;
}

KV_EXPORT int32_t color_lut_regrid(ColorLut3D* lut, uint32_t count, const int32_t* positions) {
  if (!lut || !lut->data || !positions || count < 2 || count > kMaxGridCount)
    return kColorBadParams;
  // The new grid must itself be a valid grid: strictly ascending from 0 to 255.
  if (positions[0] != 0 || positions[count - 1] != 255) return kColorBadParams;
  for (uint32_t i = 1; i < count; ++i)
    if (positions[i] <= positions[i - 1]) return kColorBadParams;

  const bool four = lut->grid_count[3] > 1;
  const uint32_t ch = static_cast<uint32_t>(lut->channel_count);
  const uint32_t nodes = count * count * count * (four ? count : 1);
  if (static_cast<uint64_t>(nodes) * ch > kMaxTableBytes) return kColorBadParams;
  void* handle = handle_alloc(static_cast<size_t>(nodes) * ch);
  if (!handle) return kColorAllocFailed;
  auto* data = static_cast<uint8_t*>(handle_lock(handle));
  if (!data) {
    handle_free(handle);
    return kColorLockFailed;
  }
  uint8_t* out = data;
  for (uint32_t i = 0; i < count; ++i)
    for (uint32_t j = 0; j < count; ++j)
      for (uint32_t k = 0; k < count; ++k) {
        if (!four) {
          color_lookup3(lut, positions[i], positions[j], positions[k], out);
          out += ch;
          continue;
        }
        for (uint32_t l = 0; l < count; ++l, out += ch)
          color_lookup4(lut, positions[i], positions[j], positions[k], positions[l], out);
      }

  if (handle_unlock(lut->data_handle) != 0) {
    handle_unlock(handle);
    handle_free(handle);
    return kColorUnlockFailed;
  }
  if (handle_free(lut->data_handle) != 0) {
    handle_unlock(handle);
    handle_free(handle);
    return kColorFreeFailed;
  }
  const int axes = four ? 4 : 3;
  for (int a = 0; a < axes; ++a) {
    for (uint32_t i = 0; i < count; ++i) lut->grid_nodes[a][i] = static_cast<uint8_t>(positions[i]);
    lut->grid_count[a] = static_cast<int32_t>(count);
  }
  lut->data = data;
  lut->data_handle = handle;
  return 0;
}
