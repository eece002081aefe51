// Long runs of blank lines. Once the lines above a blank run are printed,
// the engine's state repeats: every D lines the same passes run with the same
// masks, no pass prints, and each ring holds blank lines in the same order and
// the same stage of printing, all D lines lower. A run much longer than D is
// then passed over by whole periods: the state is moved on as the line-by-line
// fill would have left it, so the stream is the same, in time bounded by the
// period and the head, not by the length of the run.
#include <algorithm>
#include <vector>

#include "weave/weave_engine.h"

namespace {

// Periods longer than these are not looked for (the run is filled line by line).
constexpr int64_t kMaxPassPeriod = 1 << 16;
constexpr int64_t kMaxLinePeriod = 1 << 22;
// Tries at reaching the body before the run is filled line by line.
constexpr int kBodyTries = 8;
// Periods of the rules after which the state is looked at for a repeat: the
// mask a line takes first can alternate from one period to the next.
constexpr int kMaxMultiple = 4;

int32_t slots_per_ring(const WeaveEngine* e) { return e->slot_count / e->par.pitch; }

// What storing and printing a slot's line changes; the slot's memory and its
// place in memory or the swap file stay with the slot.
struct SlotState {
  int32_t line;
  int32_t reserved;
  uint16_t printed_mask;
  uint8_t free;
  int32_t leading[kWeaveMaxChannels];
  int32_t trailing[kWeaveMaxChannels];
  int32_t empty[kWeaveMaxChannels];
  int32_t done[kWeaveMaxChannels];
};

SlotState slot_state(const LineSlot& s) {
  SlotState t{s.line, s.reserved, s.printed_mask, static_cast<uint8_t>(s.flags & kSlotFree), {}, {},
              {},     {}};
  for (int ch = 0; ch < kWeaveMaxChannels; ++ch) {
    t.leading[ch] = s.leading[ch];
    t.trailing[ch] = s.trailing[ch];
    t.empty[ch] = s.empty[ch];
    t.done[ch] = s.done[ch];
  }
  return t;
}

void set_slot_state(LineSlot* s, const SlotState& t) {
  s->line = t.line;
  s->reserved = t.reserved;
  s->printed_mask = t.printed_mask;
  s->flags = static_cast<uint8_t>((s->flags & ~kSlotFree) | t.free);
  for (int ch = 0; ch < kWeaveMaxChannels; ++ch) {
    s->leading[ch] = t.leading[ch];
    s->trailing[ch] = t.trailing[ch];
    s->empty[ch] = t.empty[ch];
    s->done[ch] = t.done[ch];
  }
}

bool same_slot(const SlotState& a, const SlotState& b, int32_t lines) {
  if (a.line + lines != b.line || a.reserved != b.reserved || a.printed_mask != b.printed_mask ||
      a.free != b.free)
    return false;
  for (int ch = 0; ch < kWeaveMaxChannels; ++ch)
    if (a.leading[ch] != b.leading[ch] || a.trailing[ch] != b.trailing[ch] ||
        a.empty[ch] != b.empty[ch] || a.done[ch] != b.done[ch])
      return false;
  return true;
}

// Place of a slot counted from the oldest of its ring: ring x slots per ring
// + age; -1 for none, -2 for a slot outside the rings.
int32_t slot_place(const WeaveEngine* e, const LineSlot* s) {
  if (!s) return -1;
  const int32_t per = slots_per_ring(e);
  const int64_t i = s - e->slots;
  if (i < 0 || i >= static_cast<int64_t>(per) * e->par.pitch) return -2;
  const int32_t r = static_cast<int32_t>(i / per);
  const int32_t j = static_cast<int32_t>(i % per);
  return r * per + floor_mod(j - e->rings[r] - 1, per);
}

struct EntryState {
  int32_t nozzle;
  int32_t line;
  uint8_t flags;
  uint16_t mask;
  const LineSlot* slot;
  int32_t place;  // slot_place of slot
};

// The engine's state as the filling of blank lines changes it, slots ring by
// ring from the oldest.
struct IntakeState {
  PassPosition pos;
  int32_t pass_reach;
  int32_t start_line;
  int32_t left_trim, right_trim, width;
  uint16_t column_mask;
  uint8_t compress;
  std::vector<EntryState> entries;
  std::vector<SlotState> slots;
  // What a period may not change.
  int32_t page_ending, refuse_input, blank_skip;
  int32_t page_length, printable_length, bottom_rest;
  std::vector<PageZone> zones;
  int32_t packed_channel;
};

IntakeState capture(const WeaveEngine* e) {
  IntakeState s;
  s.pos = e->pos;
  s.pass_reach = e->pass_reach;
  const PassRecord* p = e->pass;
  s.start_line = p->start_line;
  s.left_trim = p->left_trim;
  s.right_trim = p->right_trim;
  s.width = p->width;
  s.column_mask = p->column_mask;
  s.compress = p->compress;
  for (int32_t i = 0; i < p->nozzle_count; ++i) {
    const NozzleEntry& n = p->entries[i];
    s.entries.push_back({n.nozzle, n.line, n.flags, n.mask, n.slot, slot_place(e, n.slot)});
  }
  const int32_t per = slots_per_ring(e);
  for (int32_t r = 0; r < e->par.pitch; ++r)
    for (int32_t age = 0; age < per; ++age)
      s.slots.push_back(slot_state(e->slots[r * per + floor_mod(e->rings[r] + 1 + age, per)]));
  s.page_ending = e->sw.page_ending;
  s.refuse_input = e->sw.refuse_input;
  s.blank_skip = e->sw.blank_skip;
  s.page_length = e->par.page_length;
  s.printable_length = e->par.printable_length;
  s.bottom_rest = e->par.bottom_rest;
  s.zones.assign(e->zones, e->zones + kWeaveZoneCount);
  s.packed_channel = e->packed_channel;
  return s;
}

bool same_zones(const std::vector<PageZone>& a, const std::vector<PageZone>& b) {
  for (size_t z = 0; z < a.size(); ++z) {
    const PageZone& x = a[z];
    const PageZone& y = b[z];
    if (x.start_line != y.start_line || x.pass_count != y.pass_count ||
        x.feed_code != y.feed_code || x.feed_table.data != y.feed_table.data ||
        x.feed_table.count != y.feed_table.count || x.mask_table.data != y.mask_table.data ||
        x.mask_table.count != y.mask_table.count || x.parameter != y.parameter ||
        x.layout_zone != y.layout_zone || x.end_line != y.end_line || x.line_limit != y.line_limit)
      return false;
  }
  return true;
}

bool same_settings(const IntakeState& a, const IntakeState& b) {
  return a.page_ending == b.page_ending && a.refuse_input == b.refuse_input &&
         a.blank_skip == b.blank_skip && a.page_length == b.page_length &&
         a.printable_length == b.printable_length && a.bottom_rest == b.bottom_rest &&
         same_zones(a.zones, b.zones) && a.packed_channel == b.packed_channel;
}

// Whether b is a moved lines down, with passes more passes; pass positions
// move too unless no pass ran (passes 0), when the pass's entries keep their
// slots.
bool repeats(const IntakeState& a, const IntakeState& b, int32_t lines, int32_t passes) {
  const int32_t move = passes != 0 ? lines : 0;
  const PassPosition& p = a.pos;
  const PassPosition& q = b.pos;
  if (p.pass_number + passes != q.pass_number || p.pass_index + passes != q.pass_index ||
      p.zone != q.zone || p.head_position != q.head_position ||
      p.last_line + lines != q.last_line || p.error != q.error || p.phase != q.phase ||
      p.page_started != q.page_started || p.pass_pending != q.pass_pending ||
      p.data_sent != q.data_sent || p.pass_start + move != q.pass_start ||
      p.next_data_line != q.next_data_line)
    return false;
  const bool no_reach = a.pass_reach == INT32_MIN;
  if (no_reach ? b.pass_reach != INT32_MIN : int64_t{a.pass_reach} + move != int64_t{b.pass_reach})
    return false;
  if (a.start_line + move != b.start_line || a.left_trim != b.left_trim ||
      a.right_trim != b.right_trim || a.width != b.width || a.column_mask != b.column_mask ||
      a.compress != b.compress || a.entries.size() != b.entries.size())
    return false;
  for (size_t i = 0; i < a.entries.size(); ++i) {
    const EntryState& x = a.entries[i];
    const EntryState& y = b.entries[i];
    if (x.nozzle != y.nozzle || x.line + move != y.line || x.flags != y.flags || x.mask != y.mask ||
        (move ? x.place != y.place : x.slot != y.slot))
      return false;
  }
  for (size_t i = 0; i < a.slots.size(); ++i)
    if (!same_slot(a.slots[i], b.slots[i], lines)) return false;
  return same_settings(a, b);
}

// Moves the state on by lines (a multiple of P) and passes, as filling that
// many more blank lines would: each ring's slots are taken lines / P more
// times, so every slot's state passes to the slot that many places on.
void move_on(WeaveEngine* e, int32_t lines, int32_t passes) {
  const int32_t move = passes != 0 ? lines : 0;
  const int32_t p = e->par.pitch;
  const int32_t per = slots_per_ring(e);
  const int32_t q = floor_mod(lines / p, per);
  PassRecord* pass = e->pass;
  // Entries of moving passes point at the slot that holds their line after
  // the move; those of a pass that stays keep theirs.
  for (int32_t i = 0; move && i < pass->nozzle_count; ++i) {
    NozzleEntry& n = pass->entries[i];
    n.line += move;
    const int32_t place = slot_place(e, n.slot);
    if (place >= 0) {
      const int32_t r = place / per;
      n.slot = &e->slots[r * per + floor_mod(e->rings[r] + 1 + place % per + q, per)];
    }
  }
  std::vector<SlotState> ring(static_cast<size_t>(per));
  for (int32_t r = 0; r < p; ++r) {
    LineSlot* base = &e->slots[r * per];
    for (int32_t j = 0; j < per; ++j) ring[static_cast<size_t>(j)] = slot_state(base[j]);
    for (int32_t j = 0; j < per; ++j) {
      SlotState t = ring[static_cast<size_t>(j)];
      t.line += lines;
      set_slot_state(&base[floor_mod(j + q, per)], t);
    }
    e->rings[r] = floor_mod(e->rings[r] + q, per);
  }
  if (e->slot_index)
    for (int32_t i = 0; i < per * p; ++i)
      if (!(e->slots[i].flags & kSlotFree))
        e->slot_index[floor_mod(e->slots[i].line, e->slot_window)] = &e->slots[i];
  PassPosition& s = e->pos;
  s.pass_number += passes;
  s.pass_index += passes;
  s.last_line += lines;
  s.pass_start += move;
  if (e->pass_reach != INT32_MIN) e->pass_reach += move;
  pass->start_line += move;
}

// Passes after which every per-pass rule repeats: feed and mask tables, the
// mask and direction alternation, the blank-skip rhythm and the phase rules.
// The body's feed may follow another zone's rule (feed codes -4, -7, -11),
// which steps with that zone's phase count, so the phase counts (and their
// overrides) of every layout count, not only the body's.
int64_t pass_period(const WeaveEngine* e) {
  int64_t l = lcm_capped(2, e->par.pitch, kMaxPassPeriod);
  for (const HeadLayout& h : e->layouts) {
    if (h.phase_count > 0) l = lcm_capped(l, h.phase_count, kMaxPassPeriod);
    if (h.phase_override > 0) l = lcm_capped(l, h.phase_override, kMaxPassPeriod);
  }
  for (const PageZone& z : e->zones) {
    if (z.feed_table.count > 0) l = lcm_capped(l, z.feed_table.count, kMaxPassPeriod);
    if (z.mask_table.count > 0) l = lcm_capped(l, z.mask_table.count, kMaxPassPeriod);
  }
  return l;
}

// Lines of one period of the rules: the feeds of one pass period, made a
// multiple of P (P when the passes do not move). 0 when there is none.
int32_t line_period(WeaveEngine* e, int64_t passes) {
  const int32_t saved = e->pos.error;
  int32_t feed = 0;
  const int ok = zone_feed_sum(e, e->pos.pass_index,
                               e->pos.pass_index + static_cast<int32_t>(passes), kZoneBody, &feed);
  e->pos.error = saved;
  if (!ok) return 0;
  return static_cast<int32_t>(feed > 0 ? lcm_capped(feed, e->par.pitch, kMaxLinePeriod)
                                       : e->par.pitch);
}

// The lowest line from which the body's passes, and so the period, might end.
int64_t body_limit(const WeaveEngine* e) {
  const PageZone* z = e->zones;
  int64_t limit = e->par.printable_length;
  for (int64_t v : {int64_t{z[kZoneBody].end_line}, int64_t{z[kZoneBody].line_limit},
                    int64_t{z[kZoneBottomTransition].start_line}})
    if (v < limit) limit = v;
  return limit;
}

// Stores blank lines from *line up to to (at most end).
int fill(WeaveEngine* e, int32_t* line, int64_t to, int64_t end, int flush) {
  if (to > end) to = end;
  for (; *line < to; ++*line)
    if (!weave_store_blank_line(e, *line, flush)) return 0;
  return 1;
}

// Moves on by whole periods of lines lines and passes passes, up to end at
// most and short of the foot of the body, leaving the last periods to the
// fill.
void skip_periods(WeaveEngine* e, int32_t* line, int64_t lines, int32_t passes, int64_t end) {
  int64_t k = (end - *line) / lines - 1;
  if (passes > 0) {
    const int64_t room = (body_limit(e) - *line) / lines - 2;
    if (room < k) k = room;
    const int32_t count = e->zones[kZoneBody].pass_count;
    if (count != kPassCountUnlimited) {
      const int64_t left = (static_cast<int64_t>(count) - e->pos.pass_index) / passes - 2;
      if (left < k) k = left;
    }
    // The pass counters stay below INT32_MAX (where passing on fails).
    const int64_t counted = std::max(e->pos.pass_number, e->pos.pass_index);
    const int64_t counters = (INT32_MAX - counted) / passes - 2;
    if (counters < k) k = counters;
  }
  if (k <= 0) return;
  move_on(e, static_cast<int32_t>(k * lines), static_cast<int32_t>(k * passes));
  e->gap_lines_skipped += k * lines;
  *line += static_cast<int32_t>(k * lines);
}

}  // namespace

int weave_fill_blank_lines(WeaveEngine* e, int32_t from, int32_t count, int flush) {
  int32_t line = from;
  const int64_t end = static_cast<int64_t>(from) + count;
  const int32_t p = e->par.pitch;
  // Engines that keep lines in a swap file or read them through the spill
  // buffer (never the shipped library's) fill every line.
  if (!e->gap_skip || !flush || !e->pass || !e->slots || e->swap || e->spill || p <= 0 ||
      p > kWeaveMaxPitch || slots_per_ring(e) <= 0)
    return fill(e, &line, end, end, flush);
  // Lines that may still share passes with the lines above the run.
  const int64_t settle =
      static_cast<int64_t>(e->slot_count) + static_cast<int64_t>(p) * e->pass->nozzle_count;
  for (int tries = 0; tries < kBodyTries; ++tries) {
    if (!fill(e, &line, line + settle, end, flush)) return 0;
    if (e->pos.zone != kZoneBody) continue;
    const int64_t pp = pass_period(e);
    const int32_t d = pp > 0 ? line_period(e, pp) : 0;
    if (d <= 0) break;
    const IntakeState a = capture(e);
    for (int m = 1; m <= kMaxMultiple; ++m) {
      const int64_t dm = static_cast<int64_t>(d) * m;
      if (end - line < 3 * static_cast<int64_t>(d) + dm + settle) break;
      if (!fill(e, &line, line + static_cast<int64_t>(d), end, flush)) return 0;
      const IntakeState b = capture(e);
      const int32_t passes = b.pos.pass_index - a.pos.pass_index;
      if (passes < 0 || passes % pp != 0 || !repeats(a, b, static_cast<int32_t>(dm), passes))
        continue;
      // The state must repeat over a second period too before the run is
      // passed over: a rule the period missed would show there.
      if (!fill(e, &line, line + dm, end, flush)) return 0;
      if (repeats(b, capture(e), static_cast<int32_t>(dm), passes))
        skip_periods(e, &line, dm, passes, end - settle);
      break;
    }
    break;
  }
  return fill(e, &line, end, end, flush);
}
