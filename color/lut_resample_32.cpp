// Resampling of a four-channel colour table onto the grid of another table
// record by tetrahedral interpolation (the Original engine's four-plane method).
#include <cstring>

#include "color/lut_resample.h"
#include "color/profile_common.h"
#include "color/tetrahedron.h"

namespace {

constexpr int32_t kEntryBytes = 4;

// The source's three axes share one valid grid; the map is built from the first.
bool source_usable(const ColorLut3D& s) {
  const int32_t n = s.grid_count[0];
  // This check has to pass before the loop below: it holds n to 2..64, which bounds the memcmp,
  // and its strictly ascending nodes keep the cell widths that grid_fractions divides by above
  // zero.
  if (s.channel_count != kEntryBytes || !s.data || !valid_axis(s.grid_nodes[0], n)) return false;
  for (int a = 1; a < 3; ++a)
    if (s.grid_count[a] != n ||
        std::memcmp(s.grid_nodes[a], s.grid_nodes[0], static_cast<size_t>(n)) != 0)
      return false;
  return true;
}

// Looser than the source check: destination nodes only index the 256-entry maps, so they need no
// order or end points, and a one-node axis is accepted.
bool destination_usable(const ColorLut3D& d) {
  if (!d.data) return false;
  for (int a = 0; a < 3; ++a)
    if (d.grid_count[a] < 1 || d.grid_count[a] > kMaxGridCount) return false;
  return true;
}

}  // namespace

int32_t resample_lut_3d(const ColorLut3D* source, ColorLut3D* destination) {
  if (!source || !destination || !source_usable(*source) || !destination_usable(*destination))
    return kColorBadResource;
  const int32_t n = source->grid_count[0];
  int32_t fraction[256], index[256];
  grid_fractions(fraction, index, n, source->grid_nodes[0]);
  // Byte strides with the third axis varying fastest: 17 nodes per axis give 1156, 68 and 4.
  const int32_t step1 = n * n * kEntryBytes, step2 = n * kEntryBytes, step3 = kEntryBytes;
  const int32_t step111 = step1 + step2 + step3;
  const int32_t g1 = destination->grid_count[0], g2 = destination->grid_count[1],
                g3 = destination->grid_count[2];
  // Entries are written in sequence, so the caller's block must hold g1 * g2 * g3 * 4 bytes.
  uint8_t* out = destination->data;
  for (int32_t i = 0; i < g1; ++i) {
    const int32_t a = destination->grid_nodes[0][i];
    for (int32_t j = 0; j < g2; ++j) {
      const int32_t b = destination->grid_nodes[1][j];
      for (int32_t k = 0; k < g3; ++k, out += kEntryBytes) {
        const int32_t c = destination->grid_nodes[2][k];
        // Input 255 maps to index n - 2 with fraction 128, so the cell's upper corners stay inside
        // the table.
        const uint8_t* c000 =
            source->data + ((index[a] * n + index[b]) * n + index[c]) * kEntryBytes;
        const Tetrahedron t =
            choose_tetrahedron(fraction[a], fraction[b], fraction[c], step1, step2, step3);
        for (int32_t ch = 0; ch < kEntryBytes; ++ch) {
          const int32_t sum = t.weight[0] * c000[ch] + t.weight[1] * c000[t.corner1 + ch] +
                              t.weight[2] * c000[t.corner2 + ch] + t.weight[3] * c000[step111 + ch];
          // The weights sum to 128, so adding 64 rounds to nearest; four corners of 255 give 32704
          // >> 7 = 255.
          out[ch] = static_cast<uint8_t>((sum + 64) >> 7);
        }
      }
    }
  }
  return 0;
}
