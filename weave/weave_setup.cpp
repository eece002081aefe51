// Weave set-up after the configuration: pass record, page zones, column-phase
// tables, line buffers, and the saving and resetting of the page state.
#include <cstring>

#include "platform/platform.h"
#include "weave/weave_engine.h"

namespace {

constexpr int kMaxTableEntries = 1024;
constexpr int kMaxTableValues = 4096;

// First value index of each block of resources 103 and 104.
constexpr int kBlock1 = 1;     // 2 phases x 2 slots x 256
constexpr int kBlock2 = 1025;  // 4 phases x 4 slots x 256
constexpr int kBlock3 = 5121;  // 2 phases x 256
constexpr int kBlock4 = 5633;  // 4 phases x 256

// Forgets a layout's phase tables without freeing them.
void clear_tables(HeadLayout* h) {
  for (int i = 0; i < 16; ++i) h->phase_tables[i] = h->even_tables[i] = h->odd_tables[i] = nullptr;
  for (int8_t& g : h->gather) g = 0;
  h->even_bits = 0;
}

void free_tables(HeadLayout* h) {
  engine_free(h->phase_tables[0]);
  engine_free(h->even_tables[0]);
  engine_free(h->odd_tables[0]);
  clear_tables(h);
}

// One block of N x Q x 256 bytes arranged as [phase j][slot k].
uint8_t* table_block(uint8_t** pointers, int32_t n, int32_t q) {
  auto* block = static_cast<uint8_t*>(engine_alloc(n * q * 256, 3));
  if (!block) return nullptr;
  for (int32_t j = 0; j < n; ++j)
    for (int32_t k = 0; k < q; ++k) pointers[j * 4 + k] = block + (j * q + k) * 256;
  return block;
}

// The bits of v that slot tables of shape s keep, compacted in order: two
// bits (s, s + 4) for four slots, four bits (s, s + 1, s + 4, s + 5) for two.
uint8_t gathered_bits(uint32_t v, int32_t slots, int32_t s) {
  if (slots == 4) return static_cast<uint8_t>((((v >> (s + 4)) & 1) << 1) | ((v >> s) & 1));
  return static_cast<uint8_t>((((v >> (s + 4)) & 3) << 2) | ((v >> s) & 3));
}

// 1 + s when the q slot tables of phase j have shape s, else 0.
int8_t gather_shape(const HeadLayout* h, int32_t j, int32_t q) {
  if (q != 2 && q != 4) return 0;
  const int32_t width = 8 / q;  // output bits per slot
  for (int32_t s = 0; s + 4 + width / 2 <= 8; s += width / 2) {
    bool same = true;
    for (int32_t k = 0; k < q && same; ++k) {
      const uint8_t* t = h->phase_tables[j * 4 + k];
      const int32_t place = 8 - width * (k + 1);
      for (uint32_t v = 0; v < 256 && same; ++v)
        same = t[v] == static_cast<uint8_t>(gathered_bits(v, q, s) << place);
    }
    if (same) return static_cast<int8_t>(1 + s);
  }
  return 0;
}

}  // namespace

int32_t max_nozzle_rows(const WeaveEngine* e) {
  int32_t r = 0;
  for (const HeadLayout& h : e->layouts) r = pass_rows(h) > r ? pass_rows(h) : r;
  return r;
}

int32_t max_zone_row_bytes(const WeaveEngine* e) {
  int32_t m = 0;
  const int32_t l = e->par.bytes_per_line;
  for (int z = 0; z < kWeaveZoneCount; ++z) {
    if (e->zones[z].pass_count == 0) continue;
    const HeadLayout& h = e->layouts[z];
    if (h.divisor <= 0) continue;
    const int32_t rows = pass_rows(h) + h.groups[3];
    const int32_t bytes = (l + h.divisor - 1) / h.divisor * rows;
    if (bytes > m) m = bytes;
  }
  return m;
}

// A pass needs the lines under its rows in every channel, so each ring also
// holds the lines that the channels' vertical offsets add.
int32_t weave_slot_count(const WeaveEngine* e) {
  int32_t low = 0, high = 0;
  for (int32_t ch = 0; ch < e->par.channel_count; ++ch) {
    low = e->par.vertical_offsets[ch] < low ? e->par.vertical_offsets[ch] : low;
    high = e->par.vertical_offsets[ch] > high ? e->par.vertical_offsets[ch] : high;
  }
  const int32_t p = e->par.pitch;
  return (max_nozzle_rows(e) + (high - low + p - 1) / p) * p;
}

int alloc_pass_record(WeaveEngine* e) {
  PassRecord* p = pass_record_new(e, max_nozzle_rows(e));
  if (!p) return 0;
  e->pass = p;
  return 1;
}

// Entries {id; n; values[n]} after an entry count.
int resource_table_load(int32_t id, const int16_t* resource, ResourceTable* out) {
  *out = {id, 0, nullptr};
  if (id == -1) return 1;
  const int entries = resource[0];
  if (entries < 0 || entries > kMaxTableEntries) return 0;
  const int16_t* at = resource + 1;
  for (int i = 0; i < entries; ++i) {
    const int n = at[1];
    if (n < 0 || n > kMaxTableValues) return 0;
    if (at[0] == id) {
      out->count = n;
      if (n == 0) return 0;
      out->data = static_cast<int16_t*>(engine_alloc(n * 2, 3));
      if (!out->data) {
        out->count = 0;
        return 0;
      }
      std::memcpy(out->data, at + 2, static_cast<size_t>(n) * 2);
      return 1;
    }
    at += 2 + n;
  }
  return 0;
}

int zone_table_load(WeaveEngine* e, int kind, PageZone* zone) {
  ResourceTable* table = kind == 1 ? &zone->feed_table : &zone->mask_table;
  if (table->id == -1) {
    *table = {-1, 0, nullptr};
    return 1;
  }
  const int32_t id = table->id;
  const auto* r = static_cast<const int16_t*>(rsc_get2(kind == 1 ? 101 : 102, e->context));
  if (!r) return 0;
  const int ok = resource_table_load(id, r, table);
  rsc_release2(r, e->context);
  return ok;
}

void zone_widen_masks(WeaveEngine* e, int zone) {
  if (e->layouts[zone].phase_count > 4) return;
  ResourceTable& t = e->zones[zone].mask_table;
  for (int32_t i = 0; i < t.count; ++i) {
    const uint16_t v = static_cast<uint16_t>(t.data[i]);
    t.data[i] = static_cast<int16_t>(static_cast<uint16_t>(v | (v << 8)));
  }
}

int zone_setup_body(WeaveEngine* e, int zone, int layout_zone) {
  PageZone& z = e->zones[zone];
  z.zone_index = zone;
  z.start_line = 0;
  z.pass_count = kPassCountUnlimited;
  if (!zone_table_load(e, 2, &z)) return 0;
  zone_widen_masks(e, zone);
  z.layout_zone = layout_zone;
  return 1;
}

int weave_setup_zones(WeaveEngine* e) {
  if (e->par.zone_mode != 1) return zone_setup_body(e, kZoneBody, kZoneBody);
  if (e->par.edge_zones) {
    return zone_setup_top(e, 0, 0, 0) && zone_setup_top(e, 1, 2, 0) && zone_setup_plain(e, 2, 2) &&
           zone_setup_bottom_transition(e, 3, 3) && zone_setup_bottom(e, 4, 4) &&
           zone_setup_plain(e, 5, 5) && zone_setup_transition(e, e->par.zone_mode);
  }
  return zone_setup_plain(e, 2, 2) && zone_setup_top(e, 1, 2, 1) &&
         zone_setup_bottom_transition(e, 3, 3) && zone_setup_transition(e, e->par.zone_mode) &&
         zone_setup_bottom(e, 4, 4);
}

int build_phase_tables(const int16_t* resource, HeadLayout* h, int bits_per_dot) {
  int32_t n = h->phase_count;
  int32_t q = h->divisor;
  if (n <= 0 || q <= 0 || n < q) return 0;
  if (n == 8) n = 4;
  if (q == 8) q = 4;
  if (n == 1 && q == 1) n = 2;
  int source = 0;
  if (q == 1) {
    if (n == 2)
      source = kBlock3;
    else if (n == 4)
      source = kBlock4;
    else
      return 0;
  } else if (q == 2) {
    source = kBlock1;
  } else if (q == 4) {
    source = kBlock2;
  } else {
    return 0;
  }
  if (q != n && n != 2 && n != 4) return 0;
  free_tables(h);
  uint8_t* block = table_block(h->phase_tables, n, q);
  if (!block) return 0;
  const int16_t* src = resource + source;
  if (q == n) {
    for (int32_t i = 0; i < n * n * 256; ++i) block[i] = static_cast<uint8_t>(src[i] & 0xFF);
  } else {
    const int32_t t_size = q == 1 ? n * 256 : q * q * 256;
    const int16_t* x = resource + (n == 2 ? kBlock3 : kBlock4);
    for (int32_t j = 0; j < n; ++j) {
      for (int32_t k = 0; k < q; ++k) {
        uint8_t* out = block + (j * q + k) * 256;
        const int32_t base = (j * q * 256) % t_size + k * 256;
        for (int i = 0; i < 256; ++i) {
          const int32_t at = (x[j * 256 + i] & 0xFF) + base;
          out[i] = static_cast<uint8_t>(src[at % t_size] & 0xFF);
        }
      }
    }
  }
  for (int32_t j = 0; j < 4; ++j) h->gather[j] = j < n ? gather_shape(h, j, q) : 0;
  h->gather_slots = static_cast<int8_t>(q);
  if (h->groups[4] <= 0) return 1;
  uint8_t* even = table_block(h->even_tables, n, q);
  uint8_t* odd = even ? table_block(h->odd_tables, n, q) : nullptr;
  if (!even || !odd) return 0;
  const uint8_t even_bits = bits_per_dot == 1 ? 0xAA : 0xCC;
  for (int32_t i = 0; i < n * q * 256; ++i) {
    even[i] = block[i] & even_bits;
    odd[i] = block[i] & static_cast<uint8_t>(~even_bits);
  }
  h->even_bits = even_bits;
  return 1;
}

int build_all_phase_tables(WeaveEngine* e, int bits_per_dot) {
  const auto* r = static_cast<const int16_t*>(rsc_get2(bits_per_dot == 1 ? 103 : 104, e->context));
  if (!r) return 0;
  int ok = 1;
  for (HeadLayout& h : e->layouts) {
    // Copied layouts share no tables: each builds its own.
    clear_tables(&h);
    if (h.groups[1] <= 0 && h.groups[4] <= 0) continue;
    if (!build_phase_tables(r, &h, bits_per_dot)) {
      ok = 0;
      break;
    }
  }
  rsc_release2(r, e->context);
  return ok;
}

int weave_alloc_line_buffers(WeaveEngine* e, int32_t bytes_per_line) {
  if (e->sw.refuse_input) {
    // No slot table is made, so no slot may be counted either.
    e->slot_count = 0;
    return 1;
  }
  const int32_t count = weave_slot_count(e);
  const int32_t s = bytes_per_line * e->par.channel_count + e->par.slot_padding;
  e->slot_bytes = s;
  // The line buffer ends with the plain-row buffer of split storage.
  const int32_t line_bytes = s + s / 8 + 64;
  e->line_buffer = static_cast<uint8_t*>(engine_alloc(line_bytes + bytes_per_line + 64, 3));
  e->plain_row = e->line_buffer ? e->line_buffer + line_bytes : nullptr;
  // PackBits with a minimum run below 3 can double a row (a run block of two
  // bytes for every byte), beyond the usual L + L/8 + 64.
  const int m = e->sw.min_run < 0 ? -e->sw.min_run : e->sw.min_run;
  const int32_t row_bytes =
      m < 3 ? 2 * bytes_per_line + 64 : bytes_per_line + bytes_per_line / 8 + 64;
  e->row_buffer = static_cast<uint8_t*>(engine_alloc(row_bytes, 3));
  int32_t rows = 0;
  for (const HeadLayout& h : e->layouts) {
    const int32_t r = pass_rows(h) + h.groups[3];
    if (r > rows) rows = r;
  }
  e->packed_channel = -1;
  if (static_cast<int64_t>(rows) * row_bytes <= INT32_MAX) {
    e->packed_rows = static_cast<uint8_t*>(engine_alloc(rows * row_bytes, 3));
    e->packed_lengths = static_cast<int32_t*>(engine_alloc(rows * 4, 3));
    e->packed_row_bytes = row_bytes;
    e->packed_row_count = e->packed_rows && e->packed_lengths ? rows : 0;
  }
  e->blank_buffer =
      static_cast<uint8_t*>(engine_alloc(bytes_per_line + bytes_per_line / 8 + 64, 7));
  if (!e->line_buffer || !e->row_buffer || !e->blank_buffer) return 0;
  if (!weave_slot_pool_setup(e, count, s)) return 0;
  phase_split_setup(e);
  return 1;
}

void weave_save_zones(WeaveEngine* e, int save) {
  if (save) {
    std::memcpy(e->saved_zones, e->zones, sizeof(e->zones));
    e->saved_page_length = e->par.page_length;
    e->saved_printable_length = e->par.printable_length;
  } else {
    std::memcpy(e->zones, e->saved_zones, sizeof(e->zones));
    e->par.page_length = e->saved_page_length;
    e->par.printable_length = e->saved_printable_length;
  }
  // The zones hold their tables by pointer; the bottom transition's feeds,
  // which the tail rules rotate in place, are saved by value as well.
  ResourceTable& feeds = e->zones[kZoneBottomTransition].feed_table;
  if (!feeds.data || feeds.count <= 0 || feeds.count > kMaxRotatedFeeds) return;
  const size_t bytes = sizeof(int16_t) * static_cast<size_t>(feeds.count);
  if (save)
    std::memcpy(e->saved_bottom_feeds, feeds.data, bytes);
  else
    std::memcpy(feeds.data, e->saved_bottom_feeds, bytes);
}

int pass_state_reset(WeaveEngine* e) {
  const int32_t r = -e->par.vertical_offsets[e->par.channel_order[0]] - 1;
  PassPosition& s = e->pos;
  s.pass_number = -1;
  s.pass_index = -1;
  s.head_position = 0;
  s.zone = 0;
  s.error = 0;
  s.phase = 0;
  s.page_started = 0;
  s.pass_pending = 0;
  s.data_sent = 0;
  e->pass->start_line = r;
  e->par.first_printable_line = r;
  s.last_line = r;
  s.pass_start = r;
  for (int32_t& ring : e->rings) ring = -1;
  e->sw.page_ending = 0;
  e->pass_reach = INT32_MIN;
  // The bottom transition sets the bottom rest for its page; a page whose
  // first passes enter the bottom zone directly starts from 0, as at open,
  // not from an earlier page's rest.
  e->par.bottom_rest = 0;
  const int ok = pass_advance(e);
  int32_t parity = e->pass->start_line;
  if (parity < 0) parity = floor_mod(parity, 2);
  e->par.first_line_parity = parity;
  s.next_data_line = s.pass_start;
  return ok;
}

int weave_reset_page(WeaveEngine* e) {
  weave_save_zones(e, 0);
  const int ok = pass_state_reset(e);
  for (int32_t i = 0; i < e->slot_count && e->slots; ++i) e->slots[i].flags |= kSlotFree;
  return ok;
}
