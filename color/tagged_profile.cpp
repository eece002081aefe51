// Readers of the tagged resources: colour profiles (format byte '5'), pre-LUTs
// and matrices. Each is a table of four-character tags with data offsets.
#include <cstring>

#include "color/profile_common.h"
#include "platform/platform.h"

namespace {

// The "clut" tag of a profile, checked and located.
struct ProfileClut {
  int inputs;  // 3 or 4
  int channels;
  int32_t lut_type;
  int g[4];
  const uint8_t* ids;    // channel ids
  const uint8_t* nodes;  // node bytes of every axis in order
  const uint8_t* table;
  uint32_t table_bytes;
};

// Reads a profile "clut". The black ramp and the table passes address the
// grey diagonal with one grid count, so the colour axes must share it.
bool read_profile_clut(const uint8_t* t, ProfileClut& out) {
  out.inputs = t[4] == 3 ? 3 : 4;
  out.channels = t[5];
  out.lut_type = t[6] == 2 ? 1 : t[6];
  for (int a = 0; a < 4; ++a) out.g[a] = a < out.inputs ? t[7 + a] : 1;
  if (out.channels < 1 || out.channels > kMaxChannels) return false;
  if (out.g[0] != out.g[1] || out.g[0] != out.g[2]) return false;
  out.ids = t + 7 + out.inputs;
  out.nodes = out.ids + out.channels;
  const uint8_t* n = out.nodes;
  for (int a = 0; a < out.inputs; ++a) {
    if (!valid_axis(n, out.g[a])) return false;
    n += out.g[a];
  }
  out.table = n;
  const uint64_t bytes = static_cast<uint64_t>(out.g[0]) * out.g[1] * out.g[2] * out.g[3] *
                         static_cast<uint64_t>(out.channels);
  if (bytes > kMaxTableBytes) return false;
  out.table_bytes = static_cast<uint32_t>(bytes);
  return true;
}

void store_profile_clut(ColorConvContext* ctx, const ProfileClut& clut) {
  ColorLut3D* lut = ctx->lut;
  lut->lut_type = clut.lut_type;
  lut->channel_count = clut.channels;
  for (int a = 0; a < 4; ++a) lut->grid_count[a] = clut.g[a];
  std::memset(lut->channel_ids, 0xFF, sizeof lut->channel_ids);
  for (int k = 0; k < clut.channels; ++k) {
    lut->channel_ids[k] = clut.ids[k];
    if (clut.ids[k] == 0) ctx->black_position = static_cast<int16_t>(k);
  }
  const uint8_t* n = clut.nodes;
  for (int a = 0; a < clut.inputs; ++a) {
    std::memcpy(lut->grid_nodes[a], n, static_cast<size_t>(clut.g[a]));
    n += clut.g[a];
  }
}

// Fills the grey curve's fields from "egry"; false when it does not fit.
bool read_grey_curve(const uint8_t* t, GreyCurve* curve) {
  const int n = t[5];
  const int m = t[7];
  if (n < 1 || n > kMaxChannels || m < 1) return false;
  curve->channel_count = n;
  curve->node_count = m;
  curve->level = read_le16(t + 8);
  // One byte of bit depth; the bytes up to the channel list are not read.
  curve->value_bits = t[10];
  std::memcpy(curve->nodes, t + 14 + n, static_cast<size_t>(m));
  return true;
}

}  // namespace

int32_t color_load_tagged_profile(ColorConvContext* ctx, const uint8_t* p) {
  ColorLut3D* lut = ctx->lut;
  lut->profile_id = ctx->profile_id;
  lut->halftone_id = ctx->halftone_id;

  ProfileClut clut = {};
  bool has_clut = false, bad = false;
  const uint8_t *mlut = nullptr, *cgry = nullptr, *gmcn = nullptr, *egry = nullptr;
  const bool ink_set = ctx->options.ink_set != 0;
  GraphControls& gc = ctx->controls;
  const int32_t walked = walk_tags(p, [&](const TagEntry& e) {
    const uint8_t* t = e.data;
    if (is_tag(e, "dncn")) {
      for (int i = 0; i < 4; ++i) gc.density[i] = static_cast<int8_t>(t[4 + i]);
    } else if (is_tag(e, "hucn")) {
      for (int i = 0; i < 3; ++i) gc.hue[i] = static_cast<int8_t>(t[4 + i]);
    } else if (is_tag(e, "chcn")) {
      gc.chroma = static_cast<int8_t>(t[4]);
    } else if ((is_tag(e, "cdbg") && ink_set) || (is_tag(e, "mdbg") && !ink_set)) {
      lut->density_low = read_le16(t + 4);
      lut->density_full = read_le16(t + 6);
    } else if (is_tag(e, "clut")) {
      bad = !read_profile_clut(t, clut);
      has_clut = true;
    } else if (is_tag(e, "mlut")) {
      mlut = t;
    } else if (is_tag(e, "cgry")) {
      cgry = t;
    } else if (is_tag(e, "gmcn")) {
      gmcn = t;
    } else if (is_tag(e, "cspc") || is_tag(e, "csin")) {
      for (int i = 0; i < 9; ++i) ctx->profile_matrix[i] = read_le16(t + 4 + 2 * i);
    } else if (is_tag(e, "gama")) {
      ctx->profile_gamma = read_le16(t + 4);
    } else if (is_tag(e, "egry")) {
      egry = t;
    }
  });
  if (walked != 0) return walked;
  if (bad) return kColorBadResource;
  if (has_clut) store_profile_clut(ctx, clut);
  GreyCurve* curve = lut->grey_curve;
  if (egry && !read_grey_curve(egry, curve)) return kColorBadResource;

  lut->dot_curve_id = ctx->dot_curve_id;
  lut->halftone_id2 = ctx->halftone_id2;
  lut->extra_handle = nullptr;
  lut->color_input = page_color_input(ctx);

  // Without "clut" the table is empty, which handle memory refuses (257).
  uint8_t* data;
  if (int32_t rc = alloc_locked(has_clut ? clut.table_bytes : 0, &lut->data_handle, &data))
    return rc;
  lut->data = data;
  if (egry) {
    const size_t values = static_cast<size_t>(curve->node_count) * curve->channel_count;
    uint8_t* block;
    if (int32_t rc = alloc_locked(values * 2, &curve->values_handle, &block)) return rc;
    curve->values = reinterpret_cast<uint16_t*>(block);
  } else {
    if (int32_t rc = release_block(lut->grey_curve_handle)) return rc;
    lut->grey_curve_handle = nullptr;
    lut->grey_curve = nullptr;
  }
  const size_t row_bytes = static_cast<size_t>(lut->grid_count[0]) * lut->channel_count;
  if (int32_t rc = alloc_locked(row_bytes, &ctx->grey_rows_handle, &ctx->grey_rows)) return rc;

  std::memcpy(lut->data, clut.table, clut.table_bytes);
  if (egry) {
    const uint8_t* v = egry + 14 + curve->channel_count + curve->node_count;
    const int values = curve->node_count * curve->channel_count;
    for (int i = 0; i < values; ++i) curve->values[i] = static_cast<uint16_t>(read_le16(v + 2 * i));
  }
  if (mlut && lut->color_input == 0 && takes_black_ramp(lut->lut_type)) {
    if (int32_t rc = apply_black_ramp(ctx, mlut + 8 + mlut[7])) return rc;
  }
  const bool graph = ctx->params.matching_type == 2;
  if (cgry && graph && lut->color_input == 1 && ctx->params.page_reserved == 0)
    std::memcpy(ctx->grey_rows, cgry + 8 + cgry[5] + cgry[7], row_bytes);
  ctx->memory_colors[0] = 0xFF;
  if (gmcn && graph) std::memcpy(ctx->memory_colors, gmcn + 6, 256);
  return 0;
}

int32_t color_load_prelut(ColorConvContext*, const uint8_t* p, ClutTable* table) {
  table->data_handle = nullptr;
  int32_t rc = 0;
  const uint8_t* source = nullptr;
  uint32_t bytes = 0;
  const int32_t walked = walk_tags(p, [&](const TagEntry& e) {
    if (rc != 0 || !is_tag(e, "clut")) return;
    const uint8_t* t = e.data;
    const int c = t[5];
    const int g[3] = {t[7], t[8], t[9]};
    // The lookups write channels 0..2 back, so a pre-LUT needs three.
    if (c < 3 || c > kMaxChannels) {
      rc = kColorBadResource;
      return;
    }
    const uint8_t* n = t + 10 + c;
    for (int a = 0; a < 3; ++a) {
      if (!valid_axis(n, g[a])) {
        rc = kColorBadResource;
        return;
      }
      n += g[a];
    }
    // A repeated "clut" replaces the earlier one.
    if ((rc = release_block(table->data_handle)) != 0) return;
    table->data_handle = nullptr;
    table->data = nullptr;
    table->channel_count = c;
    n = t + 10 + c;
    for (int a = 0; a < 3; ++a) {
      table->grid_count[a] = g[a];
      for (int i = 0; i < g[a]; ++i) table->nodes[a][i] = n[i];
      n += g[a];
    }
    bytes = static_cast<uint32_t>(g[0] * g[1] * g[2] * c);
    source = n;
    rc = alloc_locked(bytes, &table->data_handle, &table->data);
  });
  if (walked != 0) return walked;
  if (rc != 0) return rc;
  if (!source) return kColorBadResource;
  std::memcpy(table->data, source, bytes);
  return 0;
}

int32_t color_load_matrix(ColorConvContext* ctx, const uint8_t* p) {
  bool has_clut = false, has_gamma = false;
  const int32_t walked = walk_tags(p, [&](const TagEntry& e) {
    if (is_tag(e, "clut")) {
      for (int i = 0; i < 9; ++i) ctx->matrix[i] = read_le16(e.data + 4 + 2 * i);
      has_clut = true;
    } else if (is_tag(e, "gama")) {
      ctx->matrix_gamma = e.data[4];
      has_gamma = true;
    }
  });
  if (walked != 0) return walked;
  return has_clut && has_gamma ? 0 : kColorBadResource;
}
