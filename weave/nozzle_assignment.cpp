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

bool nozzle_inactive(const WeaveEngine* e, int32_t zone, int32_t last_line, const Rows& r,
                     const LineSlot* slot, int32_t row, int32_t line, int32_t o) {
  return !slot || last_line < line || line >= e->zones[zone].line_limit || row < r.g2 ||
         row >= r.t - o || row >= r.t;
}

// Mask index of a row of class k in the zone: the top transition prints its
// class 0 rows and the bottom transition its class 2 rows with mask 1.
int zone_mask_index(int32_t zone, int k) {
  if (zone == kZoneTopTransition && k == 0) return 1;
  if (zone == kZoneBottomTransition && k == 2) return 1;
  return k;
}

// Mask index k of a row, checked against the phases its line has printed
// already: 3 is a conflict; in the bottom transition a row whose line has
// printed a phase of mask 0 prints nothing, and one that has printed another
// phase prints mask 0.
int checked_mask_index(int32_t zone, int k, const LineSlot* slot, const uint16_t masks[3],
                       bool* inactive) {
  if (!slot || (slot->printed_mask & masks[k]) == 0) return k;
  if (zone != kZoneBottomTransition) return 3;
  if (slot->printed_mask & masks[0]) {
    *inactive = true;
    return k;
  }
  return 0;
}

// One nozzle entry: mask index k, inactive (no slot) or printing its line
// from its slot; false for an active row without a slot.
bool set_entry(NozzleEntry* n, LineSlot* slot, const uint16_t masks[3], int k, bool inactive) {
  n->mask = masks[k];
  n->slot = inactive ? nullptr : slot;
  if (inactive) {
    n->flags = kNozzleInactive;
    return true;
  }
  if (!slot) return false;
  n->flags = (static_cast<uint16_t>(slot->printed_mask | n->mask) == 0xFFFF) ? kNozzleCompletes : 0;
  return true;
}

// Mask index 0..2 of row r (the row shifted by the left-out rows); 3 is a
// conflict with phases the line has printed already.
int nozzle_mask_index(int32_t zone, const Rows& rows, int32_t r, const LineSlot* slot,
                      const uint16_t masks[3], bool* inactive) {
  return checked_mask_index(zone, zone_mask_index(zone, nozzle_class(rows, r)), slot, masks,
                            inactive);
}

int zone_valid(int32_t zone) { return zone >= 0 && zone < kWeaveZoneCount; }

}  // namespace

int line_beyond_limit(const WeaveEngine* e, int32_t line, const PageZone* zone) {
  return e->pos.last_line < line || line >= zone->line_limit;
}

// Rows left out at the end of a pass of a zone placed by a later zone's
// layout: the walk finds where the lines of this pass are next reached.
int rows_left_out(WeaveEngine* e, int32_t* out) {
  return rows_left_out_for(e, e->pos.zone, e->pos.pass_index, e->pass->start_line, out);
}

int rows_left_out_for(WeaveEngine* e, int32_t z, int32_t pass_index, int32_t start_line,
                      int32_t* out) {
  *out = 0;
  if (!zone_valid(z)) return 0;
  const int32_t l = e->zones[z].layout_zone;
  if (!zone_valid(l)) return 0;
  if (z >= l) return 1;
  const int32_t p = e->par.pitch;
  const int32_t f = e->layouts[z].phase_count;
  int32_t c = 0;
  if (!zone_feed_sum(e, 0, p * f, l, &c) || c <= 0) return 0;
  int64_t x = static_cast<int64_t>(c) + start_line;
  int32_t step = 0;
  if (!zone_feed(e, pass_index, z, &step)) return 0;
  int64_t next = static_cast<int64_t>(start_line) + step;
  int32_t walk_index = pass_index + 1;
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

// The rows of the pass at pos: each row's line, mask and flags.
int assign_nozzles(WeaveEngine* e, const PassPosition* pos, PassRecord* pass) {
  const int32_t zone = pos->zone;
  const int32_t pass_index = pos->pass_index;
  if (!pass || !zone_valid(zone)) return 0;
  const Rows rows = layout_rows(e->layouts[zone]);
  uint16_t masks[3] = {0xFFFF, 0xFFFF, 0xFFFF};
  int32_t o = 0;
  if (!pass_column_masks_for(e, zone, pass_index, pass, masks) ||
      !rows_left_out_for(e, zone, pass_index, pass->start_line, &o))
    return 0;
  pass->column_mask = masks[1];
  for (int32_t i = 0; i < pass->nozzle_count; ++i) {
    NozzleEntry& n = pass->entries[i];
    LineSlot* slot = slot_lookup(e, n.line);
    bool inactive = nozzle_inactive(e, zone, pos->last_line, rows, slot, i, n.line, o);
    int k = 1;
    if (!inactive) {
      k = nozzle_mask_index(zone, rows, i + o, slot, masks, &inactive);
      if (k == 3) return 0;
    }
    if (!set_entry(&n, slot, masks, k, inactive)) return 0;
  }
  return 1;
}

int plan_pass_nozzles(WeaveEngine* e, int32_t zone, int32_t pass_index) {
  PassPosition pos = e->pos;
  pos.zone = zone;
  pos.pass_index = pass_index;
  const int ok = assign_nozzles(e, &pos, e->pass);
  for (int32_t i = 0; i < e->pass->nozzle_count; ++i) e->pass->entries[i].slot = nullptr;
  if (!ok) e->pos.error = kWeaveAssignment;
  return ok;
}

int reset_pass_nozzles(WeaveEngine* e, PassRecord* pass) {
  if (!pass) return 0;
  for (int32_t i = 0; i < pass->nozzle_count; ++i) {
    NozzleEntry& n = pass->entries[i];
    n.slot = slot_lookup(e, n.line);
    n.mask = 0xFFFF;
    n.flags = static_cast<uint8_t>(kNozzleCompletes | (n.slot ? 0 : kNozzleInactive));
  }
  pass->column_mask = 0xFFFF;
  return 1;
}

// A pass none of whose lines is stored has nothing to mark: it is refused and
// left as it was.
int set_pass_nozzle_masks(WeaveEngine* e, PassRecord* pass, uint16_t mask) {
  if (!pass) return 0;
  int32_t i = 0;
  while (i < pass->nozzle_count && !slot_lookup(e, pass->entries[i].line)) ++i;
  if (i == pass->nozzle_count) return 0;
  for (int32_t j = 0; j < pass->nozzle_count; ++j) {
    NozzleEntry& n = pass->entries[j];
    n.mask = mask;
    n.flags = kNozzleInactive;
    n.slot = nullptr;
  }
  return 1;
}

// The assignment group by group. The rows fall into counted groups in row
// order: the lead rows, the rows of mask classes 0, 1 and 2 (counted after
// the rows left out at the end are set aside), the rows left out, and the
// rows beyond the layout. The pass's three masks are found from the first
// unfinished line of the pass (through the mask per nozzle) and each group
// gives its rows its mask; a row whose line is not stored or not to print in
// the zone prints nothing. The number of groups is not otherwise fixed; this
// reading gives every row the mask that the pass planning gives it, so that
// every line still prints each of its column phases exactly once.
int assign_nozzles_by_groups(WeaveEngine* e, int32_t zone, int32_t pass_index, PassRecord* pass) {
  if (!pass || !zone_valid(zone)) return 0;
  const Rows rows = layout_rows(e->layouts[zone]);
  uint16_t masks[3] = {0xFFFF, 0xFFFF, 0xFFFF};
  int32_t o = 0;
  if (!pass_column_masks_for(e, zone, pass_index, pass, masks) ||
      !rows_left_out_for(e, zone, pass_index, pass->start_line, &o))
    return 0;
  const int32_t active_end = rows.t - (o > 0 ? o : 0);
  struct Group {
    int32_t count;
    int k;  // mask index; -1: the rows print nothing
  };
  // Class boundaries count rows shifted by the left-out rows.
  const int32_t class0_end = rows.g2 + rows.b - o;
  const int32_t class2_begin = rows.t - rows.b - o;
  auto clip = [&](int32_t v) { return v < rows.g2 ? rows.g2 : (v > active_end ? active_end : v); };
  const int32_t c0 = clip(class0_end) - rows.g2;
  const int32_t c2 = active_end - clip(class2_begin > class0_end ? class2_begin : class0_end);
  const int32_t c1 = active_end - rows.g2 - c0 - c2;
  const Group groups[] = {
      {rows.g2, -1},
      {c0, zone_mask_index(zone, 0)},
      {c1, 1},
      {c2, zone_mask_index(zone, 2)},
      {rows.t - active_end, -1},
      {pass->nozzle_count - rows.t, -1},
  };
  int32_t row = 0;
  int ok = 1;
  for (const Group& g : groups) {
    for (int32_t n = 0; ok && n < g.count && row < pass->nozzle_count; ++n, ++row) {
      NozzleEntry& entry = pass->entries[row];
      LineSlot* slot = slot_lookup(e, entry.line);
      bool inactive =
          g.k < 0 || nozzle_inactive(e, zone, e->pos.last_line, rows, slot, row, entry.line, o);
      int k = 1;
      if (!inactive) {
        k = checked_mask_index(zone, g.k, slot, masks, &inactive);
        if (k == 3) ok = 0;
      }
      if (ok && !set_entry(&entry, slot, masks, k, inactive)) ok = 0;
    }
  }
  if (ok) pass->column_mask = masks[1];
  for (int32_t i = 0; i < pass->nozzle_count; ++i) pass->entries[i].slot = nullptr;
  if (!ok) e->pos.error = kWeaveAssignment;
  return ok;
}
