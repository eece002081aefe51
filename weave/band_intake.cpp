// Band intake and the pass loop: lines of each band go into line slots, and
// passes are printed whenever a slot is needed and at the end of the page.
#include "platform/platform.h"
#include "weave/weave_engine.h"

namespace {

constexpr int kPlaneRemapThree[6] = {0, 1, 2, 4, 5, 6};

// Band plane of engine channel ch.
int plane_of(int32_t layout, int32_t ch) {
  switch (layout) {
    case 1:
    case 3:
    case 5:
    case 6:
    case 7:
      return ch < 7 ? kPlaneRemapColor[ch] : ch;
    case 2:
      return ch < 6 ? kPlaneRemapThree[ch] : ch;
    default:
      return ch;
  }
}

int32_t reference_offset(const WeaveEngine* e) {
  return e->par.vertical_offsets[e->par.channel_order[0]];
}

// Lines from top on are printed; lines from the end on are not.
int32_t page_top(const WeaveEngine* e) { return e->par.top_line - reference_offset(e); }
int32_t page_end(const WeaveEngine* e) {
  return e->sw.page_ending ? e->pos.last_line + 1 : e->par.printable_length;
}

// A page grows by at most this many extension steps beyond its length at open.
constexpr int64_t kMaxExtensionSteps = 64;

// Grows the page, its printable length and the zones by whole extension steps
// until the line end fits. The growth is bounded by the page's own length:
// a line end past kMaxExtensionSteps steps is refused, so a band far below
// the page cannot hold the caller while the gap above it is passed.
int extend_page(WeaveEngine* e, int64_t end) {
  WeaveParams& p = e->par;
  if (end <= p.printable_length) return 1;
  const int64_t step = p.extension_step;
  if (step <= 0) return 0;
  const int64_t limit = int64_t{e->saved_printable_length} + kMaxExtensionSteps * step;
  if (end > limit) {
    e->pos.error = kWeavePlanning;
    return 0;
  }
  const int64_t k = (end - p.printable_length + step - 1) / step;
  const int64_t grow = k * step;
  if (p.printable_length + grow > kMaxPageLines || p.page_length + grow > kMaxPageLines) {
    e->pos.error = kWeavePlanning;
    return 0;
  }
  const int32_t g = static_cast<int32_t>(grow);
  p.page_length += g;
  p.printable_length += g;
  e->zones[kZoneBottomTransition].start_line += g;
  for (PageZone& z : e->zones) {
    z.end_line += g;
    z.line_limit += g;
  }
  return 1;
}

// A slot for line, printing passes when allowed until one is free.
LineSlot* get_slot(WeaveEngine* e, int32_t line, int flush) {
  LineSlot* s = slot_acquire(e, line);
  if (s) return s;
  if (!flush) {
    e->pos.error = kWeaveNoSlot;
    return nullptr;
  }
  // Every pass frees the slots it completes; a slot that stays taken after
  // more passes than there are slots will never be freed.
  for (int32_t tries = 0; tries <= 2 * e->slot_count + 16; ++tries) {
    if (!weave_next_pass(e)) return nullptr;
    if (e->spill) {
      int needed = 1;
      for (int32_t more = 0; needed && more <= e->slot_count; ++more) {
        if (!weave_spill_needed(e, line, &needed)) return nullptr;
        if (needed && !weave_next_pass(e)) return nullptr;
      }
      if (e->pos.error != kWeaveOk) return nullptr;
    }
    s = slot_acquire(e, line);
    if (s) return s;
  }
  e->pos.error = kWeaveIncomplete;
  return nullptr;
}

// Writes a stored line that lives in the swap file.
int swap_out(WeaveEngine* e, LineSlot* s) {
  const int32_t used = e->par.bytes_per_line * e->par.channel_count;
  for (int32_t i = 0; i < e->par.slot_padding; ++i) e->line_buffer[used + i] = 0;
  if (!swap_write(e->swap, e->line_buffer, static_cast<long>(s->offset), e->slot_bytes, 0)) {
    e->pos.error = kWeaveSwapFailed;
    return 0;
  }
  return 1;
}

int store_band_line(WeaveEngine* e, LineSlot* s, const BandDescriptor* band, uint32_t i,
                    int blank) {
  const WeaveParams& p = e->par;
  const int32_t line = s->line;
  uint8_t* base = (s->flags & kSlotInMemory) ? s->data : e->line_buffer;
  bool any = false;
  for (int32_t ch = 0; ch < p.channel_count; ++ch) {
    const unsigned char* plane = band->planes[plane_of(p.layout, ch)];
    if (blank || !plane) {
      s->empty[ch] = 1;
      s->leading[ch] = s->trailing[ch] = p.bytes_per_line;
      continue;
    }
    const uint8_t* src = plane + static_cast<size_t>(i) * band->bytes_per_line;
    const int32_t h = p.head_offsets[ch];
    const bool same = floor_mod(line, 2) == floor_mod(p.first_line_parity, 2);
    const int32_t c = p.residual_bits + p.max_head_offset + (same ? h : -h);
    // Split storage: store in plain form first, then split into the slot.
    const bool split = e->split_slots != 0;
    uint8_t* dst = split ? e->plain_row : base + static_cast<size_t>(ch) * p.bytes_per_line;
    if (!store_channel_line(e, dst, src, band->left_pad, band->bytes_per_line, c, &s->leading[ch],
                            &s->trailing[ch], &s->empty[ch]))
      return 0;
    if (!s->empty[ch]) any = true;
    // The bytes of an empty channel line are never read.
    if (split && !s->empty[ch])
      phase_split_store(e->plain_row, s->data + static_cast<size_t>(ch) * e->split_channel_bytes,
                        static_cast<uint32_t>(e->split_plane_bytes),
                        static_cast<uint32_t>(p.bytes_per_line),
                        static_cast<uint32_t>(e->split_slots));
  }
  if (any) e->pos.phase = floor_mod(line, p.pitch);
  // Blank lines are given back at once only where some zone skips them: in
  // a weave that never skips, the passes print them as without the switch.
  if (e->sw.blank_skip == 1 && e->pos.pass_start >= e->pos.next_data_line) {
    if (any)
      e->pos.next_data_line = line;
    else if (e->blank_skip_zones != 0)
      s->flags |= kSlotFree;
  }
  if (!(s->flags & kSlotInMemory) && any) return swap_out(e, s);
  return 1;
}

// Checks that every line of the pass is stored; tells whether it has data.
bool pass_ready(WeaveEngine* e, PassRecord* pass, bool* has_data) {
  const WeaveParams& p = e->par;
  const int32_t top = page_top(e);
  const int32_t end = page_end(e);
  *has_data = false;
  for (int32_t ch = 0; ch < p.channel_count; ++ch) {
    bool slot_set = false;
    for (int32_t c = 0; c < ch; ++c)
      if (p.vertical_offsets[c] == 0) slot_set = true;
    for (int32_t n = 0; n < pass->nozzle_count; ++n) {
      NozzleEntry& entry = pass->entries[n];
      const int32_t line = entry.line + p.vertical_offsets[ch];
      LineSlot* slot = slot_lookup(e, line);
      if (ch == 0) entry.slot = nullptr;
      if (!slot_set && p.vertical_offsets[ch] == 0) entry.slot = slot;
      const bool active = !(entry.flags & kNozzleInactive);
      if (active && !slot && line >= top && line < end) return false;
      if (active && slot && !slot->empty[ch] && !slot->done[ch]) *has_data = true;
    }
  }
  if (e->pos.pass_number == 0 && e->dev.first_pass_width != 0) *has_data = true;
  return true;
}

// Whether a pass just moved to the next data line has rows over lines not
// received yet (short of the printable end).
bool moved_pass_waits(const WeaveEngine* e, const PassRecord* pass) {
  const HeadLayout* h = current_layout(e);
  const int64_t rows = pass_rows(*h);
  int64_t last = pass->start_line + e->par.pitch * (rows - 1);
  if (last >= e->par.printable_length) last = int64_t{e->par.printable_length} - 1;
  return last > e->pos.last_line;
}

}  // namespace

const int kPlaneRemapColor[7] = {3, 0, 1, 2, 4, 5, 6};

namespace {

// Stores line i of the band as raster line line.
int store_line(WeaveEngine* e, const BandDescriptor* band, int32_t line, uint32_t i, int flush,
               int blank) {
  LineSlot* s = get_slot(e, line, flush);
  if (!s) return 0;
  slot_init(e, s, line);
  const int line_blank =
      blank || line < e->par.top_line || line < e->par.first_printable_line ? 1 : 0;
  if (!store_band_line(e, s, band, i, line_blank)) {
    // A line that could not be stored was never received: its slot goes
    // back, or the page end would print passes for it forever, and its ring
    // steps back, so that the ring's slots keep the order of their lines.
    s->flags |= kSlotFree;
    slot_release_last(e, line);
    return 0;
  }
  e->pos.last_line = line;
  return 1;
}

bool no_planes(const BandDescriptor* band) {
  for (const unsigned char* p : band->planes)
    if (p) return false;
  return true;
}

// Stores count lines from first on, blank lines first for any gap.
int store_lines(WeaveEngine* e, const BandDescriptor* band, int32_t first, int32_t count, int flush,
                int blank) {
  if (count == 0) return 1;
  // Lines of one ring must arrive in increasing order for lookups to hold.
  if (first <= e->pos.last_line) return 0;
  // The page is extended for the whole band before its gap is filled, so a
  // band past the longest page is refused before any work on the gap.
  if (!extend_page(e, static_cast<int64_t>(first) + count)) return 0;
  if (first > e->pos.last_line + 1) {
    const int32_t from = e->pos.last_line + 1;
    if (!weave_fill_blank_lines(e, from, first - from, flush)) return 0;
  }
  // A band without planes, or whose lines have no bytes, is a run of blank
  // lines too.
  if (blank || no_planes(band) || band->bytes_per_line == 0)
    return weave_fill_blank_lines(e, first, count, flush);
  for (int32_t i = 0; i < count; ++i)
    if (!store_line(e, band, first + i, static_cast<uint32_t>(i), flush, 0)) return 0;
  return 1;
}

}  // namespace

int weave_put_band_internal(WeaveEngine* e, const BandDescriptor* band, int flush, int blank) {
  const int64_t end = static_cast<int64_t>(band->first_line) + band->line_count;
  if (end > INT32_MAX) {
    e->pos.error = kWeavePlanning;
    return 0;
  }
  return store_lines(e, band, static_cast<int32_t>(band->first_line),
                     static_cast<int32_t>(band->line_count), flush, blank);
}

int weave_store_blank_line(WeaveEngine* e, int32_t line, int flush) {
  const BandDescriptor none{};
  return store_line(e, &none, line, 0, flush, 1);
}

int weave_next_pass(WeaveEngine* e) {
  PassPosition& s = e->pos;
  s.error = kWeaveOk;
  if (e->sw.page_ending) {
    bool all_free = true;
    for (int32_t i = 0; i < e->slot_count; ++i) {
      slot_refresh_free(e, &e->slots[i]);
      if (!(e->slots[i].flags & kSlotFree)) all_free = false;
    }
    if (all_free) {
      s.error = kWeavePageComplete;
      return 0;
    }
  }
  if (s.pass_pending) {
    if (!pass_advance(e)) return 0;
    s.pass_pending = 0;
  }
  const int32_t before = s.pass_start;
  PassRecord* pass = pass_begin(e, e->pass);
  if (!pass) return 0;
  if (e->skip_moved) {
    e->skip_moved = 0;
    if (!e->sw.page_ending && moved_pass_waits(e, pass)) {
      // The blank lines the pass moved over were given back, which may be
      // the slot that was asked for; the pass prints once its lines are in.
      s.pass_start = before;
      return 2;
    }
  }
  bool has_data = false;
  if (!pass_ready(e, pass, &has_data)) {
    s.error = kWeaveIncomplete;
    return 0;
  }
  s.phase = floor_mod(pass->start_line, e->par.pitch);
  if (has_data && !weave_print_pass(e, pass)) return 0;
  weave_mark_printed(e, pass);
  pass_reach_update(e, pass);
  s.pass_pending = 1;
  return 1;
}

int weave_end_page(WeaveEngine* e, int flush) {
  e->sw.page_ending = 1;
  e->page_ended = 1;
  if (!flush) return 1;
  // Each pass moves on by at least one pass index; a page needs at most one
  // pass per line and pitch, so this bound is never reached by a sound plan.
  const int64_t limit = (static_cast<int64_t>(e->par.printable_length) + e->slot_count + 1024) *
                        (e->par.pitch + 1) * 2;
  int64_t passes = 0;
  while (weave_next_pass(e)) {
    if (++passes > limit) {
      e->pos.error = kWeaveIncomplete;
      return 0;
    }
  }
  if (e->pos.error != kWeavePageComplete) return 0;
  // The reset leaves the engine as it was opened, ready for another page.
  if (e->sw.reset_at_end && weave_reset_page(e)) e->page_ended = 0;
  if (e->sw.form_feed_at_end) {
    RasterCommandArgs args{};
    weave_encode(e, kCmdFormFeed, 0, &args);
  }
  return 1;
}
