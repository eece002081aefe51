// Weave configuration: builds a WeaveEngine from the option flags, the caller's
// head-offset option and the weave resources, and checks it once.
#include <cstring>

#include "platform/platform.h"
#include "weave/weave_engine.h"

namespace {

// Sanity limits of resource shapes (resources come without a length).
constexpr int kMaxRows = 4096;
// Also bounds the value count of resource 1001 and the number of modes in one entry of resources
// 1015 and 1016.
constexpr int kMaxRowLength = 256;
constexpr int kMaxEntries = 1024;
constexpr int32_t kMaxOffsetLines = 4096;
// Bounds the walk through resource 106, which has an end mark but no count.
constexpr int32_t kMaxEdgeListValues = 8192;

// A weave resource held for the time it is read.
class Resource {
 public:
  // The destructor releases the resource on every return path, so the readers below can leave
  // early. Test the object before at or row: both read through the pointer unchecked.
  Resource(int id, void* context)
      : context_(context), data_(static_cast<const int16_t*>(rsc_get2(id, context))) {}
  ~Resource() {
    if (data_) rsc_release2(data_, context_);
  }
  // A copy would release the same resource twice.
  Resource(const Resource&) = delete;
  Resource& operator=(const Resource&) = delete;
  const int16_t* get() const { return data_; }
  explicit operator bool() const { return data_ != nullptr; }
  // Value 0 is the leading count or row length, so list values start at index 1. The index isn't
  // checked; callers compare it with the count first.
  int16_t at(int i) const { return data_[i]; }

  // Row r of a {row length m; rows of m values} resource; NULL when the
  // row or its length is out of range or shorter than min_length.
  const int16_t* row(int r, int min_length) const {
    // With rows of 16 values, row 2 starts at index 1 + 16 * 2 = 33. min_length is the number of
    // values the caller will read, so a shorter row is refused before any of them is touched.
    const int m = data_[0];
    if (m < min_length || m > kMaxRowLength || r < 0 || r >= kMaxRows) return nullptr;
    return data_ + 1 + m * r;
  }

 private:
  void* context_;
  const int16_t* data_;
};

// One choice of margin and page-end behaviour, taken when its mask is present in the option flags.
struct OptionRow {
  uint32_t mask;
  int16_t margin_bits;
  int32_t form_feed;
  int32_t reset;
};

// Order is precedence: flags 0x108 take the 0x8 row, not the 0x100 one. The row with mask 0
// matches everything and must stay last as the default.
constexpr OptionRow kOptionRows[] = {
    {0x8, 3, 1, 0}, {0x100, 3, 0, 0}, {0x200, 0, 0, 1}, {0x2000, 3, 0, 1}, {0, 0, 1, 1},
};

// Channel count and mode table ids for one ChannelLayout value. table_a is read when the mode
// table selector is 0, table_b when it is 1.
struct LayoutInfo {
  int valid;
  int channels;
  int table_a;
  int table_b;
};

// Indexed by the enum value, so the unused values 4 to 6 need their invalid rows to keep seven
// channels at index 7.
constexpr LayoutInfo kLayouts[8] = {
    {1, 1, 1101, 1105}, {1, 4, 1102, 1104}, {1, 3, 1102, 1104}, {1, 6, 1103, 1104},
    {0, 0, 0, 0},       {0, 0, 0, 0},       {0, 0, 0, 0},       {1, 7, 1103, 1104},
};

// Print parameter x in 1/360 inch as raster lines.
int32_t conv(const WeaveEngine* e, int32_t x) {
  const int32_t y = e->par.y_dpi;
  // x = 10 gives 5 lines at 180 dpi and 20 lines at 720 dpi. The division drops any fraction.
  return y < 360 ? x / (360 / y) : x * (y / 360);
}

// Decodes the caller's arguments and flags. The channel count is not set here, as the layout has
// yet to be checked, and flag 0x40 is applied by weave_create once the resources are read.
void weave_init_params(WeaveEngine* e, ChannelLayout layout, uint16_t x_dpi, uint16_t y_dpi,
                       ModeClass mode_class, uint32_t flags, uint32_t start_column,
                       uint32_t bytes_per_line, int32_t page_length) {
  WeaveParams& p = e->par;
  WeaveSwitches& s = e->sw;
  p.layout = layout;
  p.mode_class = mode_class;
  p.x_dpi = x_dpi;
  p.y_dpi = y_dpi;
  p.start_column = static_cast<int32_t>(start_column);
  p.bytes_per_line = static_cast<int32_t>(bytes_per_line);
  p.page_length = page_length;
  p.variant_bit = flags & 0x1 ? 1 : 0;
  s.mirror = flags & 0x4 ? 1 : 0;
  // Flag 0x20 wins when both zone flags are set.
  p.zone_mode = flags & 0x20 ? 2 : (flags & 0x10 ? 1 : 0);
  p.bits_per_dot = flags & 0x80 ? 2 : 1;
  p.edge_zones = flags & 0x400 ? 1 : 0;
  s.refuse_input = flags & 0x800 ? 1 : 0;
  s.any_mode_class = flags & 0x1000 ? 1 : 0;
  for (const OptionRow& row : kOptionRows) {
    if (row.mask == 0 || (flags & row.mask)) {
      s.margin_bits = row.margin_bits;
      s.form_feed_at_end = row.form_feed;
      s.reset_at_end = row.reset;
      break;
    }
  }
}

// Any other character counts as 0, so malformed text gives an offset and not an error.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// Settles printable length, mode variant and head offsets. It needs channel_count and
// bits_per_dot, and must run before weave_read_print_params, which chooses values by beyond_page
// and head_offsets_present.
int weave_read_head_offsets(WeaveEngine* e, const HeadOffsetOption* option) {
  WeaveParams& p = e->par;
  int32_t kind = 0;
  int32_t printable = p.page_length;
  // -1 stands for no variant given; resolve_mode_number then picks a default.
  int16_t selector = -1;
  const char* text = nullptr;
  if (option && option->data) {
    kind = option->kind;
    if (kind == 0) {
      const auto* d = static_cast<const HeadOffsetData0*>(option->data);
      printable = d->printable_length;
      selector = d->mode_variant;
    } else if (kind == 1) {
      const auto* d = static_cast<const HeadOffsetData1*>(option->data);
      printable = d->printable_length;
      selector = d->mode_variant;
      text = d->head_offsets;
    } else {
      return 0;
    }
  }
  // The printable length may exceed the page length but not fall below it.
  if (printable < p.page_length || printable > kMaxPageLines) return 0;
  p.printable_length = printable;
  p.mode_variant = selector;
  e->sw.beyond_page = printable > p.page_length ? 1 : 0;
  e->sw.head_offsets_present = text != nullptr ? 1 : 0;
  if (text) {
    // Characters past the end of a short string count as '0'.
    const size_t length = strnlen(text, 3 + 2 * kWeaveMaxChannels);
    for (int i = 0; i < p.channel_count; ++i) {
      // Three leading characters are skipped, then each channel has two hex digits: channel 0 at
      // positions 3 and 4, channel 2 at 7 and 8.
      const size_t hi = 3 + 2 * static_cast<size_t>(i);
      const int v = (hi < length ? hex_digit(text[hi]) : 0) * 16 +
                    (hi + 1 < length ? hex_digit(text[hi + 1]) : 0);
      // The byte is signed and the result is in bits: "FE" is 254, so -2 dots, and -4 at two bits
      // per dot.
      p.head_offsets[i] = (v >= 128 ? v - 256 : v) * p.bits_per_dot;
    }
  }
  // Margin bits and printing beyond the page exclude each other, so asking for both fails.
  if (e->sw.margin_bits != 0 && e->sw.beyond_page) return 0;
  p.head_offset_kind = kind;
  p.extension_step = printable;
  return 1;
}

// Reads a count followed by values. The loop runs over all known positions, not just the ones
// present, so that each missing value gets its default. Ascending order matters, because position
// 5 may replace what position 1 stored.
int weave_read_print_params(WeaveEngine* e) {
  Resource r(1001, e->context);
  if (!r) return 0;
  const int n = r.at(0);
  if (n < 0 || n > kMaxRowLength) return 0;
  WeaveParams& p = e->par;
  auto value = [&](int i) { return static_cast<int32_t>(r.at(1 + i)); };
  for (int i = 0; i <= 12; ++i) {
    const bool given = i < n;
    switch (i) {
      case 0:
        // The low byte is taken as signed, so 0xFD is -3. weave_create turns compression on when
        // the result is negative.
        e->sw.min_run = given ? static_cast<int8_t>(value(0) & 0xFF) : -3;
        break;
      case 1:
        p.top_offset1 = static_cast<int16_t>(given ? conv(e, value(1)) : 0);
        break;
      case 2:
        // Value 3 is read only when the resource holds it; else the default.
        if (!given) {
          p.top_offset2 = 0;
        } else if (e->sw.beyond_page) {
          p.top_offset2 = static_cast<int16_t>(n > 3 ? conv(e, value(3)) : 0);
        } else {
          p.top_offset2 = static_cast<int16_t>(conv(e, value(2)));
        }
        break;
      case 4:
        p.mode_selector_mode = static_cast<int16_t>(given ? value(4) : 1);
        break;
      case 5:
        // Replaces the offset from position 1, and only with edge zones.
        if (given && p.edge_zones) p.top_offset1 = static_cast<int16_t>(conv(e, value(5)));
        break;
      case 6:
        p.top_line = given && p.edge_zones ? conv(e, value(6)) : 0;
        break;
      case 7:
        p.mode_table_selector = static_cast<int16_t>(given ? value(7) : 0);
        break;
      case 8:
        p.offset_row = static_cast<int16_t>(given ? value(8) : -1);
        break;
      case 9:
        // The resource can change the size of a margin but can't introduce one where the flags
        // chose none.
        if (given && e->sw.margin_bits != 0) e->sw.margin_bits = static_cast<int16_t>(value(9));
        break;
      case 11:
        p.offset_resolution = static_cast<int16_t>(given ? value(11) : p.x_dpi);
        break;
      case 12:
        // Scaled to bits like head_offsets, so weave_finish_layout can compare the two directly.
        p.max_head_offset = given && e->sw.head_offsets_present ? value(12) * p.bits_per_dot : 0;
        break;
      default:
        break;
    }
  }
  return 1;
}

// Values beyond the count read as 0, so a short resource leaves the later switches off. More than
// 12 values are refused.
int weave_read_device_switches(WeaveEngine* e) {
  Resource r(1014, e->context);
  if (!r) return 0;
  const int n = r.at(0);
  if (n < 0 || n > 12) return 0;
  DeviceSwitches& d = e->dev;
  for (int i = 0; i < 12; ++i) {
    const int32_t v = i < n ? r.at(1 + i) : 0;
    switch (i) {
      case 0:
        d.color_select_form = v == 12 ? 1 : 0;
        break;
      case 1:
        d.cr_per_channel = v != 0;
        break;
      case 2:
        d.phase_placement = v != 0;
        break;
      case 3:
        d.raster_header_form = v != 0;
        break;
      case 4:
        d.absolute_moves = v != 0;
        break;
      case 5:
        d.feeds32 = v != 0;
        break;
      case 6:
        d.x_unit = v != 0;
        break;
      case 7:
        d.esc06_timing = static_cast<int16_t>(v);
        break;
      case 8:
        d.page_start_variant = static_cast<int16_t>(v);
        break;
      case 9:
        d.dot_size_at_start = v != 0;
        break;
      case 10:
        d.direction_command = v != 0;
        break;
      case 11:
        d.color_code_table = v;
        break;
    }
  }
  // weave_split_left depends on this, so the switches must be read before weave_finish_layout
  // splits the start column.
  e->sw.left_trim_allowed = d.phase_placement ? 0 : 1;
  return 1;
}

// Tells whether a table row's code fits the variant bit and edge zone setting. Codes 0 and 1 name
// the variant alone, -1 fits everything.
bool edge_code_matches(const WeaveEngine* e, int32_t c4) {
  const int32_t k = e->par.edge_zones ? 8 : 4;
  const int32_t variant = e->par.variant_bit;
  switch (c4) {
    case -1:
      return true;
    // The codes below carry the edge setting as an added 4 or 8. Without edge zones 4 and 5 stand
    // for variants 0 and 1 and 8 matches nothing; with them 8 and 9 do, and 4 matches nothing.
    case 0:
    case 1:
      return c4 == variant;
    case 4:
    case 5:
    case 8:
    case 9:
      return c4 - k == variant;
    // These fit either variant: -4 without edge zones, -8 with them.
    case -4:
    case -8:
      return c4 == -k;
    default:
      return false;
  }
}

// Code -1 fits any margin and 0 only none; any other code fits every nonzero margin, whatever its
// size.
bool margin_code_matches(const WeaveEngine* e, int32_t c11) {
  if (c11 == -1) return true;
  if (c11 == 0) return e->sw.margin_bits == 0;
  return e->sw.margin_bits != 0;
}

bool mode_class_matches(const WeaveEngine* e, int32_t c0) {
  // Either side can waive the test: the row with -1, the caller with flag 0x1000. Both numbers are
  // compared as 16-bit values because the resource holds no more.
  return c0 == -1 || e->sw.any_mode_class ||
         static_cast<int16_t>(c0) == static_cast<int16_t>(e->par.mode_class);
}

// What either mode table hands to weave_read_modes. The modes may still be numbers that
// resolve_mode_number has to translate.
struct ModeChoice {
  int32_t main_mode;
  int32_t second_mode;
  int32_t nozzle_dpi;
};

// The first row that fits wins, so row order in the resource is precedence. Engine parameters
// change only once a row has matched.
int read_mode_table_a(WeaveEngine* e, ModeChoice* m) {
  WeaveParams& p = e->par;
  Resource r(kLayouts[p.layout].table_a, e->context);
  if (!r) return 0;
  const int rows = r.at(0);
  if (rows < 0 || rows > kMaxRows) return 0;
  for (int i = 0; i < rows; ++i) {
    // Rows of 13 values follow the count, so row 2 starts at index 27.
    const int16_t* c = r.get() + 1 + 13 * i;
    // A depth of 0 or less in c[7] fits any bits per dot.
    if (!mode_class_matches(e, c[0]) || c[1] != p.x_dpi || c[2] != p.y_dpi || c[3] != p.zone_mode ||
        !edge_code_matches(e, c[4]) || !(c[7] <= 0 || c[7] == p.bits_per_dot) ||
        !margin_code_matches(e, c[11]))
      continue;
    // With main mode 0 the nozzle resolution equals the y resolution, which makes the pitch 1.
    m->nozzle_dpi = c[5] != 0 ? c[8] : c[2];
    if (c[5] != 0) p.zone_mode = 1;
    m->main_mode = c[5];
    m->second_mode = c[9];
    p.dot_size_code = static_cast<uint8_t>(c[6] & 0xFF);
    p.page_start_count = 1;
    p.page_start_bytes[0] = static_cast<uint8_t>(c[10] & 0xFF);
    e->sw.mono_command = c[12];
    return 1;
  }
  return 0;
}

// Follows a chain: the matching row names a row of resource 1106, and that one names two rows of
// 1107, for the page-start bytes and the dot size.
int read_mode_table_b(WeaveEngine* e, ModeChoice* m) {
  WeaveParams& p = e->par;
  int32_t list_row = -1;
  {
    Resource r(kLayouts[p.layout].table_b, e->context);
    if (!r) return 0;
    const int rows = r.at(0);
    if (rows < 0 || rows > kMaxRows) return 0;
    // The search ends at the first match. A match that names a negative row is a failure and does
    // not continue to later rows.
    for (int i = 0; i < rows && list_row < 0; ++i) {
      const int16_t* b = r.get() + 1 + 10 * i;
      if (mode_class_matches(e, b[0]) && b[1] == p.x_dpi && b[2] == p.y_dpi &&
          b[3] == p.zone_mode && (b[4] == -1 || b[4] == p.variant_bit) &&
          (b[5] <= 0 || b[5] == p.bits_per_dot)) {
        list_row = b[9];
        if (list_row < 0) return 0;
      }
    }
    if (list_row < 0) return 0;
  }
  int32_t bytes_row = 0;
  int32_t dot_row = 0;
  {
    Resource r(1106, e->context);
    if (!r) return 0;
    const int16_t* q = r.row(list_row, 11);
    if (!q) return 0;
    m->nozzle_dpi = q[4];
    if (q[0] != 0) {
      p.zone_mode = 1;
    } else {
      // As in the other table, a first value of 0 makes the pitch 1.
      m->nozzle_dpi = p.y_dpi;
    }
    // Margin bits take precedence over edge zones when both are set.
    m->main_mode = e->sw.margin_bits != 0 ? q[1] : (p.edge_zones ? q[3] : q[0]);
    m->second_mode = q[2];
    if (m->main_mode < 0) return 0;
    bytes_row = q[8];
    dot_row = q[9];
    e->sw.mono_command = q[10];
  }
  Resource r(1107, e->context);
  if (!r) return 0;
  const int16_t* list = r.row(bytes_row, 1);
  const int16_t* dot = r.row(dot_row, 2);
  if (!list || !dot) return 0;
  const int count = list[0];
  // The count is the row's own first value, so at most row length minus 1 bytes can follow it. The
  // copy is then capped at 16.
  if (count < 0 || count > r.at(0) - 1) return 0;
  p.page_start_count = static_cast<int16_t>(count > 16 ? 16 : count);
  for (int i = 0; i < p.page_start_count; ++i)
    p.page_start_bytes[i] = static_cast<uint8_t>(list[1 + i] & 0xFF);
  p.dot_size_code = static_cast<uint8_t>(dot[1] & 0xFF);
  return 1;
}

// Replaces a mode number by one of the modes listed for it, picked by the mode variant. Each entry
// holds the number, a kind, a count n and n modes. An unlisted number is a failure.
int resolve_mode_number(WeaveEngine* e, int32_t* mode, int which) {
  WeaveParams& p = e->par;
  int32_t sel = p.mode_variant;
  // Both defaults pick the first mode for kinds 3 and 12: 5 has the value 1 in its low two bits
  // and again in the two above, and in the other scheme 1 gives 1.
  if (sel == -1) sel = p.mode_selector_mode == 1 ? 5 : 1;
  Resource r(which == 0 ? 1015 : 1016, e->context);
  if (!r) return 0;
  const int entries = r.at(0);
  if (entries < 0 || entries > kMaxEntries) return 0;
  const int16_t* at = r.get() + 1;
  for (int i = 0; i < entries; ++i) {
    const int32_t n = at[2];
    if (n <= 0 || n > kMaxRowLength) return 0;
    if (at[0] == *mode) {
      const int32_t kind = at[1];
      // In this scheme the selector packs two 2-bit fields: kind 3 takes the low one and kind 12
      // the next. Selector 9 gives 1 and 2.
      if (p.mode_selector_mode == 1) {
        if (kind == 3)
          sel &= 3;
        else if (kind == 12)
          sel = (sel & 12) >> 2;
        else if (kind != -1)
          return 0;
      } else {
        // Selectors count from 1 in groups of three: 5 gives 2, and 6 gives 3 instead of 0.
        if (kind == 3)
          sel = sel % 3 == 0 ? 3 : sel % 3;
        else if (kind == 12)
          sel = sel / 3 + 1;
        else if (kind != -1)
          return 0;
      }
      // The reduced selector is kept, so a later call for the second mode starts from it and not
      // from the caller's value.
      p.mode_variant = static_cast<int16_t>(sel);
      // A selector without a matching mode falls back to the first one; n is at least 1 here.
      if (sel <= 0 || sel > n) sel = 1;
      *mode = at[3 + sel - 1];
      return 1;
    }
    // Skips the three header values and the n modes of this entry.
    at += 3 + n;
  }
  return 0;
}

// All five groups are always written, with 0 for those not given. With count 0, g isn't read and
// may be null.
void layout_groups(HeadLayout* h, const int16_t* g, int count) {
  for (int i = 0; i < 5; ++i) h->groups[i] = i < count ? g[i] : 0;
}

// Edge zone modes give every zone its own layout, unlike read_weave_mode, which shares the body
// layout. Each entry holds an id, n, m and n rows of m values, one row per zone.
int read_edge_zone_layout(WeaveEngine* e, int32_t main_mode) {
  Resource r(106, e->context);
  if (!r) return 0;
  // The list has no count: the walk ends at a negative id, or fails once it
  // has covered more values than any sane list holds.
  const int16_t* at = r.get();
  for (int32_t walked = 0;;) {
    if (at[0] < 0) return 0;
    const int32_t n = at[1];
    const int32_t m = at[2];
    // Both factors come from 16-bit values, so the product fits in 32 bits.
    if (n < 0 || m < 0 || n * m > kMaxRows) return 0;
    walked += 3 + n * m;
    if (walked > kMaxEdgeListValues) return 0;
    if (at[0] == main_mode) {
      if (n < 6 || m < 15) return 0;
      for (int z = 0; z < kWeaveZoneCount; ++z) {
        const int16_t* d = at + 3 + m * z;
        HeadLayout& h = e->layouts[z];
        PageZone& zone = e->zones[z];
        layout_groups(&h, d, 5);
        h.phase_override = d[5];
        // A negative value is itself the feed code; any other is the id of a feed table, marked by
        // code -5.
        if (d[6] < 0) {
          zone.feed_code = d[6];
          zone.feed_table.id = -1;
        } else {
          zone.feed_code = -5;
          zone.feed_table.id = d[6];
        }
        zone.mask_table.id = d[7];
        h.divisor_override = d[8];
        // -1 leaves the pass count to be computed and -2 removes the limit; other values are the
        // count itself.
        zone.pass_count = d[9] == -1 ? kPassCountComputed : d[9] == -2 ? kPassCountUnlimited : d[9];
        zone.parameter = d[10];
        h.weave_mode = main_mode;
        h.pitch = e->par.pitch;
        // Needs the groups, both overrides and weave_mode, so it comes after all of them.
        layout_derive(&h, e->par.mode_class);
        e->par.first_pass_top = d[11] == -1 ? 0 : d[11];
        e->par.margin_override = 0;
      }
      return 1;
    }
    at += 3 + n * m;
  }
}

// A negative v is a feed code without a table; otherwise v is the table's id and the code is -5.
void zone_feed_from(PageZone* z, int32_t v) {
  if (v < 0) {
    z->feed_code = v;
    z->feed_table.id = -1;
  } else {
    z->feed_code = -5;
    z->feed_table.id = v;
  }
}

// One row of resource 1 describes the body layout and zones 1 to 3. The bottom zone gets a row of
// resource 105 or an empty layout. The body layout is then copied to zones 1 and 3.
int read_weave_mode(WeaveEngine* e, int32_t main_mode, int32_t second_mode) {
  WeaveParams& p = e->par;
  {
    Resource r(1, e->context);
    if (!r) return 0;
    const int m = r.at(0);
    // The values from 16 to 19 are read as a group, so a row has either none of them or all four.
    if (m > 16 && m < 20) return 0;
    const int16_t* s = r.row(main_mode, 16);
    if (!s) return 0;
    HeadLayout& body = e->layouts[kZoneBody];
    layout_groups(&body, s, 4);
    body.groups[4] = s[12] == -1 ? 0 : s[12];
    body.phase_override = s[11];
    body.divisor_override = s[13];
    PageZone* z = e->zones;
    zone_feed_from(&z[1], s[4]);
    z[1].mask_table.id = s[5];
    z[1].parameter = 100;
    z[1].pass_count = s[15] == -1 ? kPassCountComputed : s[15];
    z[2].feed_table.id = s[6];
    // Zone 2 has its own rule: without a table its feed code is -4.
    z[2].feed_code = s[6] == -1 ? -4 : -5;
    z[2].mask_table.id = s[7];
    z[2].parameter = s[14];
    z[2].pass_count = kPassCountUnlimited;
    zone_feed_from(&z[3], s[8]);
    z[3].mask_table.id = s[9];
    z[3].parameter = s[10];
    z[3].pass_count = kPassCountComputed;
    if (m > 16) {
      // As with the print parameters, this changes an existing margin but can't introduce one.
      if (s[16] != -1 && e->sw.margin_bits != 0) e->sw.margin_bits = s[16];
      e->sw.blank_skip = s[17] == -1 ? 0 : s[17];
      p.first_pass_top = s[18] == -1 ? 0 : s[18];
      p.margin_override = s[19] == -1 ? 0 : s[19];
    }
    body.weave_mode = main_mode;
    layout_derive(&body, p.mode_class);
  }
  // Bottom weave: only a second mode of -1000..-2 names a row of resource 105.
  int32_t bottom_row = -1;
  if (e->sw.beyond_page) {
    // -1002 means the same as -1001, with feed code -4 for zone 3 in addition.
    if (second_mode == -1002) {
      e->zones[3].feed_code = -4;
      second_mode = -1001;
    }
    if (second_mode == -1001) {
      // The page itself is stretched to the printable length, so nothing lies beyond it and no
      // bottom weave is needed.
      p.page_length = p.printable_length;
      e->sw.beyond_page = 0;
      second_mode = -1;
    } else if (second_mode >= -1000 && second_mode <= -2) {
      e->zones[3].feed_code = -4;
      // -1000 names row 0 and -997 row 3.
      bottom_row = second_mode + 1000;
    }
  }
  HeadLayout& bottom = e->layouts[kZoneBottom];
  PageZone& z4 = e->zones[kZoneBottom];
  bool row_read = false;
  if (e->sw.beyond_page && bottom_row != -1) {
    Resource r(105, e->context);
    if (!r) return 0;
    const int16_t* t = r.row(bottom_row, 8);
    if (!t) return 0;
    layout_groups(&bottom, t, 4);
    bottom.divisor_override = t[7];
    bottom.phase_override = -1;
    bottom.weave_mode = bottom_row;
    z4.feed_table.id = t[4];
    z4.mask_table.id = t[5];
    z4.parameter = t[6];
    z4.pass_count = kPassCountUnlimited;
    row_read = true;
  } else {
    // An empty layout still has to pass weave_config_valid: zero groups give a phase count and
    // divisor of 1.
    layout_groups(&bottom, nullptr, 0);
    bottom.divisor_override = -1;
    bottom.phase_override = -1;
    bottom.weave_mode = bottom_row;
    z4.feed_table.id = -1;
    z4.mask_table.id = -1;
    z4.parameter = 0;
    z4.pass_count = 0;
  }
  layout_derive(&bottom, p.mode_class);
  e->layouts[kZoneBody].pitch = p.pitch;
  bottom.pitch = p.pitch;
  // The copies come after the pitch is set and the body layout derived, so zones 1 and 3 carry
  // both.
  e->layouts[3] = e->layouts[kZoneBody];
  e->layouts[1] = e->layouts[3];
  // From here on the switch says whether a bottom row was read; weave_finish_layout ends the zones
  // at 4 or 3 by it.
  e->sw.beyond_page = row_read ? 1 : 0;
  return 1;
}

// Picks the mode from one of two tables, translates its number and reads the layouts it names. It
// may also change zone_mode, page_length and the offsets, so the steps that use those must come
// later.
int weave_read_modes(WeaveEngine* e) {
  WeaveParams& p = e->par;
  // A negative selector becomes a large unsigned number and is refused with the other unknown
  // ones.
  const uint16_t selector = static_cast<uint16_t>(p.mode_table_selector);
  if (selector > 1) return 0;
  ModeChoice m{};
  if (!(selector == 0 ? read_mode_table_a(e, &m) : read_mode_table_b(e, &m))) return 0;
  if (m.nozzle_dpi <= 0) return 0;
  // 720 lines over 180 nozzles per inch give a pitch of 4. Nozzles denser than the lines give 0,
  // which weave_config_valid refuses.
  p.pitch = p.y_dpi / m.nozzle_dpi;
  // Numbers from 1000 to 1999 need translating; a main mode of 2000 or more is used as it stands,
  // and then the second mode is too.
  if (m.main_mode <= 1999) {
    if (m.main_mode >= 1000 && !resolve_mode_number(e, &m.main_mode, 0)) return 0;
    if (m.second_mode >= 1000 && !resolve_mode_number(e, &m.second_mode, 1)) return 0;
  }
  // Done after the translation so that numbers resolving to 8 or 76 are caught as well.
  if ((m.main_mode == 8 || m.main_mode == 76) && e->sw.margin_bits != 0) m.main_mode = 100;
  // Reset first because a 16-value row of resource 1 doesn't set these.
  e->sw.blank_skip = 0;
  p.first_pass_top = 0;
  p.margin_override = 0;
  // The main mode is also a row index; a negative one names no row.
  if (m.main_mode < 0) return 0;
  if (!(p.edge_zones ? read_edge_zone_layout(e, m.main_mode)
                     : read_weave_mode(e, m.main_mode, m.second_mode)))
    return 0;
  if (m.main_mode == 0 || e->zones[1].feed_code == -9) {
    // Row -1 makes read_channel_offsets leave all vertical offsets at 0.
    p.offset_row = -1;
    p.top_offset1 = 0;
    p.top_offset2 = 0;
  }
  return 1;
}

// Computes each channel's vertical offset in raster lines and the order of channels by offset.
// Without an offset row all are 0 and the order is the channel order.
int read_channel_offsets(WeaveEngine* e) {
  WeaveParams& p = e->par;
  for (int i = 0; i < kWeaveMaxChannels; ++i) p.vertical_offsets[i] = 0;
  if (p.offset_row >= 0) {
    Resource r(107, e->context);
    if (!r) return 0;
    const int16_t* u = r.row(p.offset_row, 14);
    if (!u || u[0] <= 0) return 0;
    for (int i = 0; i < kWeaveMaxChannels; ++i) {
      // A value of 3 with u[0] = 360 gives 6 lines at 720 dpi. The product is formed in 64 bits,
      // and the limit is checked before narrowing.
      const int64_t v = static_cast<int64_t>(u[2 + i]) * p.y_dpi / u[0];
      if (v > kMaxOffsetLines || v < -kMaxOffsetLines) return 0;
      p.vertical_offsets[i] = static_cast<int32_t>(v);
    }
  }
  // Stable order by offset, largest first.
  const int n = p.channel_count;
  for (int i = 0; i < n; ++i) p.channel_order[i] = i;
  for (int i = 1; i < n; ++i) {
    const int32_t ch = p.channel_order[i];
    int j = i;
    // The strict comparison keeps channels with equal offsets in their order: offsets 0, 6, 6, -2
    // give channels 1, 2, 0, 3.
    while (j > 0 && p.vertical_offsets[p.channel_order[j - 1]] < p.vertical_offsets[ch]) {
      p.channel_order[j] = p.channel_order[j - 1];
      --j;
    }
    p.channel_order[j] = ch;
  }
  return 1;
}

// For v of 0 or more and positive g: 1003 with g = 6 gives 1008.
int32_t round_up(int32_t v, int32_t g) { return (v + g - 1) / g * g; }

// Turns the caller's line length into the stored one, with room for the residual and head offsets,
// and sets the values derived from it. It overwrites start_column and bytes_per_line, so it must
// run just once per engine.
int weave_finish_layout(WeaveEngine* e) {
  WeaveParams& p = e->par;
  const int32_t l0 = p.bytes_per_line;
  const int32_t d = e->layouts[kZoneBody].divisor;
  const int32_t b = p.bits_per_dot;
  int32_t coarse = 0;
  int32_t r = 0;
  if (!weave_split_left(e, p.start_column, d, &coarse, &r)) return 0;
  p.start_column = coarse;
  p.residual_bits = r;
  // The residual bytes or b * b * d, whichever is larger. With b = 2 and d = 2, a 30-bit residual
  // needs 4 bytes, so the minimum of 8 applies.
  const int32_t need = (r + 7) / 8 > b * b * d ? (r + 7) / 8 : b * b * d;
  int32_t l = l0 + need;
  int32_t room = 0;
  if (e->sw.head_offsets_present) {
    const int32_t m = p.max_head_offset;
    for (int i = 0; i < p.channel_count; ++i) {
      const int32_t h = p.head_offsets[i];
      // The room below is sized from m alone, so an offset beyond it in either direction has to be
      // refused.
      if (h > m || -h > m) return 0;
    }
    // An offset resolution below the x resolution gives a ratio of 0; the
    // bit offsets use the unscaled values, so they get their full room.
    int32_t ratio = static_cast<uint16_t>(p.offset_resolution) / p.x_dpi;
    if (ratio == 0) ratio = 1;
    room = ((m + 7) / 8) / ratio;
    // Room on both sides, since an offset may be positive or negative.
    l += 2 * room;
  }
  // weave_config_valid has made sure that every zone's divisor divides 2 * d, so a line rounded to
  // it splits evenly in each zone.
  const int32_t g = 2 * d;
  p.trim_granularity = g;
  p.bytes_per_line = round_up(l, g);
  // With 1000 bytes given, d = 3, one bit per dot and no residual or offsets, l is 1003, the line
  // becomes 1008 and 8 bytes are added. weave_set_option later measures a new residual against
  // this value.
  p.added_bytes = p.bytes_per_line - l0;
  p.tail_bytes = p.bytes_per_line - l0 - r / 8 - 2 * room;
  const int32_t all = p.bytes_per_line * p.channel_count;
  // Four channels of 1008 bytes make 4032, so 64 bytes of padding bring the slot to 4096.
  p.slot_padding = round_up(all, 256) - all;
  p.first_printable_line = 0;
  e->dev.first_pass_width = 0;
  // The masks select alternate dots: single bits at one bit per dot, pairs of bits at two.
  e->even_mask = b == 1 ? 0xAAAA : 0xCCCC;
  e->odd_mask = b == 1 ? 0x5555 : 0x3333;
  e->sw.last_zone = p.edge_zones ? 5 : (e->sw.beyond_page ? 4 : 3);
  return 1;
}

}  // namespace

// Derives phase count and divisor from the groups. An override of -1 means none, and the divisor
// override is applied last so that it wins over the special case.
void layout_derive(HeadLayout* h, int32_t mode_class) {
  const int32_t g0 = h->groups[0];
  const int32_t g1 = h->groups[1];
  if (h->phase_override != -1) {
    h->phase_count = h->phase_override;
  } else {
    // Groups 2 and 6 give 6 / 2 + 1 = 4 phases. The test for 0 also keeps the division defined.
    h->phase_count = (g0 == 0 || g0 > g1) ? 1 : g1 / g0 + 1;
  }
  h->divisor = h->phase_count;
  if (h->weave_mode <= 107 && mode_class == 1 && h->phase_count == 2) h->divisor = 1;
  if (h->divisor_override != -1) h->divisor = h->divisor_override;
}

// Left position v: converted to dots unless the x-unit switch is set, then
// split at a multiple of G = d x bits per dot x 8 when left trim is allowed.
int weave_split_left(const WeaveEngine* e, int32_t v, int32_t d, int32_t* start_column,
                     int32_t* residual_bits) {
  const WeaveParams& p = e->par;
  const int32_t bpd = p.bits_per_dot;
  if (bpd <= 0 || d <= 0 || v < 0) return 0;
  const int32_t y = p.y_dpi;
  // Unless the x-unit switch is set, the x resolution counts as at most 720.
  const int32_t xcap = e->dev.x_unit ? p.x_dpi : (p.x_dpi > 720 ? 720 : p.x_dpi);
  if (!e->dev.x_unit) v = xcap < y ? v / (y / xcap) : v * (xcap / y);
  // Without left trim the whole position stays in the residual and the start column is 0.
  int32_t residual = v;
  *start_column = 0;
  if (e->sw.left_trim_allowed) {
    // With y 360, x 720, d = 2 and one bit per dot, position 50 becomes 100 dots and G is 16, so
    // the start column is 96 and 4 dots remain.
    const int32_t g = d * bpd * 8;
    *start_column = g * (v / g);
    residual = v - *start_column;
    if (!e->dev.x_unit) residual = xcap < y ? residual * (y / xcap) : residual / (xcap / y);
  }
  *residual_bits = residual * bpd;
  return 1;
}

// Checks what the later steps divide by or index with, so it must pass before weave_finish_layout
// runs.
int weave_config_valid(const WeaveEngine* e) {
  const WeaveParams& p = e->par;
  if (p.pitch < 1 || p.pitch > kWeaveMaxPitch) return 0;
  if (p.channel_count < 1 || p.channel_count > 7) return 0;
  const int32_t body_d = e->layouts[kZoneBody].divisor;
  if (body_d < 1) return 0;
  const int32_t granularity = 2 * body_d;
  // Zones 0 and 5 exist only with edge zones; zones 1 to 4 always carry a layout.
  const int first = p.edge_zones ? 0 : 1;
  const int last = p.edge_zones ? 5 : 4;
  for (int z = first; z <= last; ++z) {
    const HeadLayout& h = e->layouts[z];
    if (h.phase_count < 1 || h.divisor < 1) return 0;
    // With a body divisor of 3 the granularity is 6, so zones may use divisors 1, 2, 3 or 6, but
    // not 4.
    if (granularity % h.divisor != 0) return 0;
    for (int g = 0; g < 5; ++g)
      if (h.groups[g] < 0) return 0;
  }
  return 1;
}

// Flag 1 tries band_mem_alloc2, flag 2 uses band_mem_alloc if there is no block yet, and flag 4
// clears the block. A size of 0 or less gives null.
void* engine_alloc(int32_t size, int32_t flags) {
  if (size <= 0) return nullptr;
  void* block = (flags & 1) ? band_mem_alloc2(size) : nullptr;
  if (!block && (flags & 2)) block = band_mem_alloc(size);
  if (block && (flags & 4)) std::memset(block, 0, static_cast<size_t>(size));
  return block;
}

void engine_free(void* block) {
  if (block) band_mem_free(block);
}

// On success the caller owns the engine and must pass it to weave_destroy; on failure *out is left
// untouched. Buffers and phase tables are not made here, which lets weave_query_memory use it
// cheaply.
int weave_create(WeaveEngine** out, ChannelLayout layout, uint16_t x_dpi, uint16_t y_dpi,
                 ModeClass mode_class, uint32_t option_flags, uint32_t start_column,
                 uint32_t bytes_per_line, int32_t page_length, EngineSink* context,
                 const HeadOffsetOption* option) {
  // A page length of 0 is allowed for weave_query_memory; open_engine refuses it itself. Zero
  // resolutions must stop here because later steps divide by them.
  if (x_dpi == 0 || y_dpi == 0 || bytes_per_line > static_cast<uint32_t>(kMaxLineBytes) ||
      start_column > kMaxStartColumn || page_length < 0 || page_length > kMaxPageLines)
    return 0;
  // Flags 7 include clearing, on which weave_destroy relies when a later step fails.
  auto* e = static_cast<WeaveEngine*>(engine_alloc(sizeof(WeaveEngine), 7));
  if (!e) return 0;
  e->context = static_cast<EngineSink*>(rsc_context_open(context));
  bool ok = e->context != nullptr;
  if (ok) {
    weave_init_params(e, layout, x_dpi, y_dpi, mode_class, option_flags, start_column,
                      bytes_per_line, page_length);
    // As unsigned, a negative layout fails the range check before it can index kLayouts.
    const uint32_t l = static_cast<uint32_t>(layout);
    ok = l < 8 && kLayouts[l].valid;
    if (ok) e->par.channel_count = kLayouts[l].channels;
  }
  ok = ok && weave_read_head_offsets(e, option) && weave_read_print_params(e);
  if (ok) {
    // Applied after the print parameters, which would otherwise overwrite it. A negative min_run
    // turns compression on.
    if (option_flags & 0x40) e->sw.min_run = -3;
    e->sw.compression = e->sw.min_run < 0 ? 1 : 0;
  }
  // The order matters: weave_read_modes may clear the offset row before read_channel_offsets uses
  // it, and weave_finish_layout needs the device switches and checked divisors.
  ok = ok && weave_read_device_switches(e) && weave_read_modes(e) && read_channel_offsets(e) &&
       weave_config_valid(e) && weave_finish_layout(e);
  if (!ok) {
    weave_destroy(e);
    return 0;
  }
  e->opened_page_length = page_length;
  e->gap_skip = 1;
  *out = e;
  return 1;
}
