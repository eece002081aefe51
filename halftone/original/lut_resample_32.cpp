// Resampling of a four-channel colour table onto the grid of another table
// record by tetrahedral interpolation (the four-plane method's 32-point grid).
#include <cstring>

#include "halftone/original/original_work.h"

namespace {

// Lower grid index and position in the cell (0..128) of every input value,
// from the node positions of the source's first axis.
void grid_fractions(int32_t* fraction, int32_t* index, int32_t count, const uint8_t* nodes) {
  for (int v = 0; v < 256; ++v) {
    int s = 1;
    if (v == 255) {
      s = count - 1;
    } else {
      while (s < count - 1 && v >= nodes[s]) ++s;
    }
    const int32_t lo = nodes[s - 1];
    const int32_t w = nodes[s] - lo;
    index[v] = s - 1;
    fraction[v] = w > 0 ? (w / 2 + (v - lo) * 128) / w : 0;
  }
}

}  // namespace

int32_t resample_lut_3d(const ColorLut3D* source, ColorLut3D* destination) {
  const int32_t n = source->grid_count[0];
  int32_t frac[256], idx[256];
  grid_fractions(frac, idx, n, source->grid_nodes[0]);
  const uint8_t* in = source->data;
  uint8_t* out = destination->data;
  const int32_t g1 = destination->grid_count[0];
  const int32_t g2 = destination->grid_count[1];
  const int32_t g3 = destination->grid_count[2];
  // Corner offsets by bits (axis 1, axis 2, axis 3).
  const int32_t d1 = n * n * 4, d2 = n * 4, d3 = 4;
  for (int i = 0; i < g1; ++i) {
    const int32_t vx = destination->grid_nodes[0][i];
    for (int j = 0; j < g2; ++j) {
      const int32_t vy = destination->grid_nodes[1][j];
      for (int k = 0; k < g3; ++k) {
        const int32_t vz = destination->grid_nodes[2][k];
        const int32_t x = frac[vx], y = frac[vy], z = frac[vz];
        const uint8_t* c000 = in + ((idx[vx] * n + idx[vy]) * n + idx[vz]) * 4;
        // Corners and weights of the tetrahedron that holds the point.
        int32_t o1, o2, w0, w1, w2, w3;
        if (!(x < y) && !(y < z)) {
          o1 = d1, o2 = d1 + d2, w0 = 128 - x, w1 = x - y, w2 = y - z, w3 = z;
        } else if (!(x < y) && !(x < z)) {
          o1 = d1, o2 = d1 + d3, w0 = 128 - x, w1 = x - z, w2 = z - y, w3 = y;
        } else if (!(x < y)) {
          o1 = d3, o2 = d1 + d3, w0 = 128 - z, w1 = z - x, w2 = x - y, w3 = y;
        } else if (!(x < z)) {
          o1 = d2, o2 = d1 + d2, w0 = 128 - y, w1 = y - x, w2 = x - z, w3 = z;
        } else if (!(y < z)) {
          o1 = d2, o2 = d2 + d3, w0 = 128 - y, w1 = y - z, w2 = z - x, w3 = x;
        } else {
          o1 = d3, o2 = d2 + d3, w0 = 128 - z, w1 = z - y, w2 = y - x, w3 = x;
        }
        const uint8_t* c111 = c000 + d1 + d2 + d3;
        uint8_t* e = out + ((i * g2 + j) * g3 + k) * 4;
        for (int c = 0; c < 4; ++c) {
          const int32_t sum = w0 * c000[c] + w1 * c000[o1 + c] + w2 * c000[o2 + c] + w3 * c111[c];
          e[c] = static_cast<uint8_t>((sum + 64) >> 7);
        }
      }
    }
  }
  return 0;
}
