// Column masks of a pass and of its nozzle rows, from the zone's mask table,
// the phases a line has printed already and the phase mask tables.
#include "weave/weave_engine.h"

namespace {

// Each row: a sub-phase mask, the full phase mask, the other sub-phase mask.
constexpr uint16_t kTwoPhase[4][3] = {
    {0x2222, 0xAAAA, 0x8888},
    {0x1111, 0x5555, 0x4444},
    {0x0C0C, 0xCCCC, 0xC0C0},
    {0x0303, 0x3333, 0x3030},
};

// As in the table above, the middle value of a row is the OR of the outer two: 0x0808 | 0x8080 =
// 0x8888. No value occurs twice in a table, so a match fixes both row and column, but 0x4444 is in
// both tables, so the phase count must pick the table.
constexpr uint16_t kFourPhase[8][3] = {
    {0x0808, 0x8888, 0x8080}, {0x0404, 0x4444, 0x4040}, {0x0202, 0x2222, 0x2020},
    {0x0101, 0x1111, 0x1010}, {0x00C0, 0xC0C0, 0xC000}, {0x0030, 0x3030, 0x3000},
    {0x000C, 0x0C0C, 0x0C00}, {0x0003, 0x0303, 0x0300},
};

constexpr uint16_t kEightPhase[16] = {0x8080, 0x4040, 0x2020, 0x1010, 0x0808, 0x0404,
                                      0x0202, 0x0101, 0xC000, 0x3000, 0x0C00, 0x0300,
                                      0x00C0, 0x0030, 0x000C, 0x0003};

// Any value of a row finds that row. With full zero the middle value comes back whatever the mode;
// otherwise modes 0 to 2 pick the column and mode 3 keeps the matched one. In kTwoPhase 0x2222
// gives 0xAAAA for full 0, 0x8888 for mode 2 and 0x2222 for mode 3. Without a match out stays
// unwritten.
template <size_t N>
int table_lookup(const uint16_t (&table)[N][3], uint16_t mask, uint16_t* out, int full, int mode) {
  for (size_t r = 0; r < N; ++r) {
    for (int c = 0; c < 3; ++c) {
      if (table[r][c] != mask) continue;
      if (!full)
        *out = table[r][1];
      else
        *out = table[r][mode == 3 ? c : mode];
      return 1;
    }
  }
  return 0;
}

// Callers check has_values first, since the count is the divisor here.
uint16_t table_value(const ResourceTable& t, int32_t a) {
  return static_cast<uint16_t>(t.data[floor_mod(a, t.count)]);
}

bool has_values(const ResourceTable& t) { return t.count > 0 && t.data; }

bool in_eight_list(uint16_t mask) {
  for (uint16_t m : kEightPhase)
    if (m == mask) return true;
  return false;
}

}  // namespace

int phase_mask_lookup(uint16_t mask, uint16_t* out, int full, int32_t phases, int mode) {
  if (mode < 0 || mode > 3) return 0;
  switch (phases) {
    case 2:
      return table_lookup(kTwoPhase, mask, out, full, mode);
    case 4:
      return table_lookup(kFourPhase, mask, out, full, mode);
    case 8:
      if (!in_eight_list(mask)) return 0;
      *out = mask;
      return 1;
    default:
      *out = mask;
      return 1;
  }
}

// The table passed in wins, then the body zone's table; the parity masks serve only one or two
// phases, so other phase counts fail without a table.
int pass_mask_from_table(const WeaveEngine* e, int32_t a, const ResourceTable* table,
                         int32_t phases, uint16_t* mask) {
  if (has_values(*table)) {
    *mask = table_value(*table, a);
    return 1;
  }
  const ResourceTable& body = e->zones[kZoneBody].mask_table;
  if (has_values(body)) {
    *mask = table_value(body, a);
    return 1;
  }
  if (phases == 1 || phases == 2) {
    *mask = floor_mod(a, 2) == 1 ? e->even_mask : e->odd_mask;
    return 1;
  }
  return 0;
}

// mask is input as well as output: some branches look up the value the caller left there, or keep
// it and still return 1.
int nozzle_line_mask(const WeaveEngine* e, const NozzleEntry* entry, int32_t zone, int32_t a,
                     uint16_t* mask, int mode) {
  if (zone < 0 || zone >= kWeaveZoneCount) return 0;
  const HeadLayout& h = e->layouts[zone];
  const int32_t f = h.phase_override != -1 ? h.phase_override : h.phase_count;
  const int32_t d = h.phase_override == -1 ? h.groups[1] : pass_rows(h);
  if (d <= 0) {
    *mask = 0xFFFF;
    return 1;
  }
  const LineSlot* slot = slot_lookup(e, entry->line);
  const uint16_t printed = slot ? slot->printed_mask : 0;
  uint16_t out = 0;
  if (f == 1 || f == 2) {
    if (slot && printed != 0) {
      // The complement of what is printed is what remains: 0xAAAA printed leaves 0x5555, which
      // mode 0 narrows to 0x1111.
      if (phase_mask_lookup(static_cast<uint16_t>(~printed), &out, 1, 2, mode)) {
        *mask = out;
        return 1;
      }
      // A line printed with a sub-phase only has a complement outside the table, so it is widened
      // first: 0x2222 becomes 0xAAAA, whose complement 0x5555 is found.
      uint16_t q = 0;
      if (!phase_mask_lookup(printed, &q, 0, 2, mode)) return 0;
      if (!phase_mask_lookup(static_cast<uint16_t>(~q), &out, 1, 2, mode)) return 0;
      *mask = out;
      return 1;
    }
    if (phase_mask_lookup(*mask, &out, 1, 2, mode)) *mask = out;
    return 1;
  }
  const ResourceTable& table = e->zones[zone].mask_table;
  if (zone == kZoneBottomTransition || zone == kZoneTail) {
    const uint16_t g = has_values(table) ? table_value(table, a) : static_cast<uint16_t>(~printed);
    if (f == 4) {
      if (phase_mask_lookup(g, &out, 1, 4, mode)) {
        *mask = out;
        return 1;
      }
      // The caller's mask is the fallback, refused if it would print a column twice.
      if (*mask & printed) return 0;
      if (!phase_mask_lookup(*mask, &out, 1, 4, mode)) return 0;
      *mask = out;
      return 1;
    }
    // With eight phases an unlisted value, such as 0xFFFF for an unprinted line, leaves the
    // caller's mask in place.
    if (f != 8 || in_eight_list(g)) *mask = g;
    return 1;
  }
  if (!has_values(table)) return 0;
  const uint16_t g = table_value(table, a);
  if (f == 4) {
    if (!phase_mask_lookup(g, &out, 1, 4, mode)) return 0;
    *mask = out;
    return 1;
  }
  *mask = g;
  return 1;
}

int pass_column_masks(WeaveEngine* e, uint16_t masks[3]) {
  return pass_column_masks_for(e, e->pos.zone, e->pos.pass_index, e->pass, masks);
}

int pass_column_masks_for(WeaveEngine* e, int32_t z, int32_t pass_index, const PassRecord* pass,
                          uint16_t masks[3]) {
  masks[0] = masks[1] = masks[2] = 0xFFFF;
  if (z < 0 || z >= kWeaveZoneCount) return 0;
  const HeadLayout& h = e->layouts[z];
  if (h.groups[1] == 0 && h.groups[4] == 0) return 1;
  uint16_t m = 0;
  if (!pass_mask_from_table(e, pass_index, &e->zones[z].mask_table, h.phase_count, &m)) return 0;
  const int32_t t = pass_rows(h);
  const NozzleEntry* first = nullptr;
  // The first row whose line has a slot and unprinted columns decides for the whole pass.
  for (int32_t i = 0; i < t && i < pass->nozzle_count; ++i) {
    const LineSlot* s = slot_lookup(e, pass->entries[i].line);
    if (s && s->printed_mask != 0xFFFF) {
      first = &pass->entries[i];
      break;
    }
  }
  if (!first) {
    masks[0] = masks[1] = masks[2] = m;
    return 1;
  }
  if (!nozzle_line_mask(e, first, z, pass_index, &m, 1)) return 0;
  // This must precede the calls below, which read their entry as input: 0xAAAA on an unprinted
  // two-phase line becomes 0x2222 in masks[0] and 0x8888 in masks[2].
  masks[0] = masks[1] = masks[2] = m;
  if (h.groups[0] > h.groups[1]) masks[1] = 0xFFFF;
  if (h.groups[4] > 0) {
    if (!nozzle_line_mask(e, first, z, pass_index, &masks[0], 0)) return 0;
    if (!nozzle_line_mask(e, first, z, pass_index, &masks[2], 2)) return 0;
  }
  return 1;
}
