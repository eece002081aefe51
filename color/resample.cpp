// Resampling onto the halftone engines' grids.
#include "color/resample.h"

#include <cstring>
#include <initializer_list>

#include "color/profile_common.h"

// Interpolates colour tables onto other grids and writes grey curves into their grey diagonal.
// grid_fractions turns an input into a cell and a fraction, locate and choose find the tetrahedron
// around the point, and the resample_node functions weigh its four corners. resample_lut_64 mixes
// in density, using tables built for the call, and needs a map that lut_grid_map has filled
// beforehand; resample_lut_3d and resample_node_plain mix the stored bytes directly.
// apply_grey_curve_diagonal works on a table in place and needs neither map nor density tables.
const int32_t lut_grid_points[kLutGridPoints] = {
    0,   5,   10,  15,  20,  24,  28,  32,  37,  41,  45,  49,  54,  58,  62,  66,
    71,  75,  79,  83,  88,  92,  96,  100, 105, 109, 113, 117, 122, 126, 130, 134,
    139, 143, 147, 151, 156, 160, 164, 168, 173, 177, 181, 185, 190, 194, 198, 202,
    207, 211, 215, 219, 223, 227, 231, 234, 237, 240, 243, 246, 249, 251, 253, 255,
};

namespace {

constexpr uint32_t kDensityScale = 8160;  // 255 * 32
constexpr int32_t kFull = 128;            // fraction of a whole cell

// Fractions and lower indices of every input on an axis of n nodes.
void grid_fractions(int32_t fraction[256], int32_t index[256], int32_t n, const uint8_t* p) {
  // s is the upper node of the current cell and only moves forward, since v rises. It stops at n -
  // 1, so the last node belongs to the last cell with fraction 128, while any other node opens the
  // next cell with fraction 0.
  int s = 1;
  for (int v = 0; v < 256; ++v) {
    while (s < n - 1 && v >= p[s]) ++s;
    const int32_t w = p[s] - p[s - 1];
    index[v] = s - 1;
    // Rounded to the nearest 1/128: in a cell from 0 to 16, input 4 gives (8 + 512) / 16 = 32. The
    // nodes must rise strictly, or w would be zero, and must span 0 to 255 to keep fractions
    // within 0 to 128.
    fraction[v] = (w / 2 + (v - p[s - 1]) * kFull) / w;
  }
}

// The tetrahedron of fractions x, y, z: weights of corners 000, A, B, 111 and
// the offsets of A and B (in entries) given the axis strides.
struct Weights {
  // The four weights sum to 128, which the final shifts and divisions of the node functions rely
  // on.
  int32_t w[4];
  uint32_t a, b;
};

// The path from corner 000 to 111 steps along the axis with the largest fraction first, reaching
// A, then along the second, reaching B. Fractions 96, 32, 64 take the second case: weights 32, 32,
// 32, 32 with A at s1 and B at s1 + s3. With equal fractions the corner in doubt has weight 0, so
// the choice between cases does not matter.
Weights choose(int32_t x, int32_t y, int32_t z, uint32_t s1, uint32_t s2, uint32_t s3) {
  if (x >= y && y >= z) return {{kFull - x, x - y, y - z, z}, s1, s1 + s2};
  if (x >= z && z > y) return {{kFull - x, x - z, z - y, y}, s1, s1 + s3};
  if (z > x && x >= y) return {{kFull - z, z - x, x - y, y}, s3, s1 + s3};
  if (y > x && x >= z) return {{kFull - y, y - x, x - z, z}, s2, s1 + s2};
  if (y >= z && z > x) return {{kFull - y, y - z, z - x, x}, s2, s2 + s3};
  return {{kFull - z, z - y, y - x, x}, s3, s2 + s3};
}

// The source cell of three inputs: corner 000, the tetrahedron and the far corner.
struct Cell {
  const uint8_t* base;
  Weights t;
  uint32_t far;
};

Cell locate(const int32_t* index, const int32_t* fraction, const uint8_t* data, uint32_t n,
            uint32_t c, int X, int Y, int Z) {
  // The strides include the channel count, so every offset in the cell counts bytes. Axis 1 is the
  // slowest, and all axes share the node count n.
  const uint32_t s3 = c, s2 = n * c, s1 = n * n * c;
  // An index is at most n - 2, so the far corner stays inside the table even for input 255.
  const uint8_t* base = data + index[X] * s1 + index[Y] * s2 + index[Z] * s3;
  return {base, choose(fraction[X], fraction[Y], fraction[Z], s1, s2, s3), s1 + s2 + s3};
}

// A grey curve the 64-point diagonal can take: 8-bit values, levels from 0
// to 255, no more channels than the table and no value above a byte.
bool usable_grey_curve(const GreyCurve* curve, int32_t channels) {
  const int m = curve->node_count, n = curve->channel_count;
  if (curve->value_bits != 8 || !curve->values || m < 1 || n < 1 || n > channels) return false;
  // These end nodes let apply_grey_curve_64 search without a bound: node 255 stops the search for
  // any level, and node 0 guarantees a lower neighbour when no node matches.
  if (curve->nodes[0] != 0 || curve->nodes[m - 1] != 255) return false;
  // The values index the 256 entries of dens, so a larger one would read past the table.
  for (int i = 0; i < m * n; ++i)
    if (curve->values[i] > 255) return false;
  return true;
}

bool apply_grey_curve_64(uint8_t* out, const ColorLut3D* lut, const DensityTables* d) {
  const GreyCurve* curve = lut->grey_curve;
  const int32_t c = lut->channel_count;
  if (!usable_grey_curve(curve, c)) return false;
  const int g = lut->grid_count[0];
  const int n = curve->channel_count;
  for (int i = 0; i < g; ++i) {
    const int L = lut->grid_nodes[0][i];
    int j = 0;
    while (curve->nodes[j] < L) ++j;
    uint8_t* entry = out + static_cast<size_t>(i) * (g * g + g + 1) * c;
    const uint16_t* hi = curve->values + j * n;
    // A level that falls on a node takes the curve's values as they are, without a trip through
    // density and its rounding.
    if (curve->nodes[j] == L) {
      for (int k = 0; k < n; ++k) entry[k] = static_cast<uint8_t>(hi[k]);
      continue;
    }
    const uint16_t* lo = hi - n;
    const uint32_t q = curve->nodes[j], q0 = curve->nodes[j - 1];
    for (int k = 0; k < n; ++k) {
      // The mean is taken in density, weighted by the distance to the opposite node: for level 4
      // between nodes 0 and 16 the lower value counts 12 and the upper 4. The shift by 7 then
      // supplies the factor 128 that density_to_ink expects.
      const uint32_t t = ((q - L) * d->dens[lo[k]] + (L - q0) * d->dens[hi[k]]) / (q - q0);
      entry[k] = static_cast<uint8_t>(density_to_ink(t << 7, d));
    }
  }
  return true;
}

// Compares the counts only. The callers also apply the node positions of axis 1 to the other two
// axes. Two nodes are the least that form a cell.
bool same_grid_on_three_axes(const ColorLut3D* lut) {
  const int g = lut->grid_count[0];
  return g >= 2 && g <= kMaxGridCount && lut->grid_count[1] == g && lut->grid_count[2] == g;
}

}  // namespace

// Maps ink u, in 1/32 of a level from 0 to 8160, to a density. With a and b both 100 the result is
// 8 * u, up to 65280; with b = 200 full ink gives 32640. A larger a lowers the middle: a = 200, b
// = 100, u = 4080 gives 26112 instead of 32640. a must not be below b, as the difference is
// unsigned.
uint32_t density_value(uint32_t a, uint32_t b, uint32_t u) {
  const uint64_t d = kDensityScale - u;
  const uint64_t denominator =
      static_cast<uint64_t>(b) * kDensityScale / 100 + (a - b) * d / 100 * d / kDensityScale;
  if (denominator == 0) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(u) * 65280 / denominator);
}

bool build_density_tables(DensityTables* t, int32_t a, int32_t b) {
  const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
  for (uint32_t v = 0; v < 256; ++v)
    t->dens[v] = static_cast<int32_t>(density_value(ua, ub, 32 * v));
  return build_density_inverse(t->inverse, a, b);
}

// Finds for each density step of 256 the smallest ink u that reaches it. u carries over from one
// entry to the next, so a single climb serves all 256 entries. It fails if a target is still not
// reached at full ink.
bool build_density_inverse(int32_t inverse[256][2], int32_t a, int32_t b) {
  const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
  const uint32_t top = density_value(ua, ub, kDensityScale);
  uint32_t u = 0, value = 0;
  for (uint32_t j = 0; j < 256; ++j) {
    // Targets stop at the density of full ink. With b = 200 that is 32640, so entries from 128 on
    // all share one u and have a step of 0.
    const uint32_t target = j * 65280 / 255 < top ? j * 65280 / 255 : top;
    while (value < target) {
      if (++u > kDensityScale) return false;
      value = density_value(ua, ub, u);
    }
    inverse[j][0] = static_cast<int32_t>(u);
  }
  // The distance to the next entry, used by density_to_ink to interpolate. The last entry has no
  // successor and gets 0.
  for (int j = 0; j < 255; ++j) inverse[j][1] = inverse[j + 1][0] - inverse[j][0];
  inverse[255][1] = 0;
  return true;
}

// t is a density times 128, the sum of the corner weights. Its upper bits pick the inverse entry
// and the next 8 bits interpolate towards the following one; adding 16 before the shift by 5
// rounds 1/32 steps to whole levels. With a = b = 100, level 100 has density 25600, so t =
// 3276800, k = 100, the inverse is 3200 and the result is 100 again.
int32_t density_to_ink(uint32_t t, const DensityTables* tables) {
  uint32_t k = t >> 15;
  if (k > 255) k = 255;
  const int32_t f = static_cast<int32_t>((t >> 7) & 0xFF);
  const int32_t* inv = tables->inverse[k];
  return (inv[0] + ((f * inv[1]) >> 8) + 16) >> 5;
}

// The map points at the table's data without copying it, so it has to be filled again when the
// table is replaced.
void lut_grid_map(LutGridMap* map, const ColorLut3D* lut) {
  map->node_count = lut->grid_count[0];
  map->channel_count = lut->channel_count;
  map->data = lut->data;
  grid_fractions(map->fraction, map->index, map->node_count, lut->grid_nodes[0]);
}

int32_t resample_lut_64(uint8_t* out, const ColorLut3D* lut, const LutGridMap* map,
                        const int32_t positions[kLutGridPoints]) {
  const int32_t low = lut->density_low, full = lut->density_full;
  // low becomes a and full becomes b in density_value, so this test keeps its unsigned a - b from
  // wrapping.
  if ((full != 100 && full != 200) || low < full) return kColorBadResource;
  const int32_t c = lut->channel_count;
  if (map->channel_count != c || c < 1 || c > kMaxResampledChannels) return kColorBadResource;
  if (map->node_count < 2 || map->node_count > kMaxGridCount || !map->data)
    return kColorBadResource;

  void* handle;
  uint8_t* block;
  if (int32_t rc = alloc_locked(sizeof(DensityTables), &handle, &block)) return rc;
  auto* d = reinterpret_cast<DensityTables*>(block);
  if (!build_density_tables(d, low, full)) {
    release_block(handle);
    return kColorBadResource;
  }
  uint8_t* entry = out;
  for (int i = 0; i < kLutGridPoints; ++i)
    for (int j = 0; j < kLutGridPoints; ++j)
      for (int k = 0; k < kLutGridPoints; ++k, entry += c) {
        // The entries are read through map->data, so the map has to come from this same lut. Each
        // position is an input from 0 to 255 that indexes the map's arrays.
        resample_node_64(entry, map, d, positions[i], positions[j], positions[k]);
        // The lightest dot level of these inks is not printed alone.
        if (c > 5)
          for (int ch : {0, 2, 5})
            if (entry[ch] == 1) entry[ch] = 0;
      }
  // Runs after the resampling because it overwrites entries already in out. A curve that cannot be
  // used fails the whole call, although out has been filled by then.
  if (lut->grey_curve && !apply_grey_curve_64(out, lut, d)) {
    release_block(handle);
    return kColorBadResource;
  }
  return release_block(handle);
}

int32_t resample_lut_3d(const ColorLut3D* source, ColorLut3D* destination) {
  // Both tables hold four-byte entries; the map serves the source's three axes.
  if (source->channel_count != 4 || !same_grid_on_three_axes(source) || !source->data ||
      !destination->data)
    return kColorBadResource;
  // The destination's axes may differ in node count, unlike the source's. Its data needs room for
  // the product of the three counts times 4 bytes.
  for (int a = 0; a < 3; ++a)
    if (destination->grid_count[a] < 1 || destination->grid_count[a] > kMaxGridCount)
      return kColorBadResource;
  int32_t fraction[256], index[256];
  const uint32_t n = static_cast<uint32_t>(source->grid_count[0]);
  grid_fractions(fraction, index, static_cast<int32_t>(n), source->grid_nodes[0]);
  uint8_t* entry = destination->data;
  for (int i = 0; i < destination->grid_count[0]; ++i)
    for (int j = 0; j < destination->grid_count[1]; ++j)
      for (int k = 0; k < destination->grid_count[2]; ++k, entry += 4) {
        resample_node_32(entry, index, fraction, source->data, n, destination->grid_nodes[0][i],
                         destination->grid_nodes[1][j], destination->grid_nodes[2][k]);
      }
  return 0;
}

void resample_node_64(uint8_t* out, const LutGridMap* map, const DensityTables* d, int32_t x,
                      int32_t y, int32_t z) {
  const uint32_t n = static_cast<uint32_t>(map->node_count);
  const uint32_t c = static_cast<uint32_t>(map->channel_count);
  const Cell cell = locate(map->index, map->fraction, map->data, n, c, x, y, z);
  const uint8_t* e = cell.base;
  for (uint32_t ch = 0; ch < c; ++ch) {
    // The weights sum to 128 and a density is at most 65280, so t stays below 2^23 and fits
    // easily.
    const uint32_t t = cell.t.w[0] * d->dens[e[ch]] + cell.t.w[1] * d->dens[e[cell.t.a + ch]] +
                       cell.t.w[2] * d->dens[e[cell.t.b + ch]] +
                       cell.t.w[3] * d->dens[e[cell.far + ch]];
    out[ch] = static_cast<uint8_t>(density_to_ink(t, d));
  }
}

void resample_node_32(uint8_t* out, const int32_t* index, const int32_t* fraction,
                      const uint8_t* source, uint32_t n, int32_t x, int32_t y, int32_t z) {
  const Cell cell = locate(index, fraction, source, n, 4, x, y, z);
  const uint8_t* e = cell.base;
  for (int ch = 0; ch < 4; ++ch) {
    const int32_t sum = cell.t.w[0] * e[ch] + cell.t.w[1] * e[cell.t.a + ch] +
                        cell.t.w[2] * e[cell.t.b + ch] + cell.t.w[3] * e[cell.far + ch];
    // Adding 64 rounds to nearest: values 10, 20, 30 and 40 with weights of 32 sum to 3200, and
    // 3264 >> 7 is 25.
    out[ch] = static_cast<uint8_t>((sum + 64) >> 7);
  }
}

// Mixes like resample_node_32 but for the map's channel count. The sum is never negative, so
// dividing by 128 equals its shift by 7.
void resample_node_plain(uint8_t* out, const LutGridMap* map, int32_t x, int32_t y, int32_t z) {
  const uint32_t n = static_cast<uint32_t>(map->node_count);
  const uint32_t c = static_cast<uint32_t>(map->channel_count);
  const Cell cell = locate(map->index, map->fraction, map->data, n, c, x, y, z);
  const uint8_t* e = cell.base;
  for (uint32_t ch = 0; ch < c; ++ch) {
    const int32_t sum = cell.t.w[0] * e[ch] + cell.t.w[1] * e[cell.t.a + ch] +
                        cell.t.w[2] * e[cell.t.b + ch] + cell.t.w[3] * e[cell.far + ch];
    out[ch] = static_cast<uint8_t>((sum + 64) / 128);
  }
}

// Gives the first node at or above the level, or node_count when all lie below. For nodes 0, 64,
// 255, level 64 gives 1 and level 70 gives 2.
int32_t find_grey_node(const GreyCurve* curve, int32_t level) {
  int32_t j = 0;
  while (j < curve->node_count && curve->nodes[j] < level) ++j;
  return j;
}

// The order of interpolation and rounding is free: the values are
// interpolated at the curve's own precision and divided once, with
// rounding, so a level between two nodes is not rounded twice. A level
// outside the curve's nodes keeps its entry.
int32_t apply_grey_curve_diagonal(ColorLut3D* lut) {
  const GreyCurve* curve = lut->grey_curve;
  if (curve == nullptr || curve->values == nullptr || !lut->data || !same_grid_on_three_axes(lut))
    return kColorBadResource;
  const int32_t m = curve->node_count, n = curve->channel_count;
  if (curve->value_bits < 8 || curve->value_bits > 16 || m < 1 || m > 256 || n < 1 ||
      n > lut->channel_count)
    return kColorBadResource;
  // Strictly rising nodes keep q - q0, and with it the divisor below, above zero.
  for (int j = 1; j < m; ++j)
    if (curve->nodes[j] <= curve->nodes[j - 1]) return kColorBadResource;
  const uint32_t shift = static_cast<uint32_t>(curve->value_bits - 8);
  const int g = lut->grid_count[0];
  // One step along all three axes at once, in entries: 307 for g = 17.
  const size_t diagonal = static_cast<size_t>(g) * g + g + 1;
  for (int i = 0; i < g; ++i) {
    const int32_t level = lut->grid_nodes[0][i];
    const int32_t j = find_grey_node(curve, level);
    if (j == m || (j == 0 && curve->nodes[0] != level)) continue;
    uint8_t* entry = lut->data + i * diagonal * static_cast<size_t>(lut->channel_count);
    const uint16_t* hi = curve->values + static_cast<size_t>(j) * n;
    for (int k = 0; k < n; ++k) {
      uint64_t value;
      if (curve->nodes[j] == level) {
        // Rounds to 8 bits: a 12-bit value of 2047 becomes (2047 + 8) >> 4 = 128. For 8-bit curves
        // both the shift and the added half are 0.
        value = (static_cast<uint64_t>(hi[k]) + ((1u << shift) >> 1)) >> shift;
      } else {
        const uint16_t* lo = hi - n;
        const uint64_t q = curve->nodes[j], q0 = curve->nodes[j - 1];
        const uint64_t sum = (q - level) * lo[k] + (level - q0) * hi[k];
        // Joins the node distance and the reduction to 8 bits in one division. With 8-bit values
        // 10 and 30 at nodes 0 and 16, level 4 gives (240 + 8) / 16 = 15.
        const uint64_t divisor = (q - q0) << shift;
        value = (sum + divisor / 2) / divisor;
      }
      // Rounding can pass the byte range, as a 12-bit 4095 becomes 256, so the value is capped
      // before the cast. Channels from n on keep their old values.
      entry[k] = static_cast<uint8_t>(value > 255 ? 255 : value);
    }
  }
  return 0;
}
