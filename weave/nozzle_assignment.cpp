// Nozzle assignment: which raster line and which column phases every nozzle
// row of the planned pass prints, and which rows print nothing.
#include "weave/weave_engine.h"

namespace {

constexpr int32_t kMaxWalkPasses = 1 << 16;

struct Rows {
  int32_t g0, g1, g2, g4;
  int32_t t;  // rows that take part in a pass
  int32_t b;  // rows of classes 0 and 2
};

Rows layout_rows(const HeadLayout& h) {
  Rows r{h.groups[0], h.groups[1], h.groups[2], h.groups[4], 0, 0};
  r.t = r.g0 + r.g1 + r.g2 + r.g4;
  r.b = ((r.g1 > 0 && r.g1 < r.g0) ? r.g1 : 0) + (r.g4 > 0 ? r.g4 : 0);
  return r;
}

int nozzle_class(const Rows& r, int32_t row) {
  if (row < r.g2) return 1;
  if (row < r.g2 + r.b) return 0;
  if (row >= r.t - r.b) return 2;
  return 1;
}

bool nozzle_inactive(const WeaveEngine* e, const Rows& r, const LineSlot* slot, int32_t row,
                     int32_t line, int32_t o) {
  return !slot || line_beyond_limit(e, line, &e->zones[e->pos.zone]) || row < r.g2 ||
         row >= r.t - o || row >= r.t;
}

// Mask index 0..2 of row r (the row shifted by the left-out rows); 3 is a
// conflict with phases the line has printed already.
int nozzle_mask_index(const WeaveEngine* e, const Rows& rows, int32_t r, const LineSlot* slot,
                      const uint16_t masks[3], bool* inactive) {
  const int32_t zone = e->pos.zone;
  int k = nozzle_class(rows, r);
  if (zone == kZoneTopTransition && k == 0) k = 1;
  if (zone == kZoneBottomTransition && k == 2) k = 1;
  if (!slot || (slot->printed_mask & masks[k]) == 0) return k;
  if (zone != kZoneBottomTransition) return 3;
  if (slot->printed_mask & masks[0]) {
    *inactive = true;
    return k;
  }
  return 0;
}

}  // namespace

int line_beyond_limit(const WeaveEngine* e, int32_t line, const PageZone* zone) {
  return e->pos.last_line < line || line >= zone->line_limit;
}

// Rows left out at the end of a pass of a zone placed by a later zone's
// layout: the walk finds where the lines of this pass are next reached.
int rows_left_out(WeaveEngine* e, int32_t* out) {
  *out = 0;
  const int32_t z = e->pos.zone;
  const int32_t l = e->zones[z].layout_zone;
  if (z >= l) return 1;
  const int32_t p = e->par.pitch;
  const int32_t f = e->layouts[z].phase_count;
  int32_t c = 0;
  if (!zone_feed_sum(e, 0, p * f, l, &c) || c <= 0) return 0;
  int64_t x = static_cast<int64_t>(c) + e->pass->start_line;
  int32_t step = 0;
  if (!zone_feed(e, e->pos.pass_index, z, &step)) return 0;
  int64_t next = static_cast<int64_t>(e->pass->start_line) + step;
  int32_t walk_index = e->pos.pass_index + 1;
  int32_t remaining = e->layouts[z].phase_count;
  int32_t walked = 0;
  for (int32_t wz = z; wz < kWeaveZoneCount; ++wz) {
    if (wz != z) {
      walk_index = 1;
      next = e->zones[wz].start_line;
    }
    while (x < next) x += c;
    for (int32_t j = walk_index; j < e->zones[wz].pass_count; ++j) {
      if (++walked > kMaxWalkPasses) return 0;
      // Congruence modulo P, also for negative lines.
      if ((x - next) % p == 0) {
        const int32_t before = remaining--;
        if (before <= 1) {
          *out = static_cast<int32_t>((x - next) / p);
          return 1;
        }
      }
      int32_t feed = 0;
      if (!zone_feed(e, j, wz, &feed)) return 0;
      next += feed;
    }
  }
  return 0;
}

int plan_pass_nozzles(WeaveEngine* e, int32_t zone, int32_t) {
  PassRecord* pass = e->pass;
  const Rows rows = layout_rows(e->layouts[zone]);
  uint16_t masks[3] = {0xFFFF, 0xFFFF, 0xFFFF};
  int32_t o = 0;
  int ok = pass_column_masks(e, masks) && rows_left_out(e, &o);
  if (ok) pass->column_mask = masks[1];
  for (int32_t i = 0; ok && i < pass->nozzle_count; ++i) {
    NozzleEntry& n = pass->entries[i];
    LineSlot* slot = slot_lookup(e, n.line);
    bool inactive = nozzle_inactive(e, rows, slot, i, n.line, o);
    int k = 1;
    if (!inactive) {
      k = nozzle_mask_index(e, rows, i + o, slot, masks, &inactive);
      if (k == 3) {
        ok = 0;
        break;
      }
    }
    n.mask = masks[k];
    if (inactive) {
      n.flags = kNozzleInactive;
    } else {
      n.flags =
          (static_cast<uint16_t>(slot->printed_mask | n.mask) == 0xFFFF) ? kNozzleCompletes : 0;
    }
  }
  for (int32_t i = 0; i < pass->nozzle_count; ++i) pass->entries[i].slot = nullptr;
  if (!ok) e->pos.error = kWeaveAssignment;
  return ok;
}
