// Zone transitions of interleaved printing: the body's start line found at
// open by the coverage search, the moment and first feed of the bottom
// transition zone when the body ends, and the first pass of the bottom zone.
#include <algorithm>
#include <cstdint>

#include "weave/weave_engine.h"

namespace {

// The searches below refuse a longer cycle, because their Coverage arrays hold this many entries,
// while coverage_test answers 1 for it without testing.
constexpr int kMaxCycle = 255;  // lines and candidates of one coverage search
// Bounds the body replay in bottom_entry, so that a body that does not end makes the call fail
// instead of looping on.
constexpr int32_t kMaxReplayPasses = 1 << 20;

int fail_with(WeaveEngine* e, int32_t code) {
  e->pos.error = code;
  return 0;
}

// The sum includes groups[3] and is the exclusive upper row bound in coverage_test.
int32_t all_rows(const HeadLayout& h) {
  return h.groups[0] + h.groups[1] + h.groups[2] + h.groups[3] + h.groups[4];
}

// Start of both bottom transitions: zone 3 becomes current at pass index 0,
// and its feed for the pass that matches the top and body cycles is read.
struct TransitionStart {
  int32_t idx0;  // body pass index when the body ended
  int32_t k;     // zone 3 pass index matching the feed tables' cycles
  int32_t f3;    // zone 3 feed for pass k
};

int begin_transition(WeaveEngine* e, int32_t* zone, int32_t* pass_index, TransitionStart* t) {
  // Saved before the pass index is reset below; the mask alignment and the return to the body
  // still need it.
  t->idx0 = *pass_index;
  *zone = kZoneBottomTransition;
  *pass_index = 0;
  const PageZone* z = e->zones;
  // A zone with feed code -5 adds its passes to the index. With both at -5, 8 passes in zone 1 and
  // a body ended at index 20, k is 7 + 20 = 27.
  t->k = (z[1].feed_code == -5 ? z[1].pass_count - 1 : 0) + (z[2].feed_code == -5 ? t->idx0 : 0);
  return zone_feed(e, t->k, kZoneBottomTransition, &t->f3);
}

// First feed and pass count of zone 3 for the numbered zone parameters.
int numbered_rule(WeaveEngine* e, int32_t p3, int32_t a, int32_t b, int32_t rest,
                  const TransitionStart& t, int32_t* f) {
  PageZone& z3 = e->zones[kZoneBottomTransition];
  const int32_t p = e->par.pitch;
  const int32_t cycle = e->layouts[kZoneBottomTransition].phase_count * p;
  // Stays 0 until rest reaches one pitch: with p = 4, a rest of 3 gives 0 and a rest of 13 gives
  // 10.
  const int32_t rest1 = rest < p ? 0 : rest - p + 1;
  switch (p3) {
    case 101:
    case 102:
      if (t.f3 <= 0) return 0;
      *f = t.f3;
      // With rest1 = 10, a feed of 3 and a cycle of 8, parameter 102 gives 3 + 8 = 11 passes and
      // 101 gives 10. The check above keeps the divisor positive.
      z3.pass_count = rest1 / t.f3 + cycle - (p3 == 101 ? 1 : 0);
      return 1;
    case 103:
      if (cycle <= 0) return 0;
      z3.pass_count = cycle;
      // The feed is picked by the running pass number of the page, not by the zone's own index,
      // which has just been reset to 0.
      return zone_feed(e, floor_mod(e->pos.pass_number, cycle), kZoneBottomTransition, f);
    case 104:
      return zone_feed(e, 0, kZoneBottomTransition, f);
    case 105:
      *f = b - p;
      return 1;
    case 106:
      if (!zone_feed(e, 0, kZoneBottomTransition, f)) return 0;
      *f += 1;
      return 1;
    case 107: {
      // Solves for the first feed that puts zone 3's last pass at page_length - margin_override +
      // p - 1. With a = 900, s = 70, length 1000, override 10 and p = 4, f is 23 and the last pass
      // lands on 993. A result of zero or less fails, as the head would have to stand still or go
      // back.
      int32_t s = 0;
      if (!zone_feed_sum(e, 0, z3.pass_count - 1, kZoneBottomTransition, &s)) return 0;
      *f = e->par.page_length - (s + e->par.margin_override) + p - a - 1;
      return *f > 0;
    }
    default:
      return 0;
  }
}

// First feed and pass count of zone 3 by the weave mode, for zone parameters
// below 100.
int mode_rule(WeaveEngine* e, int32_t b, int32_t rest, const TransitionStart& t, int32_t* f) {
  PageZone& z3 = e->zones[kZoneBottomTransition];
  const int32_t f3 = t.f3;
  switch (e->layouts[kZoneBottomTransition].weave_mode) {
    case 3:
    case 74:
      if (!zone_feed(e, t.k, kZoneBody, f)) return 0;
      *f -= 6;
      return 1;
    case 4:
    case 28:
    case 72:
    case 75:
      *f = f3;
      // A rest of 7 or less gives 31 passes; above that, one pass is added per line, so a rest of
      // 20 gives 13 + 31 = 44.
      z3.pass_count = (rest > 6 ? rest - 7 : 0) + 31;
      return 1;
    case 8:
    case 76:
      *f = 11;
      z3.pass_count = 16;
      return 1;
    case 10:
      if (f3 <= 0) return 0;
      *f = f3;
      // The clamp keeps the dividend from going negative. A rest of 30 with a feed of 7 gives 29 /
      // 7 + 16 = 20 passes.
      z3.pass_count = (std::max(rest, 1) - 1) / f3 + 16;
      return 1;
    case 29:
    case 52:
    case 53:
    case 70:
      if (f3 <= 0) return 0;
      *f = f3;
      z3.pass_count = (std::max(rest, 1) - 1) / f3 + 11;
      return 1;
    case 30:
      *f = f3;
      z3.pass_count = (rest > 5 ? rest - 5 : 0) + 23;
      return 1;
    case 47:
      *f = 13;
      z3.pass_count = 16;
      return 1;
    case 55:
    case 56:
      if (f3 <= 0) return 0;
      *f = f3;
      // Here the clamp is at 6, so the dividend is at least 5; a rest of 30 and a feed of 7 give 4
      // + 5 = 9 passes.
      z3.pass_count = (std::max(rest, 6) - 1) / f3 + 5;
      return 1;
    case 27:
    case 58:
    case 59:
    case 63:
    case 68:
    case 86:
      return zone_feed(e, t.k, kZoneBody, f);
    case 62:
    case 69:
      *f = 45;
      return 1;
    case 81:
    case 83:
      *f = b - e->par.pitch;
      return 1;
    default:
      return fail_with(e, kWeavePlanning);
  }
}

// Zone 3 starts one first feed below the last body pass and ends after its
// own feeds.
int place_zone3(WeaveEngine* e, int32_t a, int32_t f, int32_t* position, int32_t* s) {
  PageZone& z3 = e->zones[kZoneBottomTransition];
  // Sums with the current pass_count, so the rule that chooses the count has to run first. The
  // caller uses the sum again to place the tail.
  if (!zone_feed_sum(e, 0, z3.pass_count, kZoneBottomTransition, s)) return 0;
  z3.start_line = a + f;
  z3.end_line = z3.start_line + *s;
  *position = z3.start_line;
  return 1;
}

// Lines that a transition must cover and the head positions tried for it.
struct Coverage {
  int32_t lines[kMaxCycle];
  int32_t candidates[kMaxCycle];
};

}  // namespace

// Returns 1 when the n = p * F lines are reached by enough head positions. A position reaches a
// line if the line lies a whole number of pitches below it, on a row from groups[2] up to the row
// total.
int coverage_test(const int32_t* lines, const int32_t* candidates, int32_t p, const HeadLayout* h) {
  const int32_t f = h->phase_count;
  const int64_t n64 = static_cast<int64_t>(p) * f;
  if (n64 <= 0 || n64 > kMaxCycle) return 1;
  const int32_t n = static_cast<int32_t>(n64);
  const int32_t first_row = h->groups[2];
  const int32_t rows = all_rows(*h);
  // A candidate counts once for each line it reaches. (Read as a budget of
  // one line per candidate, lines would need F(F + 1)/2 hits per residue
  // from F candidates, and no weave of two or more phases could start.)
  for (int32_t i = 0; i < n; ++i) {
    const int32_t needed = f - (n - i - 1) / p;
    int32_t hits = 0;
    for (int32_t j = 0; j < n && hits < needed; ++j) {
      const int64_t d = static_cast<int64_t>(lines[i]) - candidates[j];
      if (d < 0 || d % p != 0) continue;
      const int64_t r = d / p;
      if (r >= first_row && r < rows) ++hits;
    }
    if (hits < needed) return 0;
  }
  return 1;
}

// Tries body starts from the given one upwards and keeps the first that covers the lines below the
// top passes. It returns 0, leaving body_start unchanged, when none fits.
int transition_search_top(WeaveEngine* e, int32_t d, int32_t* body_start) {
  const int32_t p = e->par.pitch;
  const int64_t n64 = static_cast<int64_t>(p) * e->layouts[kZoneBody].phase_count;
  if (n64 <= 0 || n64 > kMaxCycle) return 0;
  const int32_t n = static_cast<int32_t>(n64);
  const PageZone& z1 = e->zones[kZoneTopTransition];
  Coverage c;
  // The line just below the nozzles of zone 1's first pass; adding the feed sums gives the same
  // line for the passes that follow.
  const int32_t below = z1.start_line + e->pass->nozzle_count * p;
  for (int32_t i = 0; i < n; ++i) {
    int32_t s = 0;
    if (!zone_feed_sum(e, 0, i, kZoneTopTransition, &s)) return 0;
    c.lines[i] = below + s;
  }
  int32_t b = *body_start;
  c.candidates[0] = b;
  // Starts at feed 1, because the caller has already used body feed 0 to get from the last top
  // pass to b.
  for (int32_t i = 1; i < n; ++i) {
    int32_t f = 0;
    if (!zone_feed(e, i, kZoneBody, &f)) return 0;
    c.candidates[i] = c.candidates[i - 1] + f;
  }
  // The body start only moves up, towards the last top pass.
  for (; b > d + 1; --b) {
    // With d = 100 and a first feed of 7, starts 107 down to 102 are tried.
    if (coverage_test(c.lines, c.candidates, p, &e->layouts[kZoneBody])) {
      *body_start = b;
      return 1;
    }
    // The whole set moves together, which keeps the feeds between passes and holds candidates[0]
    // equal to b.
    for (int32_t i = 0; i < n; ++i) --c.candidates[i];
  }
  return 0;
}

int zone_setup_transition(WeaveEngine* e, int zone_mode) {
  PageZone* z = e->zones;
  if (zone_mode != 1) {
    z[kZoneBody].start_line = 0;
    return 1;
  }
  const int32_t n = z[kZoneTopTransition].pass_count;
  // Without top passes there is nothing to join, so the body takes over zone 1's start.
  if (n <= 0) {
    z[kZoneBody].start_line = z[kZoneTopTransition].start_line;
    return 1;
  }
  int32_t s = 0;
  // n passes have n - 1 feeds between them: three passes from -40 with feeds of 5 end at -30.
  if (!zone_feed_sum(e, 0, n - 1, kZoneTopTransition, &s)) return 0;
  const int32_t d = z[kZoneTopTransition].start_line + s;  // the last top pass
  const int32_t parameter = z[kZoneBody].parameter;
  // The values -1 and -400 select the search; another value is used directly as the distance from
  // the last top pass.
  if (parameter != -1 && parameter != -400) {
    z[kZoneBody].start_line = d + parameter;
    return 1;
  }
  int32_t f = 0;
  if (!zone_feed(e, 0, kZoneBody, &f)) return fail_with(e, kWeaveAssignment);
  int32_t b = d + f;
  if (!transition_search_top(e, d, &b)) return fail_with(e, kWeaveAssignment);
  z[kZoneBody].start_line = b;
  return 1;
}

// Moves zone 3 down until it covers the lines left by the body. Finding no position is not a
// failure: the result is then h + 1 and the caller prints another body pass.
int transition_search_bottom(WeaveEngine* e, int32_t a, int32_t b, int32_t* zone3_start) {
  const int32_t p = e->par.pitch;
  const int64_t n64 = static_cast<int64_t>(p) * e->layouts[kZoneBody].phase_count;
  if (n64 <= 0 || n64 > kMaxCycle) return 0;
  const int32_t n = static_cast<int32_t>(n64);
  const int32_t page_length = e->par.page_length;
  const int32_t h = a + b + p * e->layouts[kZoneBottomTransition].groups[2];
  Coverage c;
  int64_t line = h;
  for (int32_t i = 0; i < n; ++i) {
    // Lines past the page are folded back by whole pitches.
    if (line >= page_length) line -= static_cast<int64_t>(p) * ((line - page_length) / p + 1);
    c.lines[i] = static_cast<int32_t>(line);
    int32_t f = 0;
    if (!zone_feed(e, i, kZoneBody, &f)) return 0;
    line += f;
  }
  int32_t unused = 0;
  if (!zone_feed(e, 0, kZoneBody, &unused)) return 0;
  PageZone& z3 = e->zones[kZoneBottomTransition];
  int32_t t = z3.start_line;
  c.candidates[0] = t;
  for (int32_t i = 1; i < n; ++i) {
    int32_t f = 0;
    if (!zone_feed(e, i, kZoneBottomTransition, &f)) return 0;
    c.candidates[i] = c.candidates[i - 1] + f;
  }
  if (t > h) {
    *zone3_start = t;
    return 1;
  }
  for (int32_t m = 0; t <= h; ++t, ++m) {
    if (coverage_test(c.lines, c.candidates, p, &e->layouts[kZoneBody])) {
      // The limit moves with the zone in either case, but the stored start stays put when
      // beyond_page is set.
      z3.line_limit += m;
      if (!e->sw.beyond_page) z3.start_line += m;
      *zone3_start = t;
      return 1;
    }
    for (int32_t i = 0; i < n; ++i) ++c.candidates[i];
  }
  *zone3_start = h + 1;
  return 1;
}

// Parameter 100 searches for the start, 101 to 107 use numbered_rule, lower values use mode_rule
// and higher ones fail. Whichever path is taken, the tail is then placed behind zone 3's feeds.
int bottom_transition(WeaveEngine* e, int32_t* position, int32_t* zone, int32_t* pass_index,
                      int32_t a, int32_t b, int32_t rest) {
  TransitionStart t;
  if (!begin_transition(e, zone, pass_index, &t)) return 0;
  PageZone* z = e->zones;
  const int32_t p3 = z[kZoneBottomTransition].parameter;
  int32_t s = 0;
  if (p3 == 100) {
    int32_t found = 0;
    if (!transition_search_bottom(e, a, b, &found)) return 0;
    // The next body pass would land on a + b. A zone 3 start below that leaves room for it, so the
    // switch made by begin_transition is undone.
    if (found > a + b) {
      // The body prints one more pass; zone 3 moves down behind it.
      *zone = kZoneBody;
      *pass_index = t.idx0;
      // Brings the start to a + b + 2: with a = 900, b = 13 and a start of 905, grow is 10. It is
      // computed once, before start_line changes, so that all three fields move by the same
      // amount.
      const int32_t grow = a + b - z[3].start_line + 2;
      if (!e->sw.beyond_page) z[3].start_line += grow;
      z[3].end_line += grow;
      z[3].line_limit += grow;
      *position = a + b;
    } else {
      *position = found;
    }
    // Zone 5 follows zone 3's passes; it has none on this path.
    if (!zone_feed_sum(e, 0, z[3].pass_count, kZoneBottomTransition, &s)) return 0;
  } else {
    int32_t f = 0;
    if (p3 > 107) return 0;
    if (p3 > 100) {
      if (!numbered_rule(e, p3, a, b, rest, t, &f)) return 0;
    } else if (!mode_rule(e, b, rest, t, &f)) {
      return 0;
    }
    if (!place_zone3(e, a, f, position, &s)) return 0;
  }
  // Read after the rules above, since they may have replaced the pass count.
  const int32_t c3 = z[3].pass_count;
  z[kZoneTail].start_line = z[3].start_line + s;
  if (!zone_positions(e, &z[3], kZoneBottomTransition, 1) ||
      !zone_positions(e, &z[kZoneTail], kZoneTail, c3 + e->pos.pass_number + 1) ||
      !align_zone_masks(e, kZoneBody, kZoneBottomTransition, t.idx0))
    return 0;
  // A tail without passes has no masks to align, and the transition still succeeds.
  return z[kZoneTail].pass_count <= 0 || align_zone_masks(e, kZoneBottomTransition, kZoneTail, c3);
}

// Takes zone 3's pass count as given, where bottom_transition may compute it. Feed f places the
// zone, and j is the index from which its positions are counted.
int bottom_transition_tail(WeaveEngine* e, int32_t* position, int32_t* zone, int32_t* pass_index,
                           int32_t a, int32_t b, int32_t) {
  TransitionStart t;
  if (!begin_transition(e, zone, pass_index, &t)) return 0;
  PageZone* z = e->zones;
  const int32_t c3 = z[3].pass_count;
  const int32_t cycle = e->layouts[3].phase_count * e->layouts[3].pitch;
  // Both values are divisors in the floor_mod calls below.
  if (c3 <= 0 || cycle <= 0) return fail_with(e, kWeavePlanning);
  const int32_t p3 = z[3].parameter;
  // Where the body stopped within zone 3's passes: body index 20 with 8 passes gives 4.
  const int32_t shifted = floor_mod(t.idx0, c3);
  int32_t f = 0;
  int32_t j = t.k;
  switch (p3) {
    case -400:
      // Adding a again below restores the stored start, so the zone stays where it was placed.
      f = z[3].start_line - a;
      break;
    case -304:
      // Rotation comes first, so that index 0 then reads the rotated table. Case -303 reads at the
      // shifted index and leaves the table as it is.
      rotate_feed_table(&z[3].feed_table, shifted);
      if (!zone_feed(e, 0, kZoneBottomTransition, &f)) return 0;
      j = shifted;
      break;
    case -303:
      if (!zone_feed(e, shifted, kZoneBottomTransition, &f)) return 0;
      j = shifted;
      break;
    case -302:
      if (!zone_feed(e, 0, kZoneBottomTransition, &f)) return 0;
      j = 0;
      break;
    case -301:
      j = floor_mod(e->pos.pass_number, c3);
      if (!zone_feed(e, j, kZoneBottomTransition, &f)) return 0;
      break;
    case -300:
      f = b - e->par.pitch;
      break;
    default:
      // A positive parameter is itself the feed; otherwise zone 3 starts where the next body pass
      // would have been.
      f = p3 > 0 ? p3 : b;
      break;
  }
  z[3].start_line = a + f;
  *position = z[3].start_line;
  int32_t s = 0;
  if (!zone_positions(e, &z[3], kZoneBottomTransition, j + 1) ||
      !align_zone_masks(e, kZoneBody, kZoneBottomTransition, floor_mod(t.idx0, cycle)) ||
      !zone_feed_sum(e, 0, c3, kZoneBottomTransition, &s))
    return 0;
  z[3].end_line = z[3].start_line + s;
  int32_t j5 = floor_mod(c3, cycle);
  switch (z[kZoneTail].parameter) {
    case -301: {
      int32_t f5 = 0;
      if (!zone_feed(e, 0, kZoneTail, &f5)) return 0;
      // Measured from zone 3's start, unlike case -400, which places the tail after zone 3's last
      // feed.
      z[kZoneTail].start_line = z[3].start_line + f5;
      break;
    }
    case -400:
      z[kZoneTail].start_line = z[3].end_line;
      break;
    case -304:
      rotate_feed_table(&z[3].feed_table, shifted);
      j5 = shifted;
      break;
    default:
      break;
  }
  return zone_positions(e, &z[kZoneTail], kZoneTail, j5 + 1) &&
         align_zone_masks(e, kZoneBottomTransition, kZoneTail, floor_mod(c3, cycle));
}

// Places the bottom zone c lines below a, plus groups[0] of its layout. Parameter -200 derives c
// from the weave mode and the remaining lines.
int bottom_entry(WeaveEngine* e, int32_t* position, int32_t a) {
  PageZone& z4 = e->zones[kZoneBottom];
  const int32_t rest = e->par.bottom_rest;
  const int32_t p4 = z4.parameter;
  int32_t c = 0;
  if (p4 == -200) {
    switch (e->layouts[kZoneBottom].weave_mode) {
      case 1:
        c = std::min(rest + 1, 6);
        break;
      case 18:
        c = rest;
        break;
      case 24:
      case 25:
      case 44:
      case 48:
        // The remainder keeps the sign of the dividend.
        c = rest == 0 ? 5 : (rest - 1) % 5 + 6;
        break;
      case 26:
      case 46:
        // Up to 5 the rest is used unchanged; from 6 on it cycles through 6 to 10.
        c = rest <= 5 ? rest : (rest - 1) % 5 + 6;
        break;
      case 29:
      case 30:
      case 39:
        c = rest + 2;
        break;
      case 41: {
        // Replays the body to find its last feed.
        int32_t d = e->zones[kZoneBody].start_line;
        int32_t previous = 0;
        int32_t last = 0;
        for (int32_t i = 1;; ++i) {
          if (i > kMaxReplayPasses) return 0;
          d += previous;
          if (!zone_feed(e, i, kZoneBody, &last)) return 0;
          // At the break, last holds the feed with which the body could not go on; it has not been
          // added to d.
          if (!body_continues(e, d, last, i)) break;
          previous = last;
        }
        c = rest + (last == 13 ? 12 : 4);
        break;
      }
      default:
        return 0;
    }
  } else if (p4 < 0) {
    // The negated parameter is a limit: -7 gives 4 for a rest of 4, and 7 for a rest of 10.
    c = std::min(-p4, rest);
  } else {
    c = p4;
  }
  z4.start_line = a + c + e->layouts[kZoneBottom].groups[0];
  *position = z4.start_line;
  return zone_positions(e, &z4, kZoneBottom, 1);
}
