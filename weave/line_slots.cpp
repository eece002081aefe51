// Line slots: the slot pool with its rings (one per residue of the nozzle
// pitch), slot acquisition and lookup, and the storing of channel lines.
#include <cstring>

#include "platform/platform.h"
#include "weave/weave_engine.h"

namespace {

// Bit reversal of a byte: 8 one-bit dots, or 4 two-bit dots.
struct ReversalTables {
  uint8_t one[256];
  uint8_t two[256];
  constexpr ReversalTables() : one(), two() {
    for (int i = 0; i < 256; ++i) {
      int r1 = 0;
      int r2 = 0;
      for (int b = 0; b < 8; ++b)
        if (i & (1 << b)) r1 |= 1 << (7 - b);
      for (int g = 0; g < 4; ++g) r2 |= ((i >> (2 * g)) & 3) << (2 * (3 - g));
      one[i] = static_cast<uint8_t>(r1);
      two[i] = static_cast<uint8_t>(r2);
    }
  }
};

constexpr ReversalTables kReversal;

int fail_with(WeaveEngine* e, int32_t code) {
  e->pos.error = code;
  return 0;
}

// Splits the slots between the two pools: A from the first, B from the second.
void pool_split(int32_t count, int32_t slot_bytes, int32_t* a, int32_t* b) {
  const uint32_t s = static_cast<uint32_t>(slot_bytes);
  uint32_t in_first = band_mem_avail() / s;
  uint32_t in_second = band_mem_avail2() / s;
  const uint32_t n = static_cast<uint32_t>(count);
  if (in_first >= n) {
    in_first = n;
    in_second = 0;
  } else if (in_second > n - in_first) {
    in_second = n - in_first;
  }
  *a = static_cast<int32_t>(in_first);
  *b = static_cast<int32_t>(in_second);
}

// The slot table with the line index after it, zero-filled.
LineSlot* make_table(int32_t count) {
  const int64_t bytes = static_cast<int64_t>(count) * (sizeof(LineSlot) + sizeof(LineSlot*));
  if (bytes > INT32_MAX) return nullptr;
  return static_cast<LineSlot*>(engine_alloc(static_cast<int32_t>(bytes), 7));
}

uint64_t word_at(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

constexpr uint32_t kZeroRun = 256;
constexpr uint8_t kZeros[kZeroRun] = {};

// First and last nonzero byte of src[0..count), -1 when there is none. Lines
// are mostly blank: the zeros are passed a run of bytes, then eight bytes, at
// a time.
void nonzero_span(const uint8_t* src, uint32_t count, int64_t* first, int64_t* last) {
  uint32_t i = 0;
  while (i + kZeroRun <= count && std::memcmp(src + i, kZeros, kZeroRun) == 0) i += kZeroRun;
  while (i + 8 <= count && word_at(src + i) == 0) i += 8;
  while (i < count && src[i] == 0) ++i;
  if (i == count) {
    *first = *last = -1;
    return;
  }
  uint32_t j = count;  // one past the last byte still to look at
  while (j >= i + kZeroRun && std::memcmp(src + j - kZeroRun, kZeros, kZeroRun) == 0) j -= kZeroRun;
  while (j >= i + 8 && word_at(src + j - 8) == 0) j -= 8;
  while (src[j - 1] == 0) --j;
  *first = i;
  *last = j - 1;
}

// Source bytes from position start on, shifted right by s bits; d is zero.
int store_normal(uint8_t* d, const uint8_t* src, int32_t l, uint32_t start, uint32_t count, int s) {
  if (count == 0) return 1;
  if (static_cast<uint64_t>(start) + count > static_cast<uint64_t>(l)) return 0;
  if (s == 0) {
    std::memcpy(d + start, src, count);
    return 1;
  }
  uint8_t* w = d + start;
  uint8_t carry = 0;
  for (uint32_t j = 0; j < count; ++j) {
    const uint8_t b = src[j];
    w[j] = static_cast<uint8_t>(carry | (b >> s));
    carry = static_cast<uint8_t>((b << (8 - s)) & 0xFF);
  }
  if (start + count < static_cast<uint32_t>(l))
    w[count] = carry;
  else if (carry)
    return 0;
  return 1;
}

// Source bytes reversed, from position start counted from the end on.
int store_mirrored(uint8_t* d, const uint8_t* src, const uint8_t* rev, int32_t l, uint32_t start,
                   uint32_t count, int s) {
  for (uint32_t j = 0; j < count; ++j) {
    const int64_t w = static_cast<int64_t>(l) - 1 - start - j;
    const uint8_t t = rev[src[j]];
    if (w < 0) return 0;
    if (s == 0) {
      d[w] = t;
    } else {
      d[w] |= static_cast<uint8_t>((t << s) & 0xFF);
      const uint8_t spill = static_cast<uint8_t>(t >> (8 - s));
      if (w >= 1)
        d[w - 1] = spill;
      else if (spill)
        return 0;
    }
  }
  return 1;
}

}  // namespace

int weave_slot_pool_setup(WeaveEngine* e, int32_t count, int32_t slot_bytes) {
  if (count <= 0 || slot_bytes <= 0) return fail_with(e, kWeaveNoMemory);
  e->slots = make_table(count);
  if (!e->slots) return fail_with(e, kWeaveNoMemory);
  e->slot_count = count;
  int32_t a = 0;
  int32_t b = 0;
  pool_split(count, slot_bytes, &a, &b);
  if (a + b < count) {
    engine_free(e->slots);
    e->slots = make_table(2 * count);
    if (!e->slots) return fail_with(e, kWeaveNoMemory);
    e->slot_count = 2 * count;
    const int64_t spill = static_cast<int64_t>(slot_bytes) * 2 * count / e->par.pitch;
    e->spill = spill <= INT32_MAX
                   ? static_cast<uint8_t*>(engine_alloc(static_cast<int32_t>(spill), 3))
                   : nullptr;
    if (!e->spill) {
      engine_free(e->slots);
      e->slots = make_table(count);
      if (!e->slots) return fail_with(e, kWeaveNoMemory);
      e->slot_count = count;
    }
    pool_split(e->slot_count, slot_bytes, &a, &b);
  }
  const int32_t n = e->slot_count;
  e->slot_window = n / e->par.pitch * e->par.pitch;
  e->slot_index = e->slot_window > 0 ? reinterpret_cast<LineSlot**>(e->slots + n) : nullptr;
  int32_t k = 0;
  if (a > 0 && static_cast<int64_t>(a) * slot_bytes <= INT32_MAX) {
    auto* block = static_cast<uint8_t*>(engine_alloc(a * slot_bytes, 2));
    if (block) {
      for (int32_t i = 0; i < a; ++i) {
        e->slots[i].data = block + static_cast<size_t>(slot_bytes) * i;
        e->slots[i].flags = kSlotInMemory | (i == 0 ? kSlotOwnsBlock : 0);
      }
      k = a;
    }
  }
  e->slot_block_count = k;
  for (int32_t i = 0; i < b && k < n; ++i, ++k) {
    auto* block = static_cast<uint8_t*>(engine_alloc(slot_bytes, 1));
    if (!block) break;
    e->slots[k].data = block;
    e->slots[k].flags = kSlotInMemory | kSlotOwnsBlock;
  }
  for (int32_t i = 0; i < n; ++i) e->slots[i].flags |= kSlotFree;
  if (k == n) return 1;
  e->swap = swap_open();
  if (!e->swap) return fail_with(e, kWeaveNoMemory);
  for (int32_t i = k; i < n; ++i) {
    e->slots[i].offset = static_cast<intptr_t>(slot_bytes) * i;
    e->slots[i].flags = kSlotFree;
  }
  char eof[3] = {'E', 'O', 'F'};
  if (!swap_write(e->swap, eof, static_cast<long>(slot_bytes) * n - 3, 3, 0))
    return fail_with(e, kWeaveNoMemory);
  return 1;
}

int slot_complete(const WeaveEngine* e, const LineSlot* s) {
  if (s->printed_mask != 0xFFFF) return 0;
  for (int32_t ch = 0; ch < e->par.channel_count; ++ch)
    if (!s->done[ch]) return 0;
  return 1;
}

void slot_refresh_free(const WeaveEngine* e, LineSlot* s) {
  if (!(s->flags & kSlotFree) && slot_complete(e, s)) s->flags |= kSlotFree;
}

LineSlot* slot_acquire(WeaveEngine* e, int32_t line) {
  const int32_t p = e->par.pitch;
  const int32_t per = e->slot_count / p;
  if (per <= 0) return nullptr;
  const int32_t r = floor_mod(line, p);
  const int32_t next = floor_mod(e->rings[r] + 1, per);
  LineSlot* s = &e->slots[r * per + next];
  slot_refresh_free(e, s);
  if (!(s->flags & kSlotFree)) return nullptr;
  e->rings[r] = next;
  if (e->slot_index) e->slot_index[floor_mod(line, e->slot_window)] = s;
  return s;
}

void slot_release_last(WeaveEngine* e, int32_t line) {
  const int32_t p = e->par.pitch;
  const int32_t per = e->slot_count / p;
  if (per <= 0) return;
  const int32_t r = floor_mod(line, p);
  e->rings[r] = floor_mod(e->rings[r] - 1, per);
}

// With the line index, the slot that took the line; else from the ring's
// first slot. The two agree: lines of a ring take its slots in turn, P apart,
// so lines slot_window apart share a slot.
LineSlot* slot_lookup(const WeaveEngine* e, int32_t line) {
  if (!e->slots) return nullptr;
  if (e->slot_index) {
    LineSlot* s = e->slot_index[floor_mod(line, e->slot_window)];
    if (!s || (s->flags & kSlotFree) || s->line != line) return nullptr;
    return s;
  }
  const int32_t p = e->par.pitch;
  const int32_t per = e->slot_count / p;
  if (per <= 0) return nullptr;
  const int32_t r = floor_mod(line, p);
  const int32_t m = per * p;
  const int32_t base = e->slots[r * per].line;
  const int32_t index = floor_mod((floor_mod(line, m) - floor_mod(base, m) + m) / p, per);
  LineSlot* s = &e->slots[r * per + index];
  if ((s->flags & kSlotFree) || s->line != line) return nullptr;
  return s;
}

void slot_init(WeaveEngine* e, LineSlot* s, int32_t line) {
  const WeaveParams& p = e->par;
  s->flags &= static_cast<uint8_t>(~kSlotFree);
  s->line = line;
  s->reserved = -1;
  const int32_t top = p.top_line - p.vertical_offsets[p.channel_order[0]];
  const int32_t end = e->sw.page_ending ? e->pos.last_line + 1 : p.printable_length;
  s->printed_mask = (line >= top && line < end) ? 0 : 0xFFFF;
  for (int ch = 0; ch < kWeaveMaxChannels; ++ch) {
    s->leading[ch] = 0;
    s->trailing[ch] = 0;
    s->done[ch] = (ch >= p.channel_count || line < top + p.vertical_offsets[ch]) ? 1 : 0;
  }
}

// Normal lines fill from the start: pad and the bit offset's whole bytes are
// zero, then the source bytes shifted right by c mod 8. Mirrored lines fill
// from the end with every byte reversed. Nothing is written outside the L
// bytes of the channel line; a line whose dots would leave it fails.
int store_channel_line(WeaveEngine* e, uint8_t* dst, const uint8_t* src, uint32_t pad,
                       uint32_t count, int32_t c, int32_t* leading, int32_t* trailing,
                       int32_t* empty) {
  const int32_t l = e->par.bytes_per_line;
  const int s = c % 8;
  const uint64_t lead = static_cast<uint64_t>(pad) + static_cast<uint32_t>(c / 8);
  int64_t first = -1;
  int64_t last = -1;
  nonzero_span(src, count, &first, &last);
  int ok = 1;
  if (!e->sw.mirror) {
    if (lead >= static_cast<uint64_t>(l)) {
      // A pad at or past the line's end leaves no room: a line without bytes
      // is blank, one with bytes cannot be stored.
      if (count > 0) ok = 0;
      std::memset(dst, 0, static_cast<size_t>(l));
    } else {
      const uint32_t start = static_cast<uint32_t>(lead);
      std::memset(dst, 0, start);
      ok = store_normal(dst, src, l, start, count, s);
      const uint64_t used = static_cast<uint64_t>(start) + count + (s && count ? 1 : 0);
      if (ok && used < static_cast<uint64_t>(l)) std::memset(dst + used, 0, l - used);
    }
    if (ok && first >= 0) {
      *leading = static_cast<int32_t>(lead + first);
      const int64_t end = static_cast<int64_t>(lead) + last + 1 + (s ? 1 : 0);
      *trailing = end >= l ? 0 : static_cast<int32_t>(l - end);
    }
  } else {
    const uint64_t from_end = lead + static_cast<uint64_t>(e->par.tail_bytes);
    const uint8_t* rev = e->par.bits_per_dot == 2 ? kReversal.two : kReversal.one;
    std::memset(dst, 0, static_cast<size_t>(l));
    if (count > 0 && from_end >= static_cast<uint64_t>(l)) {
      ok = 0;
    } else {
      ok = store_mirrored(dst, src, rev, l, static_cast<uint32_t>(from_end), count, s);
    }
    if (ok && first >= 0) {
      const int64_t w_first = static_cast<int64_t>(l) - 1 - from_end - first;
      const int64_t w_last = static_cast<int64_t>(l) - 1 - from_end - last - (s ? 1 : 0);
      *trailing = static_cast<int32_t>(l - 1 - w_first);
      *leading = w_last < 0 ? 0 : static_cast<int32_t>(w_last);
    }
  }
  if (!ok) {
    std::memset(dst, 0, static_cast<size_t>(l));
    *leading = *trailing = l;
    *empty = 1;
    return fail_with(e, kWeaveLineTooLong);
  }
  if (first < 0) {
    *leading = *trailing = l;
    *empty = 1;
  } else {
    *empty = 0;
  }
  if (!e->sw.left_trim_allowed) *leading = 0;
  return 1;
}
