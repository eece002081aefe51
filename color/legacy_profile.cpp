// Reader of legacy colour profiles (format bytes '2', '3' and 128): a fixed
// header, one grid count for the three colour axes, an optional fourth axis.
#include <cstring>

#include "color/profile_common.h"
#include "platform/platform.h"

namespace {

constexpr uint8_t kFourInputFormat = 128;

int16_t read_be16(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>((p[0] << 8) | p[1]));
}

// Where the parts of a legacy profile lie, from its header.
struct LegacyLayout {
  int g[4];
  int channels;
  const uint8_t* nodes;  // g1 + g2 + g3 (+ g4) node bytes
  const uint8_t* table;  // table data
  uint32_t table_bytes;
};

// Reads and checks the grid header. The data offset is computed from g1
// alone, so the three colour axes must share it.
bool read_layout(const uint8_t* p, bool four_input, LegacyLayout& out) {
  out.g[0] = p[72];
  out.g[1] = p[73];
  out.g[2] = p[74];
  out.g[3] = four_input ? p[75] : 1;
  out.channels = four_input ? p[76] : p[75];
  if (out.g[0] != out.g[1] || out.g[0] != out.g[2]) return false;
  if (out.channels < 1 || out.channels > kMaxChannels) return false;
  if (out.g[3] < 1 || out.g[3] > kMaxGridCount) return false;
  out.nodes = p + (four_input ? 77 : 76);
  const uint8_t* n = out.nodes;
  for (int a = 0; a < 3; ++a) {
    if (!valid_axis(n, out.g[a])) return false;
    n += out.g[a];
  }
  if (out.g[3] > 1 && !valid_axis(n, out.g[3])) return false;
  out.table = four_input ? p + 77 + 3 * out.g[0] + out.g[3] : p + 76 + 3 * out.g[0];
  const uint64_t bytes = static_cast<uint64_t>(out.g[0]) * out.g[1] * out.g[2] * out.g[3] *
                         static_cast<uint64_t>(out.channels);
  if (bytes > kMaxTableBytes) return false;
  out.table_bytes = static_cast<uint32_t>(bytes);
  return true;
}

// Bytes from the start of the profile to the end of the parts its format
// gives: header, nodes, table, black ramp, grey rows and memory colours.
uint64_t legacy_parts_end(const uint8_t* p, uint8_t format, const LegacyLayout& layout) {
  const uint64_t g1 = static_cast<uint64_t>(layout.g[0]);
  uint64_t end = static_cast<uint64_t>(layout.table - p) + layout.table_bytes + g1;
  if (format == '2' || format == '3') end += g1 * static_cast<uint64_t>(layout.channels);
  if (format == '3') end += 256;
  return end;
}

}  // namespace

int32_t color_load_legacy_profile(ColorConvContext* ctx, const uint8_t* p) {
  ColorLut3D* lut = ctx->lut;
  lut->profile_id = ctx->profile_id;
  lut->halftone_id = ctx->halftone_id;
  const uint8_t format = p[15];
  ctx->format_byte = format;

  LegacyLayout layout;
  if (!read_layout(p, format == kFourInputFormat, layout)) return kColorBadResource;
  const int32_t lut_type = p[24] == 2 ? 1 : p[24];
  // Type 4 keeps black in channel 5; the entry must have one.
  const int black = lut_type == 4 ? 5 : layout.channels - 1;
  if (black >= layout.channels) return kColorBadResource;
  const uint32_t extra_offset = read_le32(p + 16);
  const uint32_t extra_length = read_le32(p + 20);
  // The block lies within the profile's own parts, or just after them.
  if (extra_length > kMaxExtraBlock || extra_offset > legacy_parts_end(p, format, layout))
    return kColorBadResource;

  if (extra_length != 0) {
    // The halftone engines read fixed offsets of the block without knowing
    // its length: a short block is kept zero-padded rather than refused, so
    // that the short blocks that carry only a form-1 id stay usable.
    const uint32_t room = extra_length < kExtraBlockMinBytes ? kExtraBlockMinBytes : extra_length;
    void* handle;
    uint8_t* block;
    if (int32_t rc = alloc_locked(room, &handle, &block)) return rc;
    std::memcpy(block, p + extra_offset, extra_length);
    lut->extra_block = block;
    lut->extra_handle = handle;
  } else {
    lut->extra_handle = nullptr;
  }

  lut->lut_type = lut_type;
  GraphControls& gc = ctx->controls;
  for (int i = 0; i < 4; ++i) gc.density[i] = p[32 + i];
  for (int i = 0; i < 3; ++i) gc.hue[i] = static_cast<int8_t>(p[36 + i]);
  gc.chroma = static_cast<int8_t>(p[39]);
  for (int i = 0; i < 3; ++i) gc.legacy[i] = static_cast<int8_t>(p[42 + i]);
  lut->density_low = read_be16(p + 48);
  lut->density_full = read_be16(p + 50);
  for (int i = 0; i < 4; ++i) lut->legacy_values[i] = read_be16(p + 64 + 2 * i);
  for (int a = 0; a < 4; ++a) lut->grid_count[a] = layout.g[a];
  lut->channel_count = layout.channels;
  ctx->black_position = static_cast<int16_t>(black);

  const uint8_t* n = layout.nodes;
  const int axes = format == kFourInputFormat ? 4 : 3;
  for (int a = 0; a < axes; ++a) {
    std::memcpy(lut->grid_nodes[a], n, static_cast<size_t>(layout.g[a]));
    n += layout.g[a];
  }
  lut->color_input = page_color_input(ctx);

  uint8_t* data;
  if (int32_t rc = alloc_locked(layout.table_bytes, &lut->data_handle, &data)) return rc;
  lut->data = data;
  const size_t row_bytes = static_cast<size_t>(layout.g[0]) * layout.channels;
  if (int32_t rc = alloc_locked(row_bytes, &ctx->grey_rows_handle, &ctx->grey_rows)) return rc;
  std::memcpy(lut->data, layout.table, layout.table_bytes);

  const uint8_t* ramp = layout.table + layout.table_bytes;
  if (lut->color_input == 0 && takes_black_ramp(lut_type)) {
    if (int32_t rc = apply_black_ramp(ctx, ramp)) return rc;
  }
  const uint8_t* grey_rows = ramp + layout.g[0];
  const bool graph = ctx->params.matching_type == 2;
  if (graph && lut->color_input == 1 && (format == '2' || format == '3') &&
      ctx->params.page_reserved == 0)
    std::memcpy(ctx->grey_rows, grey_rows, row_bytes);
  if (graph && format == '3') std::memcpy(ctx->memory_colors, grey_rows + row_bytes, 256);

  if (int32_t rc = release_block(lut->grey_curve_handle)) return rc;
  lut->grey_curve_handle = nullptr;
  lut->grey_curve = nullptr;
  return 0;
}
