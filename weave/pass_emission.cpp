// Pass emission: the commands of one print-head pass (page start, mono, feed,
// direction, per channel placement, raster header and rows), and the marking
// of the pass's lines as printed.
#include "platform/platform.h"
#include "weave/weave_engine.h"

namespace {

// One past the last line that may print, so callers test line >= end. Once the page is ending, the
// last line received sets the bound instead of the printable length; slot_init uses the same bound
// for its masks.
int32_t pass_end(const WeaveEngine* e) {
  return e->sw.page_ending ? e->pos.last_line + 1 : e->par.printable_length;
}

// 1 when no line of the coming pass cycle has data beyond channel 0. A line
// that should be stored but is not yet known counts as having colour, so the
// flag never claims a cycle to be mono that might not be.
int mono_flag(WeaveEngine* e, PassRecord* p, int* flag) {
  const WeaveParams& par = e->par;
  const int32_t top = par.top_line - par.vertical_offsets[par.channel_order[0]];
  const int32_t rows = pass_rows(*current_layout(e));
  *flag = 1;
  for (int32_t k = 0; k < par.pitch; ++k) {
    int32_t sum = 0;
    if (!zone_feed_sum(e, e->pos.pass_index + 1, e->pos.pass_index + 1 + k, e->pos.zone, &sum))
      return 0;
    const int32_t position = p->start_line + sum;
    for (int32_t j = 0; j < rows; ++j) {
      const int32_t line = position + j * par.pitch;
      // Lines grow by pitch with j, so the first one past the end closes the row loop, while a
      // line above the top is merely skipped because later rows may still reach the page.
      if (line >= par.printable_length || (e->sw.page_ending && line > e->pos.last_line)) break;
      if (line < top) continue;
      const LineSlot* s = slot_lookup(e, line);
      // slot_lookup also returns null for a freed slot, so a line already finished gives the same
      // cautious answer as one not yet stored.
      if (!s) {
        *flag = 0;
        return 1;
      }
      for (int32_t ch = 1; ch < par.channel_count; ++ch) {
        if (!s->empty[ch]) {
          *flag = 0;
          return 1;
        }
      }
    }
  }
  return 1;
}

// Places the head at column v plus the offset of the pass's column phase. v must be a multiple of
// g: with 2 bits per dot and divisor 1, g is 16, so 48 is accepted and 50 makes the pass fail.
int move_to_column(WeaveEngine* e, PassRecord* p, int32_t v) {
  const HeadLayout* h = current_layout(e);
  const int32_t g = 8 * e->par.bits_per_dot * h->divisor;
  if (g <= 0 || v % g != 0) return 0;
  const int32_t x = v + column_phase_offset(h->phase_count, h->divisor, p->column_mask);
  if (e->dev.phase_placement) return weave_cmd_dot_size(e, static_cast<uint16_t>(x));
  return weave_cmd_move_x(e, x);
}

// Reads the swapped lines of channel ch into the spill buffer.
int read_swapped(WeaveEngine* e, PassRecord* p, int32_t ch) {
  // Row n goes to place n of the spill buffer, whatever its slot. Rows of a pass lie pitch lines
  // apart and so take neighbouring slots of one ring, whose swap offsets are contiguous; that lets
  // one read fetch several rows.
  const int32_t rows = pass_rows(*current_layout(e));
  const int32_t per = e->slot_count / e->par.pitch;
  for (int32_t n = 0; n < rows && n < p->nozzle_count;) {
    const NozzleEntry* entry = nullptr;
    LineSlot* slot = nullptr;
    nozzle_access(e, p, n, ch, &entry, &slot);
    // Only an active row with a swapped line that still has data to print for this channel starts
    // a read; other rows are stepped over and leave their place in the buffer untouched.
    if ((entry->flags & kNozzleInactive) || !slot || slot->empty[ch] || slot->done[ch] ||
        (slot->flags & kSlotInMemory)) {
      ++n;
      continue;
    }
    const int32_t ring = floor_mod(slot->line, e->par.pitch);
    int32_t place = -1;
    for (int32_t i = 0; i < per; ++i)
      if (&e->slots[ring * per + i] == slot) place = i;
    if (place < 0) return 0;
    const int32_t left = rows - n;
    // A read stops at the ring's end, since the next line wraps to the ring's first slot. With 8
    // slots per ring, place 6 and 5 rows left, it takes 2 rows, and the next round looks up place
    // 0. Swapped slots form the tail of the slot table, so from a swapped place to the ring's end
    // none is in memory.
    const int32_t c = left < per - place ? left : per - place;
    if (!swap_read(e->swap, e->spill + static_cast<size_t>(n) * e->slot_bytes,
                   static_cast<long>(slot->offset), static_cast<long>(c) * e->slot_bytes, 0)) {
      e->pos.error = kWeaveSwapFailed;
      return 0;
    }
    n += c;
  }
  return 1;
}

// The planes that the rows of one channel of a pass read, looked up once for
// each run of rows with the same column mask.
class PlaneFinder {
 public:
  explicit PlaneFinder(const WeaveEngine* e) : e_(e) {}
  bool Find(uint16_t mask, SplitRead* read) {
    // known_ is needed because read_ starts with mask 0, which would otherwise match a first
    // request for mask 0. A failed search is remembered too. The layout is not part of the test,
    // so a finder must not outlive a change of zone.
    if (!known_ || mask != read_.mask) {
      read_ = {0, 0, mask, current_layout(e_), e_->par.bits_per_dot};
      found_ = column_phase_plane(read_.layout, mask, read_.bits_per_dot, e_->split_slots,
                                  &read_.plane, &read_.keep);
      known_ = true;
    }
    *read = read_;
    return found_;
  }

 private:
  const WeaveEngine* e_;
  SplitRead read_{};
  bool known_ = false;
  bool found_ = false;
};

// Whether the line in slot of channel ch is held in split storage with a
// plane that the rows of mask read; read tells which.
bool split_plane(const WeaveEngine* e, const LineSlot* slot, int32_t ch, uint16_t mask,
                 PlaneFinder* planes, SplitRead* read) {
  // Find comes last, so read is left alone when the slot itself rules the plane out. Swapped lines
  // are excluded because their bytes come through the spill buffer, not from the slot.
  return e->split_slots && slot && !slot->empty[ch] && !slot->done[ch] &&
         (slot->flags & kSlotInMemory) && planes->Find(mask, read);
}

// Row n of channel ch cut to its column phase: from the plane of split
// storage where the row has one, else through the tables from the row source.
int select_row(WeaveEngine* e, PassRecord* p, int32_t n, const NozzleEntry* entry,
               const LineSlot* slot, int32_t ch, PlaneFinder* planes, const uint8_t** src,
               uint32_t* length) {
  const HeadLayout* h = current_layout(e);
  // A row without an active nozzle keeps the blank source set by the caller and only has its
  // length cut, rounding up. With phase_count 4 and divisor 2, k is 2 and 101 bytes become 51.
  if (!entry || (entry->flags & kNozzleInactive)) {
    const int32_t per_row = h->divisor > 0 ? h->phase_count / h->divisor : 0;
    const int32_t k = per_row > 0 ? h->phase_count / per_row : 0;
    if (k <= 0) return 0;
    *length = (*length + static_cast<uint32_t>(k) - 1) / static_cast<uint32_t>(k);
    return 1;
  }
  SplitRead read{};
  // When the split read is refused, control falls through to the table path below, which yields
  // the row from its full source.
  if (split_plane(e, slot, ch, entry->mask, planes, &read)) {
    if (phase_split_read(slot_split_line(e, slot, ch), static_cast<uint32_t>(p->left_trim), *length,
                         read, e->line_buffer, src, length))
      return 1;
  }
  const uint8_t* row = row_source_found(e, p, n, ch, true, entry, slot);
  if (!select_column_phase(row, e->line_buffer, entry->mask, length, h, e->par.bits_per_dot)) {
    e->pos.error = kWeavePlanning;
    return 0;
  }
  *src = e->line_buffer;
  return 1;
}

#if defined(__i386__) || defined(__x86_64__)
// The prefetch instruction came with SSE; 32-bit builds check for it. As an
// instruction of its own, so that no inlining can drop it as a no-op.
void prefetch_bytes(const uint8_t* at, uint32_t bytes) {
  static const bool has_sse = __builtin_cpu_supports("sse");
  if (!has_sse) return;
  for (uint32_t i = 0; i < bytes; i += 64) __asm__ volatile("prefetcht0 %0" : : "m"(at[i]));
}
#else
void prefetch_bytes(const uint8_t* at, uint32_t bytes) {
  for (uint32_t i = 0; i < bytes; i += 64) __builtin_prefetch(at + i);
}
#endif

// Starts loading the plane bytes that the next row of split storage will be
// sent from while this row is sent, so that its reads do not wait on memory.
void prefetch_row(const WeaveEngine* e, const PassRecord* p, const NozzleEntry* entry,
                  const LineSlot* slot, int32_t ch, PlaneFinder* planes) {
  SplitRead read{};
  if ((entry->flags & kNozzleInactive) || !split_plane(e, slot, ch, entry->mask, planes, &read))
    return;
  // split_plane has already refused a split_slots of 0, so q can be divided by here.
  const int32_t q = e->split_slots;
  const SplitLine line = slot_split_line(e, slot, ch);
  const uint8_t* at = line.data + static_cast<size_t>(read.plane) * line.stride + p->left_trim / q;
  // The extra byte covers the remainder lost in the division: a width of 803 with q 4 asks for 201
  // bytes, which prefetch_bytes touches in four steps of 64.
  prefetch_bytes(at, static_cast<uint32_t>(p->width / q + 1));
}

// Sends the rows of one channel with a lookahead of one row: the entry found for prefetching
// becomes the current entry of the next round, so no row is looked up twice.
int emit_rows(WeaveEngine* e, PassRecord* p, int32_t ch, uint16_t rows) {
  PlaneFinder planes(e);
  const NozzleEntry* next_entry = nullptr;
  LineSlot* next_slot = nullptr;
  bool next_exists = nozzle_access(e, p, 0, ch, &next_entry, &next_slot);
  for (int32_t n = 0; n < rows; ++n) {
    const NozzleEntry* entry = next_entry;
    LineSlot* slot = next_slot;
    const bool exists = next_exists;
    next_entry = nullptr;
    next_slot = nullptr;
    next_exists = n + 1 < rows && nozzle_access(e, p, n + 1, ch, &next_entry, &next_slot);
    if (next_exists && e->split_slots) prefetch_row(e, p, next_entry, next_slot, ch, &planes);
    // Set anew for each row, because select_row and the packing below both replace it.
    uint32_t length = static_cast<uint32_t>(p->width);
    // Both masks are tested: column_mask holds the mask of class 1 rows only, and rows of classes
    // 0 and 2 may carry another. With a partial column_mask, rows without an entry also go through
    // select_row, so that their length is cut as well.
    const bool select = p->column_mask != 0xFFFF || (exists && entry->mask != 0xFFFF);
    const uint8_t* src = nullptr;
    if (select) {
      src = e->blank_buffer;
      if (!select_row(e, p, n, exists ? entry : nullptr, slot, ch, &planes, &src, &length))
        return 0;
    } else {
      src = row_source_found(e, p, n, ch, exists, entry, slot);
    }
    if (p->compress == 1) {
      // Rows packed beforehand serve only uncut rows of their own channel; a negative length marks
      // a row that has no packed form.
      if (!select && e->packed_channel == ch && n < e->packed_row_count &&
          e->packed_lengths[n] >= 0) {
        length = static_cast<uint32_t>(e->packed_lengths[n]);
        src = e->packed_rows + static_cast<size_t>(n) * e->packed_row_bytes;
      } else {
        // Packing can lengthen a row, and row_buffer must have room for that: with a minimum run
        // of 3, 254 bytes without a run become two literal blocks of 127, 256 bytes in all.
        length = packbits_encode(src, e->row_buffer, length, 1, e->sw.min_run);
        src = e->row_buffer;
      }
    }
    if (!weave_cmd_data(e, p, length, src, n)) return 0;
  }
  return 1;
}

int emit_channels(WeaveEngine* e, PassRecord* p) {
  bool moved = false;
  int32_t read_last = -1;
  const bool esc_i = e->dev.raster_header_form != 0;
  for (int32_t i = 0; i < e->par.channel_count; ++i) {
    const int32_t ch = e->par.channel_order[i];
    p->left_trim = p->right_trim = p->width = 0;
    int32_t x = 0;
    if (!pass_trim_and_decide(e, p, ch, &x)) return 0;
    // A channel left with width 0 sends nothing, not even its colour or placement.
    if (p->width == 0) continue;
    if (e->dev.phase_placement) {
      // With phase placement the column is set once per pass, by the first channel that has data,
      // and before the colour command; otherwise each channel selects its colour and then places
      // itself.
      if (!moved) {
        if (!move_to_column(e, p, x)) return 0;
        moved = true;
      }
      if (!esc_i && !weave_cmd_color(e, ch)) return 0;
    } else {
      if (!esc_i && !weave_cmd_color(e, ch)) return 0;
      if (!move_to_column(e, p, x)) return 0;
    }
    if (e->spill &&
        (read_last < 0 || e->par.vertical_offsets[ch] != e->par.vertical_offsets[read_last])) {
      if (!read_swapped(e, p, ch)) return 0;
      read_last = ch;
    }
    uint8_t unit = 0;
    uint16_t rows = 0;
    weave_pass_geometry(e, &unit, &rows);
    if (!weave_cmd_raster_header(e, p->width, unit, rows, ch, p->compress)) return 0;
    if (!emit_rows(e, p, ch, rows)) return 0;
    e->pos.data_sent = 1;
    if (!weave_cmd_cr(e)) return 0;
  }
  return 1;
}

}  // namespace

void weave_pass_geometry(const WeaveEngine* e, uint8_t* unit, uint16_t* rows) {
  const int32_t spacing = e->par.y_dpi / e->par.pitch;
  const int32_t base = e->dev.raster_header_form ? 14400 : 3600;
  *unit = static_cast<uint8_t>(spacing > 0 ? base / spacing : 0);
  // The row count goes into the raster header and also drives emit_rows, so the two agree. The
  // groups[3] rows are added to those of the pass.
  const HeadLayout* h = current_layout(e);
  *rows = static_cast<uint16_t>(pass_rows(*h) + h->groups[3]);
}

int weave_print_pass(WeaveEngine* e, PassRecord* p) {
  PassPosition& s = e->pos;
  if (!s.page_started) {
    const uint16_t variant = static_cast<uint16_t>(e->dev.page_start_variant);
    // The cast turns a negative variant into a large number, so this one test refuses it too;
    // variant 0 sends no page start command.
    if (variant > 2) return 0;
    if (variant == 1 && !weave_cmd_page_start1(e)) return 0;
    if (variant == 2 && !weave_cmd_page_start2(e)) return 0;
    if (e->dev.dot_size_at_start && !weave_cmd_dot_size(e, 0)) return 0;
    if (e->dev.raster_header_form && !weave_cmd_resolution(e)) return 0;
    // Set only after the whole start sequence has succeeded, so a failure part way leaves the page
    // marked as not started.
    s.page_started = 1;
  }
  // Asked once per cycle of pitch passes, the span that mono_flag examines; a mono_command of -1
  // turns the command off.
  if (e->sw.mono_command != -1 && e->par.channel_count > 1 &&
      floor_mod(s.pass_index, e->par.pitch) == 0) {
    int flag = 1;
    if (!mono_flag(e, p, &flag)) return 0;
    if (!weave_cmd_mono(e, flag, e->sw.mono_command & 0xFF)) return 0;
  }
  const int32_t top = e->par.first_pass_top > 0 ? e->par.first_pass_top : e->par.top_offset1;
  const int32_t delta = top + p->start_line - s.head_position;
  if (delta < 0) return 0;
  if (delta > 0) {
    if (!weave_cmd_feed(e, delta)) return 0;
  } else if (e->dev.esc06_timing == 2 && s.data_sent) {
    if (!weave_cmd_esc06(e)) return 0;
    s.data_sent = 0;
  }
  if (!weave_cmd_direction(e, s.pass_number % 2 == 0)) return 0;
  if (!emit_channels(e, p)) return 0;
  if (e->dev.esc06_timing == 1 && !weave_cmd_esc06(e)) return 0;
  return 1;
}

void weave_mark_printed(WeaveEngine* e, PassRecord* p) {
  const WeaveParams& par = e->par;
  for (int32_t n = 0; n < p->nozzle_count; ++n) {
    NozzleEntry& entry = p->entries[n];
    LineSlot* slot = slot_lookup(e, entry.line);
    // The phases must be added before slot_complete runs below, since it requires all 16 mask
    // bits.
    if (slot && !(entry.flags & kNozzleInactive)) slot->printed_mask |= entry.mask;
    if (entry.flags & kNozzleCompletes) {
      for (int32_t ch = 0; ch < par.channel_count; ++ch) {
        LineSlot* other = slot_lookup(e, entry.line + par.vertical_offsets[ch]);
        if (other) other->done[ch] = 1;
      }
      if (slot) {
        if (slot_complete(e, slot))
          slot->flags |= kSlotFree;
        else
          slot->flags &= static_cast<uint8_t>(~kSlotFree);
      }
      entry.slot = nullptr;
      if (e->sw.blank_skip && e->spill) e->pos.next_data_line = entry.line + par.pitch;
    }
  }
  if (!(e->sw.blank_skip && e->spill && e->blank_skip_zones != 0)) return;
  const int32_t top = par.top_line - par.vertical_offsets[par.channel_order[0]];
  const int32_t end = pass_end(e);
  // Frees blank lines of this ring ahead of printing until one has data, is not stored or lies
  // outside the page. The guard bounds the walk by the number of slots.
  for (int32_t guard = 0; guard < e->slot_count; ++guard) {
    const int32_t line = e->pos.next_data_line;
    if (line < top || line >= end) break;
    LineSlot* slot = slot_lookup(e, line);
    if (!slot) break;
    bool any = false;
    for (int32_t ch = 0; ch < par.channel_count; ++ch)
      if (!slot->empty[ch]) any = true;
    if (any) break;
    slot->flags |= kSlotFree;
    e->pos.next_data_line += par.pitch;
  }
}

int weave_spill_needed(WeaveEngine* e, int32_t line, int* needed) {
  int32_t m = 0;
  if (!zone_feed(e, e->pos.pass_index + 1, e->pos.zone, &m)) {
    e->pos.error = kWeaveAssignment;
    return 0;
  }
  // The coming feed may be the next one of this zone or the first of the following zone; the
  // larger is taken, so the reach below covers either.
  if (e->pos.zone != e->sw.last_zone && e->pos.zone + 1 < kWeaveZoneCount) {
    int32_t next = 0;
    if (!zone_feed(e, 0, e->pos.zone + 1, &next)) {
      e->pos.error = kWeaveAssignment;
      return 0;
    }
    if (next > m) m = next;
  }
  const int32_t rows = pass_rows(*current_layout(e));
  const int32_t last_row = rows > 0 && rows <= e->pass->nozzle_count ? rows - 1 : 0;
  // Taken from the first channel in print order, so the reach covers all channels only if none has
  // a greater offset.
  int32_t largest = e->par.vertical_offsets[e->par.channel_order[0]];
  *needed =
      (m + e->pass->entries[last_row].line + largest < line || line >= e->par.printable_length) ? 1
                                                                                                : 0;
  return 1;
}
