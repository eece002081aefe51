// Per-pass helpers: nozzle rows and their sources, trimming the blank margins
// of a channel over a pass, and the compressed-size estimate.
#include "weave/weave_engine.h"

namespace {

// Conversions between bytes and x units count at most 720 dpi, so a 1440 dpi job is scaled here as
// if it were 720.
int32_t xcap(const WeaveEngine* e) { return e->par.x_dpi > 720 ? 720 : e->par.x_dpi; }

// Answers false for a null slot, so callers can pass the result of a lookup without testing it
// first.
bool row_has_data(const LineSlot* s, int32_t ch) { return s && !s->empty[ch] && !s->done[ch]; }

int32_t layout_sum5(const HeadLayout* h) {
  return h->groups[0] + h->groups[1] + h->groups[2] + h->groups[3] + h->groups[4];
}

}  // namespace

const HeadLayout* current_layout(const WeaveEngine* e) {
  // A zone number outside the table falls back to the body layout, so the index stays in range and
  // the result is never null.
  const int32_t z = e->pos.zone;
  return &e->layouts[z >= 0 && z < kWeaveZoneCount ? z : kZoneBody];
}

// On false, *entry and *slot keep their old values. On true, the slot must still pass row_has_data
// before its fields are read.
bool nozzle_access(const WeaveEngine* e, const PassRecord* p, int32_t n, int32_t ch,
                   const NozzleEntry** entry, LineSlot** slot) {
  if (n < 0 || n >= p->nozzle_count) return false;
  *entry = &p->entries[n];
  *slot = slot_lookup(e, p->entries[n].line + e->par.vertical_offsets[ch]);
  return true;
}

// Channel lines lie back to back in a slot: with 100-byte lines, channel 2 and a left trim of 8,
// the row starts at byte 208. The trim in p must already be set.
const uint8_t* row_address(const WeaveEngine* e, const LineSlot* s, int32_t ch,
                           const PassRecord* p) {
  return s->data + static_cast<size_t>(ch) * e->par.bytes_per_line + p->left_trim;
}

const uint8_t* row_source(const WeaveEngine* e, const PassRecord* p, int32_t n, int32_t ch) {
  const NozzleEntry* entry = nullptr;
  LineSlot* slot = nullptr;
  const bool exists = nozzle_access(e, p, n, ch, &entry, &slot);
  return row_source_found(e, p, n, ch, exists, entry, slot);
}

// Rows that have nothing to print share the engine's blank buffer, so a caller can read the row
// without a special case.
const uint8_t* row_source_found(const WeaveEngine* e, const PassRecord* p, int32_t n, int32_t ch,
                                bool exists, const NozzleEntry* entry, const LineSlot* slot) {
  if (!exists) return e->blank_buffer;
  if ((entry->flags & kNozzleInactive) || !row_has_data(slot, ch)) return e->blank_buffer;
  if (!(slot->flags & kSlotInMemory)) {
    if (!e->spill) return e->blank_buffer;
    // Spilled rows are found by nozzle index n, not by slot, so the spill buffer has to hold the
    // rows in the nozzle order of this pass.
    return e->spill + static_cast<size_t>(n) * e->slot_bytes +
           static_cast<size_t>(ch) * e->par.bytes_per_line + p->left_trim;
  }
  if (e->split_slots) {
    // plain_row is a single buffer that the next split row overwrites, so a returned row must be
    // used before another one is requested.
    phase_split_join(slot_split_line(e, slot, ch), static_cast<uint32_t>(p->left_trim),
                     static_cast<uint32_t>(p->width), e->plain_row);
    return e->plain_row;
  }
  return row_address(e, slot, ch, p);
}

// Without x_unit the dot count is rescaled by the whole-number ratio of the two resolutions. At 1
// bit per dot and 720 x 360 dpi, 10 bytes are 80 dots and give 40 units.
int32_t bytes_to_units(const WeaveEngine* e, int32_t bytes) {
  const int32_t dots = bytes * 8 / e->par.bits_per_dot;
  if (e->dev.x_unit) return dots;
  const int32_t x = xcap(e);
  const int32_t y = e->par.y_dpi;
  return y < x ? dots / (x / y) : dots * (y / x);
}

// Reverses bytes_to_units but rounds down: at 720 x 360 dpi and 1 bit, 40 units give 10 bytes,
// while 4 units give 0.
int32_t units_to_bytes(const WeaveEngine* e, int32_t units) {
  const int32_t bytes = units * e->par.bits_per_dot / 8;
  if (e->dev.x_unit) return bytes;
  const int32_t x = xcap(e);
  const int32_t y = e->par.y_dpi;
  return y < x ? bytes * (x / y) : bytes / (y / x);
}

// The x distance covered by one byte for each column of the zone's divisor. Divisor 4 at 1 bit and
// 720 x 360 dpi gives 32 * 2 = 64.
int32_t zone_unit_step(const WeaveEngine* e) {
  const int32_t step = 8 * e->par.bits_per_dot * current_layout(e)->divisor;
  if (e->dev.x_unit) return step;
  const int32_t x = xcap(e);
  const int32_t y = e->par.y_dpi;
  return x >= y ? step * (x / y) : step / (y / x);
}

// Trims channel ch over the pass to the common blank margins of its rows,
// rounded to the trim granularity, with the left edge on a whole x unit step.
int pass_trim(WeaveEngine* e, PassRecord* p, int32_t ch, int32_t* raw, int32_t* x_offset) {
  const int32_t l = e->par.bytes_per_line;
  const HeadLayout* h = current_layout(e);
  const int32_t rows = pass_rows(*h);
  int32_t left = l;
  int32_t right = l;
  bool have = false;
  for (int32_t n = 0; n < rows; ++n) {
    const NozzleEntry* entry = nullptr;
    LineSlot* slot = nullptr;
    if (!nozzle_access(e, p, n, ch, &entry, &slot) || !row_has_data(slot, ch)) continue;
    if (slot->leading[ch] < left) left = slot->leading[ch];
    if (left < l) have = true;
    if (slot->trailing[ch] < right) right = slot->trailing[ch];
  }
  if (e->pos.pass_number == 0 && e->dev.first_pass_width != 0 && ch == 0) {
    have = true;
    left = 0;
    right = l - e->dev.first_pass_width;
  }
  *raw = 0;
  *x_offset = 0;
  if (!have || left >= l) {
    p->left_trim = l;
    p->right_trim = 0;
    p->width = 0;
    return 1;
  }
  const int32_t g = e->par.trim_granularity;
  const int32_t step = zone_unit_step(e);
  if (g <= 0 || step <= 0) return 0;
  right = g * (right / g);
  left = g * (left / g);
  int32_t units = bytes_to_units(e, left);
  while (units % step != 0) {
    // Lower the left edge by at least one granule each time, down to 0.
    int32_t lower = g * (units_to_bytes(e, units % step) / g);
    if (lower < g) lower = g;
    left = left > lower ? left - lower : 0;
    units = bytes_to_units(e, left);
  }
  p->left_trim = left;
  p->right_trim = right;
  p->width = l - left - right;
  if (p->width < 0) p->width = 0;
  *x_offset = units;
  *raw = p->width * layout_sum5(h);
  return 1;
}

// Sum of the PackBits sizes of the rows of channel ch. The rows with data are
// packed into the engine's packed rows on the way, for the emission to send.
uint32_t pass_estimate(WeaveEngine* e, PassRecord* p, int32_t ch) {
  const int32_t rows = layout_sum5(current_layout(e));
  const uint32_t width = static_cast<uint32_t>(p->width);
  // Rows are kept only if a packed row has room for the width plus an eighth plus 64 bytes: a
  // width of 800 needs 964.
  const bool keep = rows <= e->packed_row_count &&
                    static_cast<int64_t>(width) + width / 8 + 64 <= e->packed_row_bytes;
  uint32_t total = 0;
  for (int32_t n = 0; n < rows; ++n) {
    const NozzleEntry* entry = nullptr;
    LineSlot* slot = nullptr;
    const bool exists = nozzle_access(e, p, n, ch, &entry, &slot);
    // One spilled row settles the matter: the pass is marked for compression and no estimate is
    // made. The caller must therefore look at compress before it uses the returned 0.
    if (exists && row_has_data(slot, ch) && !(slot->flags & kSlotInMemory)) {
      p->compress = 1;
      e->packed_channel = -1;
      return 0;
    }
    // A length of -1 marks a row with no packed bytes; it stays for blank, inactive and missing
    // rows.
    if (keep) e->packed_lengths[n] = -1;
    if (exists && !(entry->flags & kNozzleInactive) && row_has_data(slot, ch)) {
      const uint8_t* src = row_source_found(e, p, n, ch, exists, entry, slot);
      uint32_t size = 0;
      if (keep) {
        size = packbits_encode(src, e->packed_rows + static_cast<size_t>(n) * e->packed_row_bytes,
                               width, 1, e->sw.min_run);
        e->packed_lengths[n] = static_cast<int32_t>(size);
      } else {
        size = packbits_encode(src, nullptr, width, 0, e->sw.min_run);
      }
      total += static_cast<uint16_t>(size);
    } else {
      // A blank row costs two bytes for each run of up to 128 bytes: a width of 300 takes 3 runs,
      // so 6 bytes.
      total += 2 * ((width + 127) / 128);
    }
  }
  e->packed_channel = keep ? ch : -1;
  return total;
}

// Trim, then the compression decision: zones whose rows serve several columns
// always compress; others when PackBits would make the pass smaller.
int pass_trim_and_decide(WeaveEngine* e, PassRecord* p, int32_t ch, int32_t* x_offset) {
  int32_t raw = 0;
  // Drops the packed rows of an earlier channel first, so that no early return leaves them marked
  // as valid.
  e->packed_channel = -1;
  if (!pass_trim(e, p, ch, &raw, x_offset)) return 0;
  if (p->width == 0) return 1;
  // Must be cleared before the estimate, because pass_estimate reports spilled rows by setting it.
  p->compress = 0;
  if (current_layout(e)->divisor > 1) {
    p->compress = 1;
    return 1;
  }
  const uint32_t estimate = pass_estimate(e, p, ch);
  if (p->compress) return 1;
  p->compress = static_cast<uint32_t>(raw) > estimate ? 1 : 0;
  return 1;
}
