// Column masks carried across a zone transition, and the rotation of a feed
// table so that a zone continues the cycle of the zone before it.
#include <cstdint>

#include "weave/weave_engine.h"

int align_zone_masks(WeaveEngine* e, int32_t from_zone, int32_t to_zone, int32_t first_pass) {
  if (from_zone < 0 || from_zone >= kWeaveZoneCount || to_zone < 0 || to_zone >= kWeaveZoneCount)
    return 0;
  const int32_t p = e->par.pitch;
  const int64_t n64 = static_cast<int64_t>(p) * e->layouts[from_zone].phase_count;
  const PageZone& a = e->zones[from_zone];
  PageZone& b = e->zones[to_zone];
  if (n64 <= 0 || !a.mask_table.data || a.mask_table.count < n64) return 1;
  if (!b.mask_table.data || b.mask_table.count < n64) return 0;
  const int32_t n = static_cast<int32_t>(n64);
  // Both zones need the positions of a whole cycle to compare phases.
  if (a.position_count < n || b.position_count < n || p > kWeaveMaxPitch) return 0;
  int32_t counter[kWeaveMaxPitch];
  for (int32_t& c : counter) c = 1;
  const int32_t c = floor_mod(first_pass, n);
  for (int32_t i = 0; i < n; ++i) {
    b.mask_table.data[i] = 0;
    const int32_t phase = floor_mod(b.positions[i], p);
    int32_t seen = 0;
    for (int32_t s = 0; s < n; ++s) {
      const int32_t j = (c + s) % n;
      if (floor_mod(a.positions[j], p) != phase) continue;
      if (++seen == counter[phase]) {
        b.mask_table.data[i] = a.mask_table.data[j];
        ++counter[phase];
        break;
      }
    }
  }
  return 1;
}

void rotate_feed_table(ResourceTable* table, int32_t n) {
  const int32_t count = table->count;
  if (count <= 0 || count > kMaxRotatedFeeds || !table->data) return;
  int16_t old[kMaxRotatedFeeds];
  for (int32_t i = 0; i < count; ++i) old[i] = table->data[i];
  const int32_t shift = floor_mod(n, count);
  for (int32_t i = 0; i < count; ++i) table->data[i] = old[(shift + i) % count];
}
