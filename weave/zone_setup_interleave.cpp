// Zone set-up of interleaved printing (zone mode 1): the top zones, the body
// and tail, the bottom transition zone and the bottom zone, before the zone
// bounds and the top transition place them on the page.
#include <cstdint>

#include "weave/weave_engine.h"

namespace {

int32_t reference_offset(const WeaveEngine* e) {
  return e->par.vertical_offsets[e->par.channel_order[0]];
}

// Sum of data[i mod count] for i in 0..n-1 (values unsigned 16-bit), in
// whole cycles so that an unlimited pass count costs no long loop.
int table_feed_sum(const ResourceTable& t, int32_t n, int32_t* sum) {
  *sum = 0;
  if (n <= 0) return 1;
  if (t.count <= 0 || !t.data) return 0;
  int64_t cycle = 0;
  for (int32_t i = 0; i < t.count; ++i) cycle += static_cast<uint16_t>(t.data[i]);
  int64_t total = cycle * (n / t.count);
  for (int32_t i = 0; i < n % t.count; ++i) total += static_cast<uint16_t>(t.data[i]);
  if (total > INT32_MAX) return 0;
  *sum = static_cast<int32_t>(total);
  return 1;
}

int load_masks(WeaveEngine* e, int zone) {
  if (!zone_table_load(e, 2, &e->zones[zone])) return 0;
  zone_widen_masks(e, zone);
  return 1;
}

}  // namespace

int zone_setup_top(WeaveEngine* e, int zone, int layout_zone, int first_zone) {
  if (zone < kZoneTopEdge || zone > kZoneTopTransition) return 0;
  PageZone& z = e->zones[zone];
  const HeadLayout& h = e->layouts[zone];
  const int32_t p = e->par.pitch;
  const int32_t f = h.phase_count;
  const int32_t ref = reference_offset(e);
  z.zone_index = zone;
  int64_t start = 0;
  if (e->zones[kZoneTopTransition].feed_code == -9) {
    z.pass_count = 0;
  } else {
    if (z.pass_count == kPassCountComputed) z.pass_count = f * p;
    const int32_t n = zone == kZoneTopEdge ? f * p - 1 : z.pass_count - 1;
    int32_t s = 0;
    if (z.feed_table.id == -1) {
      if (!zone_feed_sum(e, 0, n, zone, &s)) return 0;
    } else {
      if (!zone_table_load(e, 1, &z)) return 0;
      if (!table_feed_sum(z.feed_table, n, &s)) {
        e->pos.error = kWeavePlanning;
        return 0;
      }
    }
    start = -(static_cast<int64_t>(p) * h.groups[2] + s - p + 1);
  }
  start = start - ref + e->par.top_line;
  if (zone > first_zone) {
    const PageZone& above = e->zones[zone - 1];
    int32_t s = 0;
    if (!zone_feed_sum(e, 0, above.pass_count, zone - 1, &s)) return 0;
    start = static_cast<int64_t>(above.start_line) + s;
  }
  const int16_t bits = e->sw.margin_bits;
  if (bits & 0x01) {
    start = -ref;
    e->par.top_offset1 = static_cast<int16_t>(ref);
    z.feed_code = f < 2 ? -1 : -6;
  }
  if (bits & 0x08) {
    start = -ref;
    e->par.top_offset1 = static_cast<int16_t>(ref);
  }
  if (bits & 0x10) {
    start = -e->par.margin_override - ref;
    // The override is one value for the page: with edge zones both top
    // zones are set up, and the reference offset is added once.
    if (zone == first_zone) e->par.first_pass_top += ref;
    e->par.top_offset1 = 0;
  }
  // Feeds summed over an unlimited pass count place no pass on the page.
  if (start < INT32_MIN / 2 || start > INT32_MAX / 2) {
    e->pos.error = kWeavePlanning;
    return 0;
  }
  z.start_line = static_cast<int32_t>(start);
  if (!load_masks(e, zone)) return 0;
  z.layout_zone = layout_zone;
  return 1;
}

int zone_setup_plain(WeaveEngine* e, int zone, int layout_zone) {
  PageZone& z = e->zones[zone];
  z.zone_index = zone;
  if (z.pass_count == kPassCountComputed) z.pass_count = kPassCountUnlimited;
  if (!zone_table_load(e, 1, &z) || !load_masks(e, zone)) return 0;
  z.layout_zone = layout_zone;
  return 1;
}

int zone_setup_bottom_transition(WeaveEngine* e, int zone, int layout_zone) {
  PageZone& z = e->zones[zone];
  z.zone_index = zone;
  z.layout_zone = layout_zone;
  if (e->zones[kZoneTopTransition].feed_code == -9) {
    z.pass_count = 0;
    z.start_line = 0;
    return 1;
  }
  const HeadLayout& h = e->layouts[zone];
  const int32_t p = e->par.pitch;
  if (z.pass_count == kPassCountComputed) z.pass_count = h.phase_count * p;
  if (!zone_table_load(e, 1, &z)) return 0;
  z.start_line = e->par.page_length - p * pass_rows(e->layouts[kZoneBody]);
  if (e->sw.margin_bits & 0x02) {
    e->par.top_offset2 = 0;
    z.parameter = 100;
    z.feed_code = h.phase_count < 2 ? -1 : -6;
  }
  // The zone prints with the body's column masks.
  z.mask_table = {e->zones[kZoneBody].mask_table.id, 0, nullptr};
  return load_masks(e, zone);
}

int zone_setup_bottom(WeaveEngine* e, int zone, int layout_zone) {
  PageZone& z = e->zones[zone];
  z.zone_index = zone;
  if (e->sw.beyond_page && z.feed_table.id != -1) return 0;
  z.feed_code = -4;
  z.feed_table = {-1, 0, nullptr};
  z.start_line = e->par.page_length - e->par.pitch * pass_rows(e->layouts[zone]);
  if (z.pass_count == kPassCountComputed) z.pass_count = kPassCountUnlimited;
  if (!load_masks(e, zone)) return 0;
  z.layout_zone = layout_zone;
  return 1;
}
