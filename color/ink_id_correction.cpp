// Ink-ID correction: the page's records, the resource steps (ink map, ID
// data, second profile index, dot-size curve, correction curves) and the
// correction of the colour table and its grey curve.
#include "color/ink_id_correction.h"

#include <cstdlib>
#include <cstring>

#include "color/color_context.h"
#include "color/profile_common.h"
#include "platform/platform.h"

namespace {

constexpr int32_t kNoResource = -1;
constexpr uint8_t kRecordEnd = 0xFE;
constexpr uint8_t kListEnd = 0xFF;
constexpr uint8_t kNoPosition = 0xFF;
constexpr uint8_t kIdLimit = 0x80;
// Index versions from which the correction ids come from the index row.
constexpr int16_t kRowIdsVersion = 500;
// Most entries read from the ink-map resource, which comes without a length.
constexpr int kMaxInkMapEntries = 256;
// Highest rank a correction-curves resource may be asked to hold.
constexpr int32_t kMaxRank = 255;
constexpr int kRowBytes = 256;

// Reads one record "C W : kind ids... 0xFE" into row; false when it breaks the rules.
bool read_record(const uint8_t*& p, int32_t* kind, uint8_t* row, int32_t* count) {
  if (p[0] != 'C' || p[1] != 'W' || p[2] != ':') return false;
  *kind = p[3];
  p += 4;
  int32_t n = 0;
  for (; *p != kRecordEnd; ++p, ++n) {
    if (*p >= kIdLimit || n == kMaxInkIds) return false;
    row[n] = *p;
  }
  ++p;
  *count = n;
  return true;
}

// Reads the page's record list into reported; false when it is unusable.
bool read_record_list(const uint8_t* list, IdCorrection* c) {
  const uint8_t* p = list;
  int32_t count = 0;
  if (!read_record(p, &c->kind, c->reported.values[0], &count)) return false;
  int32_t rows = 1;
  while (*p != kListEnd) {
    if (rows == kMaxIdRows) return false;
    int32_t kind = 0, n = 0;
    if (!read_record(p, &kind, c->reported.values[rows], &n)) return false;
    if (kind != c->kind || n != count) return false;
    ++rows;
  }
  c->reported.count = count;
  c->reported.rows = rows;
  return true;
}

// Resource 980: entries {kind; table rows...; 0xFE}, ended by 0xFF. The
// entries of the page's kind are copied into the ink map from position 0.
int32_t read_ink_map(IdCorrection* c, const uint8_t* data) {
  for (int i = 0; i < kMaxInkIds; ++i) c->ink_map[i] = static_cast<uint8_t>(i);
  const uint8_t* p = data;
  for (int e = 0; e < kMaxInkMapEntries && *p != kListEnd; ++e) {
    const bool ours = *p++ == c->kind;
    int n = 0;
    for (; *p != kRecordEnd; ++p, ++n) {
      // An entry of more than 20 rows ends the reading; the map keeps what it has.
      if (n == kMaxInkIds) return 0;
      if (!ours) continue;
      if (*p >= kMaxInkIds) return kColorBadResource;
      c->ink_map[n] = *p;
    }
    ++p;
  }
  return 0;
}

void set_presets(IdPresets* p, int32_t type) {
  switch (type) {
    case 2:
      *p = {1, 0, 32, 36, 0};
      break;
    case 3:
      *p = {1, 0, 25, 50, 0};
      break;
    default:
      *p = {2, 3, 30, 20, 0};
      break;
  }
}

// Binary ID data: reference IDs for the table's channels and a preset type.
void read_binary_ids(IdCorrection* c, const uint8_t* data) {
  int32_t n = c->table->channel_count == 8 ? 7 : c->table->channel_count;
  if (n > kMaxInkIds) n = kMaxInkIds;
  const bool ids_first = data[0] >= 30 && data[0] <= 70;
  const uint8_t* ids = ids_first ? data : data + 1;
  set_presets(&c->presets, ids_first ? 1 : data[0]);
  c->reference.count = n;
  c->reference.rows = 1;
  std::memcpy(c->reference.values[0], ids, static_cast<size_t>(n));
  c->ink.count = c->reported.count;
  c->ink.rows = 1;
  std::memcpy(c->ink.values[0], c->reported.values[0], kMaxInkIds);
  c->mode = kIdSingle;
}

// Number of mix groups: those before the first without a position.
int32_t mix_group_count(const IdCorrection* c) {
  int32_t g = 0;
  while (g < kMaxInkIds && c->mix_groups[g][0] != kNoPosition) ++g;
  return g;
}

// Replaces each row of list by one value per mix group: the group's ID, or
// the mean of its two IDs.
void mix_list(IdList* list, const IdCorrection* c, int32_t groups) {
  for (int32_t r = 0; r < kMaxIdRows; ++r) {
    uint8_t old[kMaxInkIds];
    std::memcpy(old, list->values[r], sizeof old);
    for (int32_t j = 0; j < groups; ++j) {
      const uint8_t a = c->mix_groups[j][0], b = c->mix_groups[j][1];
      list->values[r][j] = b == kNoPosition ? old[a] : static_cast<uint8_t>((old[a] + old[b]) >> 1);
    }
  }
  list->count = groups;
}

void mix_ids(IdCorrection* c) {
  const int32_t g = mix_group_count(c);
  mix_list(&c->ink, c, g);
  mix_list(&c->reference, c, g);
  for (int i = 0; i < kMaxInkIds; ++i) c->ink_map[i] = static_cast<uint8_t>(i);
}

// Presets the rank computation can use on a curves resource of at most
// kMaxRank + 1 rows.
bool presets_usable(const IdPresets& p) {
  return p.step >= 1 && p.lower_limit >= 0 && p.lower_limit <= kMaxRank && p.upper_limit >= 0 &&
         p.upper_limit <= kMaxRank;
}

// Resource 990: binary reference IDs or an ID text.
int32_t read_id_data(IdCorrection* c, const uint8_t* data) {
  const uint8_t first = data[0];
  if (first <= 9 || (first >= 30 && first <= 70)) {
    read_binary_ids(c, data);
  } else {
    if (std::memcmp(data, "zzzz", 4) != 0) return kColorBadResource;
    if (!parse_ink_id_text(c, data + 4, c->owner->options)) return kColorBadResource;
  }
  if (!presets_usable(c->presets)) return kColorBadResource;
  if (c->mix_flag) mix_ids(c);
  return 0;
}

int32_t rank_of(const IdPresets& p, int32_t difference) {
  int32_t rank = (difference - p.lowest + 50) / p.step;
  if (rank > p.upper_limit) rank = p.upper_limit;
  if (rank < p.lower_limit) rank = p.lower_limit;
  return rank;
}

// Fills the correction rows from the curves resource; false when nothing changes.
bool fill_rows(IdCorrection* c, const uint8_t* curves) {
  const int32_t n = c->reference.count;
  if (c->mode == kIdSingle) {
    bool differs = false;
    for (int32_t i = 0; i < n; ++i)
      if (std::abs(c->ink.values[0][i] - c->reference.values[0][i]) >= c->presets.nc_range)
        differs = true;
    if (!differs) return false;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t rank = rank_of(c->presets, c->ink.values[0][i] - c->reference.values[0][i]);
      std::memcpy(c->table_block + c->ink_map[i] * kRowBytes, curves + rank * kRowBytes, kRowBytes);
    }
    return true;
  }
  for (int32_t i = 0; i < n; ++i) {
    uint8_t* row = c->table_block + c->ink_map[i] * kRowBytes;
    for (int32_t v = 0; v < kRowBytes; ++v) {
      const int32_t rank = rank_of(c->presets, c->level_ids[i][v] - c->reference.values[0][i]);
      row[v] = curves[rank * kRowBytes + v];
    }
  }
  return true;
}

// Maps a grey curve value of the given fraction bits through one row.
uint16_t map_grey_value(uint16_t v, int32_t s, const uint8_t* row) {
  const uint32_t k = static_cast<uint32_t>(v) >> s;
  const uint32_t f = static_cast<uint32_t>(v) & ((1u << s) - 1);
  if (k > 254) return static_cast<uint16_t>(row[255] << s);
  const int32_t base = row[k] << s;
  if (f == 0) return static_cast<uint16_t>(base);
  return static_cast<uint16_t>(static_cast<int32_t>(f) * (row[k + 1] - row[k]) + base);
}

// Maps every table entry, and the grey curve, through the correction rows.
void apply_rows(IdCorrection* c) {
  ColorLut3D* lut = c->table;
  const int32_t n = c->reference.count;
  const int32_t channels = lut->channel_count < n ? lut->channel_count : n;
  size_t nodes = 1;
  for (int a = 0; a < 4; ++a) nodes *= static_cast<size_t>(lut->grid_count[a]);
  const size_t stride = static_cast<size_t>(lut->channel_count);
  if (!lut->data) nodes = 0;
  for (size_t e = 0; e < nodes; ++e) {
    uint8_t* entry = lut->data + e * stride;
    for (int32_t j = 0; j < channels; ++j) entry[j] = c->table_block[j * kRowBytes + entry[j]];
  }
  GreyCurve* curve = lut->grey_curve;
  // Values are read unsigned; depths outside 8..16 bits are left as they are.
  if (!curve || !curve->values || curve->value_bits < 8 || curve->value_bits > 16) return;
  const int32_t s = curve->value_bits - 8;
  const int32_t cn = curve->channel_count;
  const int32_t mapped = cn < n ? cn : n;
  for (int32_t node = 0; node < curve->node_count; ++node)
    for (int32_t j = 0; j < mapped; ++j) {
      uint16_t& v = curve->values[node * cn + j];
      v = map_grey_value(v, s, c->table_block + j * kRowBytes);
    }
}

// Step with the ID data: asks the next resource by mode and index version.
int32_t id_data_step(IdCorrection* c, const uint8_t* data, int32_t* next_id) {
  if (int32_t rc = read_id_data(c, data)) return rc;
  if (!c->mix_flag && c->reported.count != c->reference.count) {
    c->state = kIdFinished;
    return 0;
  }
  const ColorConvContext* owner = c->owner;
  c->state = kIdWaitSecondIndex;
  if (owner->index_version < kRowIdsVersion) {
    if (c->mode == kIdDual) return kColorBadResource;
    *next_id = owner->id_base + kSecondIndexOffset;
    return 0;
  }
  if (c->mode == kIdDual) {
    c->state = kIdWaitDotCurve;
    *next_id = c->table->dot_curve_id;
  } else {
    c->state = kIdWaitCurves;
    *next_id = owner->id_base + owner->id_offset;
  }
  return 0;
}

// Step with the second profile index: its row names the curves resource.
int32_t second_index_step(IdCorrection* c, const uint8_t* data, int32_t* next_id) {
  c->state = kIdWaitCurves;
  // The selection runs on copies, so that the finished table keeps its ids.
  ColorConvContext copy;
  std::memcpy(&copy, c->owner, sizeof copy);
  ColorLut3D table_copy;
  std::memcpy(&table_copy, c->table, sizeof table_copy);
  copy.lut = &table_copy;
  copy.index_kind = 0;
  const int32_t profile = color_select_profile(&copy, data);
  if (profile == 0) return kColorBadResource;
  if (profile < 0) return kColorAllocFailed;
  *next_id = profile;
  return 0;
}

int32_t step(IdCorrection* c, const uint8_t* data, int32_t* next_id) {
  switch (c->state) {
    case kIdFinished:
      return 0;
    case kIdWaitInkMap:
      if (int32_t rc = read_ink_map(c, data)) return rc;
      c->state = kIdWaitIdData;
      *next_id = kIdDataId;
      return 0;
    case kIdWaitIdData:
      return id_data_step(c, data, next_id);
    case kIdWaitSecondIndex:
      return second_index_step(c, data, next_id);
    case kIdWaitDotCurve:
      if (int32_t rc = compute_level_ids(c, data)) return rc;
      c->state = kIdWaitCurves;
      *next_id = c->owner->id_base + c->owner->id_offset;
      return 0;
    default:
      if (fill_rows(c, data)) apply_rows(c);
      c->state = kIdFinished;
      return 0;
  }
}

// Identity rows, so that a table row that no ID position names keeps its ink.
void fill_identity_rows(uint8_t* block) {
  for (int r = 0; r < kMaxInkIds; ++r)
    for (int v = 0; v < kRowBytes; ++v) block[r * kRowBytes + v] = static_cast<uint8_t>(v);
}

}  // namespace

intptr_t params_tag_value(const ColorConvParams* params, int32_t tag) {
  if (!params || !params->tags) return 0;
  return find_table_value(tag, params->tags);
}

int32_t id_correction_open(void* owner, const ColorConvParams* params, const ConversionOptions*,
                           int32_t* next_id, IdCorrection** out) {
  *next_id = kNoResource;
  *out = nullptr;
  void* handle = nullptr;
  uint8_t* block = nullptr;
  if (int32_t rc = alloc_locked(sizeof(IdCorrection), &handle, &block)) return rc;
  IdCorrection* c = reinterpret_cast<IdCorrection*>(block);
  c->own_handle = handle;
  c->owner = static_cast<ColorConvContext*>(owner);
  c->mode = kIdSingle;
  std::memset(c->mix_groups, kNoPosition, sizeof c->mix_groups);
  *out = c;

  const auto* list = reinterpret_cast<const uint8_t*>(params_tag_value(params, kInkIdTag));
  if (!list || !read_record_list(list, c)) return 0;
  // The table block holds one row per ID of a record: records without IDs
  // ask for an empty block, which is an allocation failure.
  if (c->reported.count == 0) {
    release_block(handle);
    *out = nullptr;
    return kColorAllocFailed;
  }
  // One row for every table row an ID position may name.
  if (int32_t rc = alloc_locked(kMaxInkIds * kRowBytes, &c->table_block_handle, &c->table_block)) {
    release_block(handle);
    *out = nullptr;
    return rc;
  }
  fill_identity_rows(c->table_block);
  c->table = c->owner->lut;
  c->state = kIdWaitInkMap;
  *next_id = kInkMapId;
  return 0;
}

int32_t id_correction_set_resource(IdCorrection* c, const void* data, int32_t* next_id) {
  *next_id = kNoResource;
  if (!c || !data) return kColorBadResource;
  return step(c, static_cast<const uint8_t*>(data), next_id);
}

int32_t id_correction_finish(IdCorrection*, ColorLut3D*) { return 0; }

int32_t id_correction_close(IdCorrection* c) {
  if (!c) return 0;
  if (c->table_block_handle) release_block(c->table_block_handle);
  release_block(c->own_handle);
  return 0;
}
