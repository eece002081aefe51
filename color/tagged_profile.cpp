// Readers of the tagged resources: colour profiles (format byte '5'), pre-LUTs
// and matrices. Each is a table of four-character tags with data offsets.
#include <cstring>

#include "color/profile_common.h"
#include "platform/platform.h"

namespace {

// Table bytes of a profile "clut": g1 g2 g3 (g4) channels, at most the table limit.
uint64_t profile_table_bytes(const uint8_t* t) {
  // With three inputs there is no fourth grid byte: offset 10 already holds the first channel id,
  // so it must not enter the product.
  const uint64_t g4 = t[4] == 3 ? 1 : t[10];
  // Five byte factors can reach 255^5, far beyond 32 bits, so the product starts from a 64-bit
  // value.
  const uint64_t bytes = uint64_t{t[7]} * t[8] * t[9] * g4 * t[5];
  // The cap limits the reach alone; read_profile_clut computes the product again and refuses a
  // table above the limit.
  return bytes < kMaxTableBytes ? bytes : kMaxTableBytes;
}

// Table bytes of a pre-LUT "clut": g1 g2 g3 channels.
uint64_t prelut_table_bytes(const uint8_t* t) { return uint64_t{t[7]} * t[8] * t[9] * t[5]; }

// The longest data of each profile tag, from T.
constexpr TagReach kProfileTags[] = {
    {"dncn", 8, nullptr},
    {"hucn", 7, nullptr},
    {"chcn", 5, nullptr},
    {"cdbg", 8, nullptr},
    {"mdbg", 8, nullptr},
    {"clut", 7 + 4 + kMaxChannels + 4 * kMaxGridCount, profile_table_bytes},
    {"mlut", 8 + 255 + kMaxGridCount, nullptr},
    {"cgry", 8 + 255 + 255 + kMaxGridCount* kMaxChannels, nullptr},
    {"gmcn", 6 + 256, nullptr},
    {"cspc", 22, nullptr},
    {"csin", 22, nullptr},
    {"gama", 6, nullptr},
    {"egry", 14 + kMaxChannels + 255 + 2 * 255 * kMaxChannels, nullptr},
};

constexpr TagReach kPrelutTags[] = {
    {"clut", 10 + kMaxChannels + 3 * kMaxGridCount, prelut_table_bytes},
};

// Nine 16-bit matrix values after the four tag characters make 22 bytes; the gamma here is a
// single byte at offset 4, unlike the 16-bit gamma of a profile.
constexpr TagReach kMatrixTags[] = {
    {"clut", 22, nullptr},
    {"gama", 5, nullptr},
};

// The "clut" tag of a profile, checked and located.
struct ProfileClut {
  int inputs;  // 3 or 4
  int channels;
  int32_t lut_type;
  int g[4];
  // ids, nodes and table point into the resource itself, so the struct is usable only while the
  // resource stays in place.
  const uint8_t* ids;    // channel ids
  const uint8_t* nodes;  // node bytes of every axis in order
  const uint8_t* table;
  uint32_t table_bytes;
};

// Reads a profile "clut". The black ramp and the table passes address the
// grey diagonal with one grid count, so the colour axes must share it.
bool read_profile_clut(const uint8_t* t, uint64_t room, ProfileClut& out) {
  // The fixed bytes must be present before the input, channel and grid counts can be read from
  // them.
  if (room < kTableHeader) return false;
  // A count other than 3 is read as four inputs.
  out.inputs = t[4] == 3 ? 3 : 4;
  out.channels = t[5];
  // Type 2 is folded into type 1 here, so store_profile_clut never writes a 2 into the table.
  out.lut_type = t[6] == 2 ? 1 : t[6];
  // An unused fourth axis counts as one node, which lets the size product below serve three and
  // four inputs alike.
  for (int a = 0; a < 4; ++a) out.g[a] = a < out.inputs ? t[7 + a] : 1;
  if (out.channels < 1 || out.channels > kMaxChannels) return false;
  if (out.g[0] != out.g[1] || out.g[0] != out.g[2]) return false;
  const uint64_t header = 7 + static_cast<uint64_t>(out.inputs) + out.channels;
  uint64_t node_bytes = 0;
  for (int a = 0; a < out.inputs; ++a) node_bytes += static_cast<uint64_t>(out.g[a]);
  // The lists must fit before valid_axis reads them. Three inputs, four channels and 17 nodes per
  // axis need 7 + 3 + 4 = 14 header bytes and 51 node bytes, 65 in all.
  if (room < header + node_bytes) return false;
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
  // This subtraction cannot wrap, because n - t equals the header and node bytes already found to
  // fit. In the same example the table needs 17 x 17 x 17 x 4 = 19652 bytes more.
  if (room - static_cast<uint64_t>(n - t) < bytes) return false;
  out.table_bytes = static_cast<uint32_t>(bytes);
  return true;
}

// Copies only the shape of a clut that read_profile_clut has accepted; the table bytes follow once
// the loader has allocated their block.
void store_profile_clut(ColorConvContext* ctx, const ProfileClut& clut) {
  ColorLut3D* lut = ctx->lut;
  lut->lut_type = clut.lut_type;
  lut->channel_count = clut.channels;
  for (int a = 0; a < 4; ++a) lut->grid_count[a] = clut.g[a];
  // Slots past channel_count keep 0xFF, which cannot be mistaken for id 0, the one tested for
  // below.
  std::memset(lut->channel_ids, 0xFF, sizeof lut->channel_ids);
  for (int k = 0; k < clut.channels; ++k) {
    lut->channel_ids[k] = clut.ids[k];
    // If id 0 occurs twice the last position wins; if it does not occur, black_position keeps its
    // earlier value.
    if (clut.ids[k] == 0) ctx->black_position = static_cast<int16_t>(k);
  }
  const uint8_t* n = clut.nodes;
  for (int a = 0; a < clut.inputs; ++a) {
    std::memcpy(lut->grid_nodes[a], n, static_cast<size_t>(clut.g[a]));
    n += clut.g[a];
  }
}

// Fills the grey curve's fields from "egry"; false when it does not fit.
bool read_grey_curve(const uint8_t* t, uint64_t room, GreyCurve* curve) {
  if (room < 14) return false;
  const int n = t[5];
  const int m = t[7];
  if (n < 1 || n > kMaxChannels || m < 1) return false;
  // Channel list, node levels and two bytes per value must all fit before a field is written. Four
  // channels and 17 nodes need 14 + 4 + 17 + 136 = 171 bytes.
  if (room < 14 + static_cast<uint64_t>(n) + m + 2 * static_cast<uint64_t>(m) * n) return false;
  curve->channel_count = n;
  curve->node_count = m;
  curve->level = read_le16(t + 8);
  // One byte of bit depth; the bytes up to the channel list are not read.
  curve->value_bits = t[10];
  // The n bytes of the channel list are stepped over, not stored.
  std::memcpy(curve->nodes, t + 14 + n, static_cast<size_t>(m));
  return true;
}

}  // namespace

// Works in stages: the walk stores small controls straight into ctx and remembers the larger tags,
// then sizes are checked, blocks allocated and data copied. An error can therefore leave ctx
// partly filled. lut->grey_curve must point to a curve on entry if the profile has an "egry".
int32_t color_load_tagged_profile(ColorConvContext* ctx, const uint8_t* p) {
  ColorLut3D* lut = ctx->lut;
  lut->profile_id = ctx->profile_id;
  lut->halftone_id = ctx->halftone_id;

  ProfileClut clut = {};
  // The callback returns nothing to the walk, so a malformed tag is recorded in bad, which stays
  // set, and is acted on afterwards.
  bool has_clut = false, bad = false;
  // Tags whose data is read after the walk, with the room each has.
  TagEntry mlut = {}, cgry = {}, gmcn = {}, egry = {};
  const bool ink_set = ctx->options.ink_set != 0;
  GraphControls& gc = ctx->controls;
  const int32_t walked = walk_tags(p, kProfileTags, [&](const TagEntry& e) {
    const uint8_t* t = e.data;
    // Every fixed-size tag needs its whole data within the room.
    auto fits = [&](uint64_t bytes) {
      if (e.room >= bytes) return true;
      bad = true;
      return false;
    };
    if (is_tag(e, "dncn")) {
      if (fits(8))
        for (int i = 0; i < 4; ++i) gc.density[i] = static_cast<int8_t>(t[4 + i]);
    } else if (is_tag(e, "hucn")) {
      if (fits(7))
        for (int i = 0; i < 3; ++i) gc.hue[i] = static_cast<int8_t>(t[4 + i]);
    } else if (is_tag(e, "chcn")) {
      if (fits(5)) gc.chroma = static_cast<int8_t>(t[4]);
    } else if ((is_tag(e, "cdbg") && ink_set) || (is_tag(e, "mdbg") && !ink_set)) {
      if (fits(8)) {
        lut->density_low = read_le16(t + 4);
        lut->density_full = read_le16(t + 6);
      }
    } else if (is_tag(e, "clut")) {
      if (!read_profile_clut(t, e.room, clut)) bad = true;
      has_clut = true;
    } else if (is_tag(e, "mlut")) {
      // Only the header with its skip byte is checked here. The rest depends on the grid count,
      // and "clut" may come later in the walk.
      if (fits(8)) mlut = e;
    } else if (is_tag(e, "cgry")) {
      if (fits(8)) cgry = e;
    } else if (is_tag(e, "gmcn")) {
      if (fits(6 + 256)) gmcn = e;
    } else if (is_tag(e, "cspc") || is_tag(e, "csin")) {
      // Both tags fill the same nine values, so if a profile has both, the one walked last stands.
      if (fits(22))
        for (int i = 0; i < 9; ++i) ctx->profile_matrix[i] = read_le16(t + 4 + 2 * i);
    } else if (is_tag(e, "gama")) {
      if (fits(6)) ctx->profile_gamma = read_le16(t + 4);
    } else if (is_tag(e, "egry")) {
      egry = e;
    }
  });
  if (walked != 0) return walked;
  if (bad) return kColorBadResource;
  if (has_clut) store_profile_clut(ctx, clut);
  // The black ramp and the grey rows follow a skip byte of their own.
  const uint64_t ramp_bytes = has_clut ? static_cast<uint64_t>(clut.g[0]) : 0;
  // One byte per channel for each node of the first axis, the same amount as row_bytes below, so
  // this check covers the later copy into grey_rows.
  const uint64_t row_need = ramp_bytes * (has_clut ? clut.channels : 0);
  // With 17 nodes and a skip of 10 the tag needs 8 + 10 + 17 = 35 bytes.
  if (mlut.data && mlut.room < 8 + uint64_t{mlut.data[7]} + ramp_bytes) return kColorBadResource;
  // Two skip lengths, at offsets 5 and 7, lie before the grey rows.
  if (cgry.data && cgry.room < 8 + uint64_t{cgry.data[5]} + cgry.data[7] + row_need)
    return kColorBadResource;
  GreyCurve* curve = lut->grey_curve;
  if (egry.data && !read_grey_curve(egry.data, egry.room, curve)) return kColorBadResource;

  lut->dot_curve_id = ctx->dot_curve_id;
  lut->halftone_id2 = ctx->halftone_id2;
  lut->extra_handle = nullptr;
  lut->color_input = page_color_input(ctx);

  // Without "clut" the table is empty, which handle memory refuses (257).
  uint8_t* data;
  if (int32_t rc = alloc_locked(has_clut ? clut.table_bytes : 0, &lut->data_handle, &data))
    return rc;
  lut->data = data;
  if (egry.data) {
    const size_t values = static_cast<size_t>(curve->node_count) * curve->channel_count;
    uint8_t* block;
    if (int32_t rc = alloc_locked(values * 2, &curve->values_handle, &block)) return rc;
    curve->values = reinterpret_cast<uint16_t*>(block);
  } else {
    // Without "egry" the curve structure is given back, and both its handle and its pointer are
    // cleared so that nothing follows them to the released block.
    if (int32_t rc = release_block(lut->grey_curve_handle)) return rc;
    lut->grey_curve_handle = nullptr;
    lut->grey_curve = nullptr;
  }
  const size_t row_bytes = static_cast<size_t>(lut->grid_count[0]) * lut->channel_count;
  if (int32_t rc = alloc_locked(row_bytes, &ctx->grey_rows_handle, &ctx->grey_rows)) return rc;

  std::memcpy(lut->data, clut.table, clut.table_bytes);
  if (egry.data) {
    const uint8_t* v = egry.data + 14 + curve->channel_count + curve->node_count;
    const int values = curve->node_count * curve->channel_count;
    // Values are assembled from bytes because their offset in the resource may be odd.
    for (int i = 0; i < values; ++i) curve->values[i] = static_cast<uint16_t>(read_le16(v + 2 * i));
  }
  if (mlut.data && lut->color_input == 0 && takes_black_ramp(lut->lut_type)) {
    if (int32_t rc = apply_black_ramp(ctx, mlut.data + 8 + mlut.data[7])) return rc;
  }
  const bool graph = ctx->params.matching_type == 2;
  if (cgry.data && graph && lut->color_input == 1 && ctx->params.page_reserved == 0)
    std::memcpy(ctx->grey_rows, cgry.data + 8 + cgry.data[5] + cgry.data[7], row_bytes);
  // Set first so that a "gmcn" copy can overwrite it; otherwise 0xFF remains in the first entry.
  ctx->memory_colors[0] = 0xFF;
  if (gmcn.data && graph) std::memcpy(ctx->memory_colors, gmcn.data + 6, 256);
  return 0;
}

int32_t color_load_prelut(ColorConvContext*, const uint8_t* p, ClutTable* table) {
  // An incoming handle is dropped without release, so table must not own a block on entry. From
  // here on the handle is null or belongs to this walk.
  table->data_handle = nullptr;
  int32_t rc = 0;
  const uint8_t* source = nullptr;
  uint32_t bytes = 0;
  const int32_t walked = walk_tags(p, kPrelutTags, [&](const TagEntry& e) {
    // The first error sticks: later tags are skipped, since the callback cannot end the walk
    // itself.
    if (rc != 0 || !is_tag(e, "clut")) return;
    const uint8_t* t = e.data;
    if (e.room < kTableHeader) {
      rc = kColorBadResource;
      return;
    }
    const int c = t[5];
    const int g[3] = {t[7], t[8], t[9]};
    // The lookups write channels 0..2 back, so a pre-LUT needs three.
    if (c < 3 || c > kMaxChannels ||
        e.room < 10 + static_cast<uint64_t>(c) + g[0] + g[1] + g[2] + prelut_table_bytes(t)) {
      rc = kColorBadResource;
      return;
    }
    // The channel ids are stepped over; a pre-LUT keeps only their count.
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
    // Back to the first node, since the checking loop above has moved n to the start of the table.
    n = t + 10 + c;
    for (int a = 0; a < 3; ++a) {
      table->grid_count[a] = g[a];
      for (int i = 0; i < g[a]; ++i) table->nodes[a][i] = n[i];
      n += g[a];
    }
    bytes = static_cast<uint32_t>(g[0] * g[1] * g[2] * c);
    // Only the position is kept; the copy waits until the walk is over, so of several "clut" tags
    // just the last is copied.
    source = n;
    rc = alloc_locked(bytes, &table->data_handle, &table->data);
  });
  if (walked != 0) return walked;
  if (rc != 0) return rc;
  // No "clut" was met, so there is no table to copy.
  if (!source) return kColorBadResource;
  std::memcpy(table->data, source, bytes);
  return 0;
}

// Values go into ctx as they are met, so a failed load may already have replaced the matrix or the
// gamma.
int32_t color_load_matrix(ColorConvContext* ctx, const uint8_t* p) {
  bool has_clut = false, has_gamma = false;
  bool bad = false;
  const int32_t walked = walk_tags(p, kMatrixTags, [&](const TagEntry& e) {
    if (is_tag(e, "clut")) {
      if (e.room < 22) {
        bad = true;
        return;
      }
      for (int i = 0; i < 9; ++i) ctx->matrix[i] = read_le16(e.data + 4 + 2 * i);
      has_clut = true;
    } else if (is_tag(e, "gama")) {
      if (e.room < 5) {
        bad = true;
        return;
      }
      ctx->matrix_gamma = e.data[4];
      has_gamma = true;
    }
  });
  if (walked != 0) return walked;
  if (bad) return kColorBadResource;
  // Both tags are required; a matrix without its gamma, or the reverse, is refused.
  return has_clut && has_gamma ? 0 : kColorBadResource;
}
