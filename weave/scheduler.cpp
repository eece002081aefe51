// Weave scheduler: feed rules, zone bounds and positions, the zone state
// machine and the planning of the next pass.
#include "weave/weave_engine.h"

namespace {

// Feed codes may refer to other zones; a chain longer than the zones is a cycle.
constexpr int kMaxFeedDepth = kWeaveZoneCount;
// Caps only the pass-by-pass loop in zone_feed_sum at 1,048,576 passes; constant feeds are
// multiplied instead and have no such cap.
constexpr int64_t kMaxFeedSumPasses = 1 << 20;

int planning_failed(WeaveEngine* e) {
  e->pos.error = kWeavePlanning;
  return 0;
}

// Turns the feed code of zone z into the lines to move for pass index i. Codes that borrow another
// zone's rule recurse with the same pass index and depth + 1. A 0 return sets no error here;
// zone_feed turns it into kWeavePlanning.
int feed_rule(WeaveEngine* e, int32_t i, int32_t z, int depth, int32_t* feed) {
  if (z < 0 || z >= kWeaveZoneCount || depth > kMaxFeedDepth) return 0;
  const PageZone& zone = e->zones[z];
  const HeadLayout& h = e->layouts[z];
  switch (zone.feed_code) {
    case -1:
      *feed = 1;
      return 1;
    case -2:
      *feed = 3;
      return 1;
    case -3:
      *feed = 5;
      return 1;
    case -4:
      // Zones 2 and 4 feed by the first group of their own layout, zones 1 and 3 borrow the rule
      // of zone 2, and zones 0 and 5 have no meaning for this code and fail.
      if (z == 2 || z == 4) {
        *feed = h.groups[0];
        return *feed >= 0;
      }
      if (z == 1 || z == 3) return feed_rule(e, i, 2, depth + 1, feed);
      return 0;
    case -5:
      if (zone.feed_table.count <= 0 || !zone.feed_table.data) return 0;
      *feed = static_cast<uint16_t>(zone.feed_table.data[floor_mod(i, zone.feed_table.count)]);
      return 1;
    case -6: {
      const int32_t f = h.phase_count;
      if (f <= 0) return 0;
      *feed = floor_mod(i + (z == 1 ? 1 : 0), f) == 0 ? 1 : 0;
      return 1;
    }
    case -7:
      // Borrows from the nearest lower zone that has passes; empty zones are stepped over.
      for (int32_t lower = z - 1; z > 0 && lower >= 0; --lower)
        if (e->zones[lower].pass_count > 0) return feed_rule(e, i, lower, depth + 1, feed);
      return 0;
    case -8:
      *feed = h.groups[0];
      return *feed >= 0;
    case -9:
      *feed = 0;
      return 1;
    case -11:
      // The upward counterpart of code -7. If zone 2 has this code and zone 3 has -7, and both
      // have passes, each refers to the other until the depth limit ends the recursion with a
      // failure.
      for (int32_t higher = z + 1; z > 0 && higher < kWeaveZoneCount; ++higher)
        if (e->zones[higher].pass_count > 0) return feed_rule(e, i, higher, depth + 1, feed);
      return 0;
    default:
      return 0;
  }
}

// The zone entry test: moves on while the zone has no pass left at this
// position. 0 (error 9) past the last zone.
// A zone of pass count 0xFFFFFF has no pass limit (only its end line ends
// it): a page long enough for that many passes still reaches its foot.
int zone_entry_test(WeaveEngine* e, int32_t* position, int32_t* zone, int32_t* pass_index) {
  // The search runs on a copy, so *zone still names the old zone when the entry into the bottom
  // zone is tested below. When the page is complete, *zone is left unchanged although position and
  // pass index may have moved.
  int32_t z = *zone;
  const auto passes_done = [&](int32_t at) {
    const int32_t count = e->zones[at].pass_count;
    return count != kPassCountUnlimited && *pass_index >= count;
  };
  // A loop, because the next zone may be empty too: with pass count 0 the fresh pass index 0
  // already meets the limit. Each move restarts the index and takes the position from the new
  // zone's start line.
  while (passes_done(z) || *position >= e->zones[z].end_line) {
    if (z + 1 >= kWeaveZoneCount) {
      e->pos.error = kWeavePageComplete;
      return 0;
    }
    ++z;
    *pass_index = 0;
    *position = e->zones[z].start_line;
  }
  // Answer 2 is given only by the call that crosses into the bottom zone; callers then let
  // bottom_entry settle the position.
  const bool entered_bottom = z == kZoneBottom && *zone != kZoneBottom && *pass_index == 0;
  *zone = z;
  return entered_bottom ? 2 : 1;
}

// Position by feed f from the current pass, then the entry test.
int zone_step_rule(WeaveEngine* e, int32_t f, int32_t* position, int32_t* zone,
                   int32_t* pass_index) {
  // Keeps the start of the current pass, because *position is overwritten with the fed position
  // and bottom_entry needs the unfed one.
  const int32_t a = e->pos.pass_start;
  *position = a + f;
  const int r = zone_entry_test(e, position, zone, pass_index);
  if (r == 2) return bottom_entry(e, position, a);
  return r;
}

}  // namespace

// Entry point to feed_rule for a single pass. A negative feed counts as a planning failure, and
// *feed is written only on success.
int zone_feed(WeaveEngine* e, int32_t pass_index, int32_t zone, int32_t* feed) {
  int32_t f = 0;
  if (!feed_rule(e, pass_index, zone, 0, &f) || f < 0) return planning_failed(e);
  *feed = f;
  return 1;
}

// Adds the feeds of passes from up to, but not including, to. An empty or reversed range succeeds
// with 0, before the zone number is even checked.
int zone_feed_sum(WeaveEngine* e, int32_t from, int32_t to, int32_t zone, int32_t* sum) {
  *sum = 0;
  if (to - from <= 0) return 1;
  if (zone < 0 || zone >= kWeaveZoneCount) return planning_failed(e);
  const int64_t n = static_cast<int64_t>(to) - from;
  int64_t total = 0;
  int32_t f = 0;
  switch (e->zones[zone].feed_code) {
    case -9:
      return 1;
    case -8:
    case -3:
    case -2:
    case -1:
      // These feeds do not depend on the pass index, so one lookup is multiplied: 100 passes with
      // code -2 give 300 lines.
      if (!zone_feed(e, from, zone, &f)) return 0;
      total = f * n;
      break;
    case -4:
      // Matches feed_rule, where zones 1 and 3 borrow this rule; the range is summed again under
      // the body's own feed code.
      if (zone == 1 || zone == 3) return zone_feed_sum(e, from, to, kZoneBody, sum);
      if (zone == 0 || zone == 5) return planning_failed(e);
      if (!zone_feed(e, from, zone, &f)) return 0;
      total = f * n;
      break;
    default:
      // The remaining codes can give a different feed on each pass, so they are added one by one.
      // An unknown code also lands here and fails at its first zone_feed.
      if (n > kMaxFeedSumPasses) return planning_failed(e);
      for (int32_t i = from; i < to; ++i) {
        if (!zone_feed(e, i, zone, &f)) return 0;
        total += f;
      }
      break;
  }
  if (total > INT32_MAX) return planning_failed(e);
  *sum = static_cast<int32_t>(total);
  return 1;
}

// Lists the start lines of successive passes as a running sum of feeds. Start line and feeds come
// from the zone named by layout_zone, but the phase count comes from the layout of the zone
// argument. Pitch 4 with 2 phases gives 16 positions.
int zone_positions(WeaveEngine* e, PageZone* z, int32_t zone, int32_t first_pass) {
  const int32_t l = z->layout_zone;
  if (l < 0 || l >= kWeaveZoneCount) return 0;
  const int64_t n = 2LL * e->par.pitch * e->layouts[zone].phase_count;
  if (n > kWeaveMaxPositions || n < 0) return 0;
  z->position_count = static_cast<int32_t>(n);
  if (n == 0) return 1;
  z->positions[0] = e->zones[l].start_line;
  // n positions need only n - 1 feeds, so the loop stops one early and the last write is to
  // position n - 1.
  for (int32_t i = 0; i + 1 < n; ++i) {
    int32_t f = 0;
    if (!zone_feed(e, first_pass + i, l, &f)) return 0;
    z->positions[i + 1] = z->positions[i] + f;
  }
  return 1;
}

int zone_set_bounds(WeaveEngine* e, int32_t pitch) {
  WeaveParams& p = e->par;
  PageZone* z = e->zones;
  // Outside zone mode 1 the body alone runs to the printable length; the other bounds and the
  // position lists are not touched.
  if (p.zone_mode != 1) {
    z[kZoneBody].end_line = p.printable_length;
    z[kZoneBody].line_limit = p.printable_length;
    z[kZoneBottomTransition].start_line = p.printable_length;
    return 1;
  }
  const HeadLayout& body = e->layouts[kZoneBody];
  const int32_t t = body.groups[0] + body.groups[1] + body.groups[2] + body.groups[4];
  // A parameter of 100 keeps the start line already in the zone. Otherwise, page length 1000,
  // pitch 4 and t = 11 give 1000 - 40 = 960.
  if (z[3].parameter != 100) z[3].start_line = p.page_length - pitch * (t - 1);
  // A page shorter than the head still runs the body once: the bottom
  // transition may not start above the body's first pass.
  if (z[3].start_line <= z[2].start_line) z[3].start_line = z[2].start_line + 1;
  int32_t s3 = 0;
  if (!zone_feed_sum(e, 0, z[3].pass_count, 3, &s3)) return 0;
  int32_t end = 0;
  const int32_t code3 = z[3].feed_code;
  // With these codes the zone gets no span of its own: it starts where the printable length ends,
  // and the sum s3 is not used.
  if (code3 == -9 || code3 == -7 || code3 == -4) {
    end = p.printable_length;
    z[3].start_line = p.printable_length;
  } else {
    end = z[3].start_line + s3;
  }
  for (int i = 0; i <= 3; ++i) {
    z[i].line_limit = (i == 3 && p.edge_zones) ? p.printable_length : p.page_length;
    z[i].end_line = end;
  }
  for (int i = 4; i <= 5; ++i) {
    // The last two zones end short of the page foot by pitch times their third group: with end
    // 980, printable length 1000, pitch 4 and a group of 5, the end line is 1000 - 20 = 980.
    z[i].line_limit = p.printable_length;
    z[i].end_line =
        (end > p.printable_length ? end : p.printable_length) - pitch * e->layouts[i].groups[2];
  }
  // Must follow the bounds above, since the lists start from the zones' start lines. Zones 1 and 2
  // list their feeds from pass index 1 on.
  return zone_positions(e, &z[0], 0, 0) && zone_positions(e, &z[1], 1, 1) &&
         zone_positions(e, &z[2], 2, 1);
}

int body_continues(const WeaveEngine* e, int32_t start, int32_t feed, int32_t pass_index) {
  const PageZone& body = e->zones[kZoneBody];
  if (body.pass_count == kPassCountUnlimited)
    return start + feed < e->zones[kZoneBottomTransition].start_line;
  return pass_index < body.pass_count;
}

// Finds position and zone of the pass whose index is already in *pass_index. pos.pass_start must
// still hold the previous pass, as the later zones feed from it. Pass number 0 ignores the
// incoming values and starts at zone 0.
int zone_state_step(WeaveEngine* e, int32_t* position, int32_t* zone, int32_t* pass_index) {
  if (e->pos.pass_number == 0) {
    *pass_index = 0;
    *position = e->zones[0].start_line;
    *zone = 0;
    const int r = zone_entry_test(e, position, zone, pass_index);
    return r == 2 ? bottom_entry(e, position, e->pos.pass_start) : r;
  }
  const int32_t z = *zone;
  int32_t f = 0;
  switch (z) {
    case kZoneTopEdge:
    case kZoneTopTransition: {
      if (*pass_index < e->zones[z].pass_count) {
        int32_t sum = 0;
        if (!zone_feed_sum(e, 0, *pass_index, z, &sum)) return 0;
        *position = e->zones[z].start_line + sum;
        return 1;
      }
      const int r = zone_entry_test(e, position, zone, pass_index);
      return r == 2 ? bottom_entry(e, position, e->pos.pass_start) : r;
    }
    case kZoneBody:
      if (!zone_feed(e, *pass_index, kZoneBody, &f)) return 0;
      if (body_continues(e, e->pos.pass_start, f, *pass_index)) {
        if (!zone_step_rule(e, f, position, zone, pass_index)) return 0;
        if (*zone == kZoneBody) *position = e->pos.pass_start + f;
        return 1;
      }
      return body_to_bottom(e, position, zone, pass_index, e->pos.pass_start, f);
    case kZoneBottomTransition:
    case kZoneTail: {
      // The tail continues the pass count of the bottom transition, so its feed pattern does not
      // restart: after 6 transition passes, tail index 2 asks for feed 8.
      const int32_t i = z == kZoneTail ? *pass_index + e->zones[3].pass_count : *pass_index;
      if (!zone_feed(e, i, z, &f)) return 0;
      return zone_step_rule(e, f, position, zone, pass_index);
    }
    case kZoneBottom:
      if (!zone_feed(e, *pass_index, kZoneBottom, &f)) return 0;
      // No zone follows this one, so reaching its end line completes the page instead of running
      // the entry test.
      if (e->pos.pass_start + f < e->zones[kZoneBottom].end_line) {
        *position = e->pos.pass_start + f;
        return 1;
      }
      e->pos.error = kWeavePageComplete;
      return 0;
    default:
      return planning_failed(e);
  }
}

// The body has ended. A bottom transition zone that was never given passes
// (pass count 0, or never set up as in zone modes 0 and 2) ends the page.
int body_to_bottom(WeaveEngine* e, int32_t* position, int32_t* zone, int32_t* pass_index, int32_t a,
                   int32_t b) {
  if (e->zones[kZoneBottomTransition].pass_count <= 0) {
    e->pos.error = kWeavePageComplete;
    return 0;
  }
  const int32_t p = e->par.pitch;
  const int32_t rest = p + e->par.page_length - a - p * e->pass->nozzle_count - 1;
  e->par.bottom_rest = rest;
  if (e->zones[kZoneTail].pass_count <= 0)
    return bottom_transition(e, position, zone, pass_index, a, b, rest);
  return bottom_transition_tail(e, position, zone, pass_index, a, b, rest);
}

// Returns a record with its own entry array, to be released by pass_record_free. NULL means a
// count below 1, an array size beyond 32 bits signed, or a failed allocation; no half-built record
// is left behind.
PassRecord* pass_record_new(WeaveEngine*, int32_t n) {
  if (n <= 0 || static_cast<int64_t>(n) * sizeof(NozzleEntry) > INT32_MAX) return nullptr;
  auto* p = static_cast<PassRecord*>(engine_alloc(sizeof(PassRecord), 7));
  if (!p) return nullptr;
  p->entries =
      static_cast<NozzleEntry*>(engine_alloc(static_cast<int32_t>(n * sizeof(NozzleEntry)), 7));
  if (!p->entries) {
    engine_free(p);
    return nullptr;
  }
  for (int32_t i = 0; i < n; ++i) p->entries[i].nozzle = i;
  p->nozzle_count = n;
  p->column_mask = 0xFFFF;
  return p;
}

int pass_record_free(WeaveEngine*, PassRecord* pass) {
  if (pass) {
    // The entries go first because their pointer is stored in the record.
    engine_free(pass->entries);
    engine_free(pass);
  }
  return 1;
}

void set_nozzle_lines(WeaveEngine* e, int32_t start_line) {
  PassRecord* p = e->pass;
  p->start_line = start_line;
  for (int32_t i = 0; i < p->nozzle_count; ++i) p->entries[i].line = start_line + e->par.pitch * i;
}

// Moves the counters on and places the next pass, but leaves pos.pass_start alone; pass_begin sets
// that later. On a failed step the counters stay advanced and the nozzle lines keep their old
// values.
int pass_advance(WeaveEngine* e) {
  // Zones without a pass limit could otherwise count passes past INT32_MAX.
  if (e->pos.pass_number == INT32_MAX || e->pos.pass_index == INT32_MAX) return planning_failed(e);
  int32_t position = e->pos.pass_start;
  e->pos.pass_number += 1;
  e->pos.pass_index += 1;
  if (!zone_state_step(e, &position, &e->pos.zone, &e->pos.pass_index)) return 0;
  set_nozzle_lines(e, position);
  return 1;
}

PassRecord* pass_begin(WeaveEngine* e, PassRecord* pass) {
  PassPosition& s = e->pos;
  // The top zones place their passes from the zone's start line, not from the
  // pass before: a pass moved down there would be followed by one further up.
  // Blank lines are skipped from the body on.
  if (e->sw.blank_skip == 1 && s.zone >= kZoneBody && floor_mod(s.pass_index, e->par.pitch) == 0) {
    // Jumps to the next line with data if it lies below the current pass; otherwise the printable
    // length stands for no data left.
    const int32_t x = s.next_data_line > s.pass_start ? s.next_data_line : e->par.printable_length;
    if (x >= e->par.printable_length) {
      // Running out of data is final only when the page is ending; otherwise the plan is reported
      // as incomplete.
      s.error = e->sw.page_ending ? kWeavePageComplete : kWeaveIncomplete;
      return nullptr;
    }
    pass->start_line = x;
  }
  // Records the final start line, after a possible skip, so that the next pass_advance feeds from
  // it. The nozzle lines are set again because the skip may have moved them.
  s.pass_start = pass->start_line;
  set_nozzle_lines(e, pass->start_line);
  if (!plan_pass_nozzles(e, s.zone, s.pass_index)) return nullptr;
  return pass;
}
