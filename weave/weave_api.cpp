// The weave engine's exported interface: open, band intake, options, values,
// memory estimate and close.
#include <cstring>
#include <new>

#include "platform/platform.h"
#include "weave/weave_engine.h"

namespace {

// Only entry 0 of each pointer array is freed, so entry 0 must hold the start of the allocated
// block. A layout that built no tables has null there, which engine_free ignores.
void free_tables(HeadLayout* h) {
  engine_free(h->phase_tables[0]);
  engine_free(h->even_tables[0]);
  engine_free(h->odd_tables[0]);
}

// Clears both pointers after the release, so a second call on the same zone frees nothing.
void free_zone_tables(PageZone* z) {
  engine_free(z->feed_table.data);
  engine_free(z->mask_table.data);
  z->feed_table.data = z->mask_table.data = nullptr;
}

// *handle stays null until every step has succeeded, so a caller can't see a half-built engine.
// The work runs in two stages: weave_create settles the configuration, then the allocations and
// tables sized from it follow.
int open_engine(void** handle, ChannelLayout layout, uint16_t x_dpi, uint16_t y_dpi,
                ModeClass mode_class, uint32_t option_flags, uint32_t start_column,
                uint32_t bytes_per_line, int32_t page_length, EngineSink* sink,
                HeadOffsetOption* option) {
  if (!handle) return 0;
  *handle = nullptr;
  // A page must have a length: the extension step is the printable length.
  if (page_length <= 0) return 0;
  WeaveEngine* e = nullptr;
  // A failed weave_create has already released its own engine, so nothing is left to destroy here.
  if (!weave_create(&e, layout, x_dpi, y_dpi, mode_class, option_flags, start_column,
                    bytes_per_line, page_length, sink, option))
    return 0;
  // The chain stops at the first step that fails. Pitch, bits per dot and bytes per line are final
  // by now, since weave_create has checked and rounded them.
  const bool ok = alloc_pass_record(e) && weave_setup_zones(e) &&
                  zone_set_bounds(e, e->par.pitch) &&
                  build_all_phase_tables(e, e->par.bits_per_dot) &&
                  weave_alloc_line_buffers(e, e->par.bytes_per_line);
  if (!ok) {
    weave_destroy(e);
    return 0;
  }
  blank_skip_setup(e);
  weave_save_zones(e, 1);
  // The first pass of the page is planned here; a plan that fails now would
  // fail on every page.
  if (!weave_reset_page(e)) {
    weave_destroy(e);
    return 0;
  }
  *handle = e;
  return 1;
}

// Brings both band forms to one BandDescriptor and hands it on. When end is set the input is not
// read at all, so a band passed together with end is not taken in.
int put_band(void* handle, const BandInput* input, int end, int flush, int blank) {
  auto* e = static_cast<WeaveEngine*>(handle);
  if (!e || (!end && !input) || e->sw.refuse_input) return 0;
  if (end) return weave_end_page(e, flush);
  // A band after an ended page that was not reset would be taken into a page
  // whose passes have run out.
  if (e->page_ended) {
    // This refusal records a reason in the engine; the other refusals in this function just return
    // 0.
    e->pos.error = kWeavePageComplete;
    return 0;
  }
  if (!input->band) return 0;
  // Zeroing the descriptor leaves planes 6 to 11 null for the short form, which fills only the
  // first six. Null marks a blank plane.
  BandDescriptor band{};
  if (input->kind == 0) {
    // The short form stores its planes ahead of the counts, so the fields are copied one by one
    // instead of as a block.
    const auto* s = static_cast<const ShortBandDescriptor*>(input->band);
    for (int i = 0; i < 6; ++i) band.planes[i] = s->planes[i];
    band.left_pad = s->left_pad;
    band.bytes_per_line = s->bytes_per_line;
    band.first_line = s->first_line;
    band.line_count = s->line_count;
  } else if (input->kind == 1) {
    std::memcpy(&band, input->band, sizeof(band));
  } else {
    return 0;
  }
  return weave_put_band_internal(e, &band, flush, blank);
}

}  // namespace

// Also serves engines whose setup stopped halfway: weave_create allocates the engine zeroed, so
// whatever was not built yet is null or zero here.
void weave_destroy(WeaveEngine* e) {
  if (!e) return;
  for (int32_t i = 0; e->slots && i < e->slot_count; ++i) {
    LineSlot& s = e->slots[i];
    // The slot flags decide what is freed, so this loop must run before the slot array goes. A
    // slot that is in memory but doesn't own its block is left alone.
    if ((s.flags & kSlotInMemory) && (s.flags & kSlotOwnsBlock)) engine_free(s.data);
  }
  engine_free(e->slots);
  if (e->swap) swap_close(e->swap);
  engine_free(e->line_buffer);
  engine_free(e->row_buffer);
  engine_free(e->packed_rows);
  engine_free(e->packed_lengths);
  engine_free(e->blank_buffer);
  // Layouts 1 and 3 may be copies of layout 2 made before any table existed;
  // each layout owns the tables it built.
  for (HeadLayout& h : e->layouts) free_tables(&h);
  for (PageZone& z : e->zones) free_zone_tables(&z);
  engine_free(e->spill);
  pass_record_free(e, e->pass);
  e->pass = nullptr;
  rsc_context_close(e->context);
  engine_free(e);
}

// The catch keeps C++ exceptions from crossing the exported C interface; callers see them as an
// ordinary 0.
KV_EXPORT int weave_open(void** handle, ChannelLayout layout, uint16_t x_dpi, uint16_t y_dpi,
                         ModeClass mode_class, uint32_t option_flags, uint32_t start_column,
                         uint32_t bytes_per_line, int32_t page_length, EngineSink* sink,
                         HeadOffsetOption* option) {
  try {
    return open_engine(handle, layout, x_dpi, y_dpi, mode_class, option_flags, start_column,
                       bytes_per_line, page_length, sink, option);
  } catch (...) {
    return 0;
  }
}

// The highest option flag read is 0x1000, so all of them fit in 16 bits. With no head-offset
// option the printable length equals the page length and the mode variant takes its default.
KV_EXPORT int weave_open16(void** handle, ChannelLayout layout, uint16_t x_dpi, uint16_t y_dpi,
                           ModeClass mode_class, uint16_t option_flags, uint16_t start_column,
                           uint16_t bytes_per_line, int32_t page_length, EngineSink* sink) {
  return weave_open(handle, layout, x_dpi, y_dpi, mode_class, option_flags, start_column,
                    bytes_per_line, page_length, sink, nullptr);
}

// Returns 1 for a null handle too, since weave_destroy ignores it.
KV_EXPORT int weave_close(void* handle) {
  weave_destroy(static_cast<WeaveEngine*>(handle));
  return 1;
}

KV_EXPORT int weave_put_band(void* handle, const BandInput* input, int end, int flush, int blank) {
  try {
    return put_band(handle, input, end, flush, blank);
  } catch (...) {
    return 0;
  }
}

KV_EXPORT int weave_put_lines(void* handle, const ShortBandDescriptor* band, int end, int flush,
                              int blank) {
  // BandInput holds a non-const pointer, hence the cast; put_band only reads through it.
  const BandInput input = {0, const_cast<ShortBandDescriptor*>(band)};
  // A null band without end is passed on as a null input, which put_band refuses. With end set the
  // band may be null.
  return weave_put_band(handle, band || end ? &input : nullptr, end, flush, blank);
}

// A refused value returns 0 and leaves the engine's settings as they were, because each case
// checks before it stores.
KV_EXPORT int weave_set_option(void* handle, TAG_OPTION selector, long value) {
  auto* e = static_cast<WeaveEngine*>(handle);
  if (!e) return 0;
  // long has 32 or 64 bits depending on the platform; a 64-bit copy makes the range checks below
  // work for both.
  const int64_t v = value;
  switch (selector) {
    case TAG_OPTION_COMPRESSION:
      e->sw.compression = value != 0 ? 1 : 0;
      return 1;
    case TAG_OPTION_LEFT_POSITION: {
      if (!e->sw.left_trim_allowed || e->sw.mirror) return 0;
      if (v < 0 || v > INT32_MAX) return 0;
      int32_t column = 0;
      int32_t residual = 0;
      // The split goes into locals first, so a position refused by the room check below changes
      // nothing.
      if (!weave_split_left(e, static_cast<int32_t>(v), e->layouts[kZoneBody].divisor, &column,
                            &residual))
        return 0;
      // The residual must fit the room the line layout keeps for it.
      const int32_t room = e->par.added_bytes;
      // Bits are rounded up to whole bytes: a residual of 9 bits needs 2 bytes of the space
      // weave_finish_layout added to the line.
      if ((residual + 7) / 8 > room) return 0;
      e->par.start_column = column;
      e->par.residual_bits = residual;
      return 1;
    }
    case TAG_OPTION_FIRST_PRINTABLE:
      if (v < INT32_MIN || v > INT32_MAX) return 0;
      e->par.first_printable_line = static_cast<int32_t>(v);
      return 1;
    case TAG_OPTION_FIRST_PASS_WIDTH: {
      // Widths the rows cannot hold are refused and leave the width unchanged.
      if (v < 0 || v > INT32_MAX - 8) return 0;
      // Dots are rounded up to a multiple of 8 and stored as bytes. 100 dots become 104, which is
      // 13 bytes at one bit per dot and 26 at two.
      const int64_t bytes = (v + 7) / 8 * 8 / (8 / e->par.bits_per_dot);
      if (bytes > e->par.bytes_per_line) return 0;
      e->dev.first_pass_width = static_cast<int32_t>(bytes);
      return 1;
    }
    default:
      return 0;
  }
}

// The value is built in a local array and copied bytewise, so out needs no alignment. A buffer
// shorter than the value receives just its first bytes.
KV_EXPORT int weave_get_value(void* handle, TAG_VALUE selector, void* out, long size) {
  const auto* e = static_cast<const WeaveEngine*>(handle);
  // As an unsigned number a negative selector becomes large and fails the check against 4.
  const uint32_t which = static_cast<uint32_t>(selector);
  if (!e || !out || size <= 0 || which > 4) return 0;
  uint8_t bytes[4] = {0, 0, 0, 0};
  size_t n = 2;
  uint32_t v = 0;
  switch (which) {
    case 0:
      v = static_cast<uint16_t>(e->par.top_offset1);
      break;
    case 1:
      v = static_cast<uint16_t>(e->par.top_offset2);
      break;
    case 2:
      // The length as opened is reported because read_weave_mode may raise par.page_length to the
      // printable length.
      v = static_cast<uint32_t>(e->opened_page_length);
      n = 4;
      break;
    case 3:
      v = e->par.page_start_bytes[0];
      break;
    default:
      v = e->par.dot_size_code;
      break;
  }
  if (n == 2) {
    // Narrowing first makes the two copied bytes the low half of the value in either byte order.
    const uint16_t v16 = static_cast<uint16_t>(v);
    std::memcpy(bytes, &v16, 2);
  } else {
    std::memcpy(bytes, &v, 4);
  }
  // Never more bytes than the caller's buffer holds.
  std::memcpy(out, bytes, static_cast<size_t>(size) < n ? static_cast<size_t>(size) : n);
  return 1;
}

// Builds a temporary engine for its configuration alone and computes sizes from it; no line
// buffers or tables are allocated. Page length and start column are passed as 0, which
// weave_create accepts.
KV_EXPORT int weave_query_memory(ChannelLayout layout, uint16_t x_dpi, uint16_t y_dpi,
                                 ModeClass mode_class, uint32_t option_flags,
                                 uint32_t bytes_per_line, EngineSink* sink,
                                 HeadOffsetOption* option, uint32_t sizes[4]) {
  if (!sizes) return 0;
  WeaveEngine* e = nullptr;
  if (!weave_create(&e, layout, x_dpi, y_dpi, mode_class, option_flags, 0, bytes_per_line, 0, sink,
                    option))
    return 0;
  const uint64_t n = static_cast<uint64_t>(weave_slot_count(e));
  const uint64_t a = n / static_cast<uint64_t>(e->par.pitch);
  const uint64_t k = static_cast<uint64_t>(e->par.channel_count);
  const uint64_t l = static_cast<uint64_t>(e->par.bytes_per_line);
  // Bytes of one slot: one line per channel plus the padding that brings it to a multiple of 256.
  const uint64_t s = k * l + static_cast<uint64_t>(e->par.slot_padding);
  // Each buffer is counted with an eighth on top. With s = 1024 and k = 4, the first four terms
  // give 1024 + 128 + 512 + 64 = 1728 bytes.
  const uint64_t base = s + s / 8 + 2 * (s / k) + 2 * (s / k) / 8 + n * sizeof(LineSlot) +
                        a * sizeof(NozzleEntry) + sizeof(WeaveEngine) + sizeof(PassRecord);
  // Must be read before weave_destroy, as it depends on the engine's zones.
  const uint64_t m = static_cast<uint64_t>(max_zone_row_bytes(e));
  weave_destroy(e);
  // The first figure counts all n slots in memory, the second a slots plus another set of slot
  // records, and the third no slot data.
  sizes[0] = static_cast<uint32_t>(base + n * s);
  sizes[1] = static_cast<uint32_t>(base + a * s + n * sizeof(LineSlot));
  sizes[2] = static_cast<uint32_t>(base);
  sizes[3] = static_cast<uint32_t>((m * k + 65735) & ~static_cast<uint64_t>(0xFFFF));
  return 1;
}
