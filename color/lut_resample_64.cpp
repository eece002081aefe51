// Resampling of a colour table onto the Refine engine's 64-point grid, in the
// density domain of the table's density pair, with the grey curve written
// onto the diagonal.
#include <cstring>
#include <initializer_list>

#include "color/color_context.h"
#include "color/lut_resample.h"
#include "color/profile_common.h"
#include "color/tetrahedron.h"

const int32_t lut_grid_points[kLutGridPointCount] = {
    0,   5,   10,  15,  20,  24,  28,  32,  37,  41,  45,  49,  54,  58,  62,  66,
    71,  75,  79,  83,  88,  92,  96,  100, 105, 109, 113, 117, 122, 126, 130, 134,
    139, 143, 147, 151, 156, 160, 164, 168, 173, 177, 181, 185, 190, 194, 198, 202,
    207, 211, 215, 219, 223, 227, 231, 234, 237, 240, 243, 246, 249, 251, 253, 255,
};

namespace {

constexpr uint32_t kDensityScale = 8160;  // 255 x 32
constexpr uint32_t kDensityTop = 65280;   // density(8160) at a full divisor of 100

// The pairs the density domain is defined for.
bool density_pair_usable(int32_t low, int32_t full) {
  return (full == 100 || full == 200) && low >= full;
}

// The corner values of one tetrahedron, summed in the density domain.
int32_t resample_channel(const uint8_t* c000, const Tetrahedron& t, int32_t step111,
                         const DensityTables& d) {
  const uint32_t sum = static_cast<uint32_t>(
      t.weight[0] * d.dens[c000[0]] + t.weight[1] * d.dens[c000[t.corner1]] +
      t.weight[2] * d.dens[c000[t.corner2]] + t.weight[3] * d.dens[c000[step111]]);
  return density_to_ink(sum, &d);
}

// One entry of the 64-point table at the inputs (x, y, z).
void resample_node_64(uint8_t* out, const LutGridMap& map, const DensityTables& d, int32_t x,
                      int32_t y, int32_t z) {
  const int32_t n = map.node_count, c = map.channel_count;
  const int32_t step1 = n * n * c, step2 = n * c, step3 = c;
  const uint8_t* c000 =
      map.data + ((map.index[x] * n + map.index[y]) * n + map.index[z]) * static_cast<size_t>(c);
  const Tetrahedron t =
      choose_tetrahedron(map.fraction[x], map.fraction[y], map.fraction[z], step1, step2, step3);
  for (int32_t ch = 0; ch < c; ++ch)
    out[ch] = static_cast<uint8_t>(resample_channel(c000 + ch, t, step1 + step2 + step3, d));
}

// A grey curve the diagonal can take: 8-bit values no larger than 255 at
// ascending levels that span 0..255, so that every grid level lies between
// two curve nodes.
bool grey_curve_usable(const GreyCurve& curve) {
  if (curve.value_bits != 8 || !curve.values) return false;
  const int32_t m = curve.node_count;
  if (m < 2 || m > 256 || curve.channel_count < 1) return false;
  if (curve.nodes[0] != 0 || curve.nodes[m - 1] != 255) return false;
  for (int32_t i = 1; i < m; ++i)
    if (curve.nodes[i] <= curve.nodes[i - 1]) return false;
  for (int32_t i = 0; i < m * curve.channel_count; ++i)
    if (curve.values[i] > 255) return false;
  return true;
}

// Writes the grey curve onto the diagonal nodes (i, i, i); false when the
// curve cannot be used.
bool apply_grey_curve_64(uint8_t* out, const ColorLut3D& lut, const DensityTables& d) {
  const GreyCurve& curve = *lut.grey_curve;
  if (!grey_curve_usable(curve)) return false;
  const uint32_t g = static_cast<uint32_t>(lut.grid_count[0]);
  const int32_t c = lut.channel_count;
  // A curve with more channels than the table fills the table's channels only.
  const int32_t channels = curve.channel_count < c ? curve.channel_count : c;
  for (uint32_t i = 0; i < g; ++i) {
    const int32_t level = lut.grid_nodes[0][i];
    int32_t j = 0;
    while (curve.nodes[j] < level) ++j;
    uint8_t* entry = out + i * (g * g + g + 1) * static_cast<size_t>(c);
    const uint16_t* hi = curve.values + j * curve.channel_count;
    if (curve.nodes[j] == level) {
      for (int32_t ch = 0; ch < channels; ++ch) entry[ch] = static_cast<uint8_t>(hi[ch]);
      continue;
    }
    const uint16_t* lo = hi - curve.channel_count;
    const uint32_t q = curve.nodes[j], q0 = curve.nodes[j - 1];
    const uint32_t L = static_cast<uint32_t>(level);
    for (int32_t ch = 0; ch < channels; ++ch) {
      const uint32_t sum = (q - L) * static_cast<uint32_t>(d.dens[lo[ch]]) +
                           (L - q0) * static_cast<uint32_t>(d.dens[hi[ch]]);
      entry[ch] = static_cast<uint8_t>(density_to_ink((sum / (q - q0)) << 7, &d));
    }
  }
  return true;
}

// The source grid the map can serve: one valid axis shared by all three inputs.
bool source_grid_usable(const ColorLut3D& lut) {
  const int32_t n = lut.grid_count[0];
  if (!valid_axis(lut.grid_nodes[0], n) || !lut.data) return false;
  for (int a = 1; a < 3; ++a) {
    if (lut.grid_count[a] != n) return false;
    if (std::memcmp(lut.grid_nodes[a], lut.grid_nodes[0], static_cast<size_t>(n)) != 0)
      return false;
  }
  return true;
}

}  // namespace

int32_t grid_fractions(int32_t fraction[256], int32_t index[256], int32_t count,
                       const uint8_t* nodes) {
  int32_t s = 1;
  for (int32_t v = 0; v < 256; ++v) {
    if (v == 255) {
      s = count - 1;
    } else {
      while (s < count - 1 && v >= nodes[s]) ++s;
    }
    const int32_t lo = nodes[s - 1], w = nodes[s] - lo;
    index[v] = s - 1;
    fraction[v] = (w / 2 + (v - lo) * 128) / w;
  }
  return count - 1;
}

void lut_grid_map(LutGridMap* map, const ColorLut3D* lut) {
  grid_fractions(map->fraction, map->index, lut->grid_count[0], lut->grid_nodes[0]);
  map->node_count = lut->grid_count[0];
  map->channel_count = lut->channel_count;
  map->data = lut->data;
}

uint32_t density_value(uint32_t u, int32_t low, int32_t full) {
  const uint64_t a = static_cast<uint32_t>(low), b = static_cast<uint32_t>(full);
  const uint64_t d = kDensityScale - u;
  // 64-bit terms: the same values as 32-bit arithmetic wherever that does not wrap.
  const uint64_t denominator =
      (b * kDensityScale) / 100 + ((((a - b) * d) / 100) * d) / kDensityScale;
  return static_cast<uint32_t>((static_cast<uint64_t>(u) * kDensityTop) / denominator);
}

bool build_density_tables(DensityTables* t, int32_t low, int32_t full) {
  for (uint32_t v = 0; v < 256; ++v)
    t->dens[v] = static_cast<int32_t>(density_value(32 * v, low, full));
  const uint32_t top = density_value(kDensityScale, low, full);
  uint32_t u = 0, value = 0;
  for (uint32_t j = 0; j < 256; ++j) {
    uint32_t target = j * kDensityTop / 255;
    if (target > top) target = top;
    while (value < target) {
      if (++u > kDensityScale) return false;
      value = density_value(u, low, full);
    }
    t->start[j] = static_cast<int32_t>(u);
  }
  for (int j = 0; j < 255; ++j) t->width[j] = t->start[j + 1] - t->start[j];
  t->width[255] = 0;
  return true;
}

int32_t density_to_ink(uint32_t t, const DensityTables* tables) {
  const uint32_t k = (t >> 15) & 0xFF, f = (t >> 7) & 0xFF;
  const uint32_t start = static_cast<uint32_t>(tables->start[k]);
  const uint32_t width = static_cast<uint32_t>(tables->width[k]);
  return static_cast<int32_t>((start + ((f * width) >> 8) + 16) >> 5);
}

int32_t resample_lut_64(uint8_t* out, const ColorLut3D* lut, const LutGridMap* map,
                        const int32_t positions[kLutGridPointCount]) {
  if (!density_pair_usable(lut->density_low, lut->density_full)) return kColorBadResource;
  if (map->channel_count != lut->channel_count) return kColorBadResource;
  if (map->channel_count < 1 || map->channel_count > kMaxResampleChannels || map->node_count < 2 ||
      !map->data)
    return kColorBadResource;
  for (int i = 0; i < kLutGridPointCount; ++i)
    if (positions[i] < 0 || positions[i] > 255) return kColorBadResource;

  void* handle = nullptr;
  uint8_t* block = nullptr;
  if (int32_t rc = alloc_locked(sizeof(DensityTables), &handle, &block)) return rc;
  DensityTables* tables = reinterpret_cast<DensityTables*>(block);
  if (!build_density_tables(tables, lut->density_low, lut->density_full)) {
    release_block(handle);
    return kColorBadResource;
  }
  const int32_t c = map->channel_count;
  uint8_t* entry = out;
  for (int i = 0; i < kLutGridPointCount; ++i) {
    for (int j = 0; j < kLutGridPointCount; ++j) {
      for (int k = 0; k < kLutGridPointCount; ++k, entry += c) {
        resample_node_64(entry, *map, *tables, positions[i], positions[j], positions[k]);
        // Six- and seven-ink tables carry no single-step dots in channels 0, 2 and 5.
        if (c > 5) {
          for (int ch : {0, 2, 5})
            if (entry[ch] == 1) entry[ch] = 0;
        }
      }
    }
  }
  if (lut->grey_curve && !apply_grey_curve_64(out, *lut, *tables)) {
    release_block(handle);
    return kColorBadResource;
  }
  return release_block(handle);
}

int32_t expand_lut_64(ColorLut3D* lut, uint8_t* out) {
  if (!lut || !out || !source_grid_usable(*lut)) return kColorBadResource;
  LutGridMap map;
  lut_grid_map(&map, lut);
  for (int a = 0; a < 3; ++a) {
    lut->grid_count[a] = kLutGridPointCount;
    for (int i = 0; i < kLutGridPointCount; ++i)
      lut->grid_nodes[a][i] = static_cast<uint8_t>(lut_grid_points[i]);
  }
  return resample_lut_64(out, lut, &map, lut_grid_points);
}
