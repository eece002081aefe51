// Resource readers shared by the Original engine's methods: the id list and
// the id chosen by resolution, the dot-size curve ids, the dither matrix, the
// error lines, the table buffer, the dot-size curves and LevelSplit.
#include <algorithm>
#include <cstring>

#include "halftone/original/original_work.h"

namespace {

// Expected at byte 4 of a curve resource and at byte 8 of a colour table's extra block.
constexpr uint8_t kSignature[4] = {0xFB, 0x69, 0xF7, 0xDC};

bool has_signature(const uint8_t* p) { return std::memcmp(p, kSignature, 4) == 0; }

// Largest single block the engine keeps its error lines together in.
constexpr uint32_t kJointLinesLimit = 65535;

}  // namespace

// Collects into a local array first, so a list with no -1 among its first 15 entries is rejected
// with resource_ids untouched. An empty list is accepted here but leaves only -1 entries, which
// id_by_resolution then refuses.
int32_t read_id_list(OriginalWorkStruct* w, const uint8_t* data) {
  int16_t ids[16];
  int n = -1;
  for (int i = 0; i < 15; ++i) {
    ids[i] = rd_i16(data + 2 * i);
    if (ids[i] == -1) {
      n = i;
      break;
    }
  }
  if (n < 0) return kOrigBadResource;
  for (int i = 0; i < 16; ++i) w->resource_ids[i] = i < n ? ids[i] : -1;
  return kOrigOk;
}

// Test order matters: 1440x720 must be caught first, or x == 2 * y would give it entry 2 instead
// of 3. 2880x720 also takes entry 3, 2880x1440 entry 2, 720x1440 entry 4 and 720x720 entry 1. The
// 64-bit copies keep 4 * y from overflowing.
int32_t id_by_resolution(const OriginalWorkStruct* w, int32_t* id) {
  const int64_t x = w->options.x_dpi;
  const int64_t y = w->options.y_dpi;
  int entry;
  if (x == 1440 && y == 720) {
    entry = 3;
  } else if (x >= 4 * y) {
    entry = 3;
  } else if (x == 2 * y || x > y) {
    entry = 2;
  } else if (2 * x == y) {
    entry = 4;
  } else {
    entry = 1;
  }
  *id = w->resource_ids[entry];
  // Any negative id would end the caller's set-up loop with tables missing.
  return *id < 0 ? kOrigBadResource : kOrigOk;
}

// A positive id in the table wins over the extra block. Having neither is not an error: the id
// becomes -1, with which method 12 finishes its set-up without a curve.
int32_t open_curve_id(const ColorLut3D* lut, int32_t* id) {
  if (lut->dot_curve_id > 0) {
    *id = lut->dot_curve_id;
    return kOrigOk;
  }
  const uint8_t* b = lut->extra_block;
  if (b == nullptr) {
    *id = -1;
    return kOrigOk;
  }
  if (rd_u32(b) != 4 || !has_signature(b + 8)) return kOrigBadResource;
  switch (rd_u16(b + 4)) {
    case 1:
      *id = rd_i16(b + 6);
      return kOrigOk;
    case 2:
      *id = rd_i16(b + 16);
      return kOrigOk;
    default:
      return kOrigBadResource;
  }
}

// Differs from open_curve_id: a missing extra block is an error, any length word above 3 passes,
// and form 1 needs no signature and is read unsigned, so 0xFFFF gives 65535 rather than -1.
int32_t four_plane_curve_id(const OriginalWorkStruct* w, int32_t* id) {
  if (w->lut0.dot_curve_id > 0) {
    *id = w->lut0.dot_curve_id;
    return kOrigOk;
  }
  const uint8_t* b = w->lut0.extra_block;
  if (b == nullptr || rd_u32(b) <= 3) return kOrigBadResource;
  switch (rd_u16(b + 4)) {
    case 1:
      *id = rd_u16(b + 6);
      return kOrigOk;
    case 2:
      if (!has_signature(b + 8)) return kOrigBadResource;
      *id = rd_i16(b + 16);
      return kOrigOk;
    default:
      return kOrigBadResource;
  }
}

int32_t read_dither_matrix(OriginalWorkStruct* w, const uint8_t* data) {
  const int32_t width = data[0] == 255 ? 256 : data[0];
  const int32_t height = data[1] == 255 ? 256 : data[1];
  // An empty matrix would leave the row index without a divisor.
  if (width == 0 || height == 0) return kOrigBadResource;
  const uint32_t cells = static_cast<uint32_t>(width * height);
  // Equals the ramp offset below plus 512. With 3 cells, (5 & ~3) + 516 = 520, and the ramp starts
  // at (6 + 3) & ~3 = 8, the cell bytes rounded up to a multiple of four.
  const uint32_t size = ((2 * cells - 1) & ~3u) + 516;
  const int32_t r = memblock_alloc(&w->blocks[kBlockMatrix], size);
  if (r != 0) return r;
  auto* m = block_ptr<uint16_t>(w, kBlockMatrix);
  for (uint32_t i = 0; i < cells; ++i) m[i] = rd_u16(data + 4 + 2 * i);
  const uint32_t ramp = (2 * cells + 3) & ~3u;
  memblock_sub(&w->blocks[kBlockRamp], block_ptr<uint8_t>(w, kBlockMatrix) + ramp, nullptr, 512);
  w->matrix_width = width;
  w->matrix_height = height;
  w->matrix_cells = static_cast<int32_t>(cells);
  return kOrigOk;
}

int32_t alloc_error_lines(OriginalWorkStruct* w, int count) {
  const uint32_t line = static_cast<uint32_t>(line_width(w)) * 4 + 8 * kErrorMargin;
  // With four lines, width 4015 gives 16380 bytes a line and 65520 in all, so they share one
  // block; width 4016 gives 65536 and each line gets its own. error_line works the same either
  // way.
  if (static_cast<uint64_t>(line) * count <= kJointLinesLimit) {
    const int32_t r = memblock_alloc(&w->blocks[kBlockErrorLine], line * count);
    if (r != 0) return r;
    auto* base = block_ptr<uint8_t>(w, kBlockErrorLine);
    for (int i = 1; i < count; ++i) {
      memblock_sub(&w->blocks[kBlockErrorLine + i], base + line * i, nullptr, line);
    }
    return kOrigOk;
  }
  for (int i = 0; i < count; ++i) {
    const int32_t r = memblock_alloc(&w->blocks[kBlockErrorLine + i], line);
    if (r != 0) return r;
  }
  return kOrigOk;
}

// The caller must keep each offset + size within the buffer, as method 12 does with 512 + 512 in
// 1024.
int32_t alloc_table_buffer(OriginalWorkStruct* w, uint32_t size, const SubBlock* subs, int n) {
  const int32_t r = memblock_alloc(&w->blocks[kBlockTables], size);
  if (r != 0) return r;
  auto* base = block_ptr<uint8_t>(w, kBlockTables);
  for (int i = 0; i < n; ++i) {
    memblock_sub(&w->blocks[subs[i].block], base + subs[i].offset, nullptr, subs[i].size);
  }
  return kOrigOk;
}

int32_t read_cascade_curve(const uint8_t* data, DotSplit* out) {
  if (!has_signature(data + 4) || rd_u32(data + 8) != 0 || rd_u16(data + 16) != 3) {
    return kOrigBadResource;
  }
  const int32_t entries = rd_i16(data + 18);
  if (entries != 256 && entries != 512) return kOrigBadResource;
  if (rd_u32(data) < static_cast<uint32_t>(3 * entries + 42)) return kOrigBadResource;
  const int step = entries == 512 ? 2 : 1;
  // A 512-entry curve is thinned to its even entries, so level 255 reads entry 510;
  // read_level_curve takes 511 there.
  for (int i = 0; i < 256; ++i) {
    const uint8_t* v = data + 32 + 3 * step * i;
    const int32_t sum = v[0] + v[1] + v[2];
    // Levels before the failing one have already been written to out.
    if (sum >= 256) return kOrigBadResource;
    out[i] = {v[0], v[1], v[2], static_cast<int16_t>(sum)};
  }
  return kOrigOk;
}

int32_t curve_version(const uint8_t* data) {
  if (has_signature(data + 4)) {
    const uint32_t v = rd_u32(data + 8);
    return v > 0xFF ? -1 : static_cast<int32_t>(v);
  }
  // A raw curve has no header, so these bytes are already amounts: level 0 must be empty and the
  // first amount of level 1 at most 20.
  if (data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] <= 20) return kRawCurve;
  return -1;
}

int32_t read_level_curve(const uint8_t* data, DotSplit* out, bool apply_shift) {
  // These defaults describe the raw form; the versioned forms override what their header carries.
  // Version 1 falls to the default case and is refused.
  int32_t channels = 3, entries = 256, bits = 8, shift = 0, reserved = 0;
  const uint8_t* values = data + 32;
  switch (curve_version(data)) {
    case kRawCurve:
      values = data;
      break;
    case 0:
      channels = rd_u16(data + 16);
      entries = rd_u16(data + 18);
      break;
    case 2:
      channels = data[16];
      entries = rd_u16(data + 18);
      bits = data[20] * 8;
      break;
    case 3:
      channels = rd_i16(data + 16);
      entries = rd_i16(data + 18);
      bits = rd_i16(data + 20);
      shift = rd_i16(data + 22);
      reserved = rd_i16(data + 24);
      break;
    default:
      return kOrigBadCurve;
  }
  if (channels != 3 || (bits != 8 && bits != 16)) return kOrigBadCurve;
  if (reserved != 0) return kOrigBadCurveCount;
  if (entries != 256 && entries != 512) return kOrigBadCurveCount;
  // Done before the range check, so method 12 accepts any stored shift.
  if (!apply_shift) shift = 0;
  // A shift outside a 16-bit value has no meaning.
  if (shift < 0 || shift > 15) return kOrigBadCurveCount;
  for (int i = 0; i < 256; ++i) {
    // Level 254 reads entry 508, but level 255 jumps to 511 so that the top level gets the curve's
    // last entry.
    const int e = entries == 512 ? (i == 255 ? 511 : 2 * i) : i;
    int32_t v[3];
    for (int k = 0; k < 3; ++k) {
      v[k] = bits == 8 ? values[3 * e + k] : rd_i16(values + 6 * e + 2 * k);
      v[k] >>= shift;
    }
    out[i] = {static_cast<int16_t>(v[0]), static_cast<int16_t>(v[1]), static_cast<int16_t>(v[2]),
              0};
  }
  return kOrigOk;
}

// One ascending walk in which c is the next node not yet reached, so the nodes must ascend. With
// nodes 0 and 17, value 5 gives index 0 and fraction (17 - 5) * 255 / 17 = 180. Values outside the
// nodes keep the zeros from the memset.
void build_level_split(const OriginalWorkStruct* w, LevelSplit* out) {
  const uint8_t* nodes = w->lut0.grid_nodes[0];
  const int n = w->lut0.grid_count[0];
  std::memset(out, 0, 256 * sizeof(LevelSplit));
  int c = 0;
  for (int v = 0; v < 256 && c < n; ++v) {
    const int node = nodes[c];
    if (v == node) {
      out[v] = {static_cast<uint8_t>(c), 255};
      ++c;
    } else if (v < node && c > 0) {
      const int prev = nodes[c - 1];
      out[v] = {static_cast<uint8_t>(c - 1),
                static_cast<uint8_t>((node - v) * 255 / (node - prev))};
    }
  }
}

void clear_stale_errors(OriginalWorkStruct* w, int lines, uint32_t line_no, uint32_t start,
                        uint32_t count) {
  const int64_t width = line_width(w);
  const int64_t s = start;
  const int64_t last_end = w->last_end;
  // Ranges are half-open and clamped to the line; a reversed range is empty.
  int64_t ranges[2][2] = {{0, width}, {0, 0}};
  // Continuing the same line clears only the gap between the calls: with last_end 100 and start
  // 120, entries 101 to 119.
  if (line_no == static_cast<uint32_t>(w->last_line)) {
    ranges[0][0] = last_end + 1;
    ranges[0][1] = s;
  } else if (line_no == static_cast<uint32_t>(w->last_line) + 2) {
    ranges[0][1] = s;
    ranges[1][0] = last_end;
    ranges[1][1] = width;
  }
  for (int i = 0; i < lines; ++i) {
    int32_t* e = error_line(w, i);
    for (const auto& r : ranges) {
      // Clamping keeps the memset inside the line even when start lies beyond it;
      // rnd_process_lines checks its range only after this call.
      const int64_t from = std::max<int64_t>(r[0], 0);
      const int64_t to = std::min<int64_t>(r[1], width);
      if (from < to) std::memset(e + from, 0, static_cast<size_t>(to - from) * sizeof(int32_t));
    }
  }
  w->last_line = static_cast<int32_t>(line_no);
  w->last_end = static_cast<int32_t>(std::min<int64_t>(s + count, INT32_MAX));
}
