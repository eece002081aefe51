// The four-plane ordered dither: its set-up stages (32-point colour tables,
// LevelSplit, cell ramp and cell thresholds) and its line operation, which
// screens the four inks of each RGB dot against the matrix into 2-bit planes.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "color/resample.h"
#include "halftone/original/original_work.h"

namespace {

constexpr int32_t kGrid = 32;
// The last sub-block ends at 6656 + 2048 = 8704, so this size has to move with the list below. The
// list leaves the first 2048 bytes unclaimed, as much room as T0 and T1 need together (2 * 256 *
// 4).
constexpr uint32_t kFourPlaneTableBytes = 8704;
constexpr SubBlock kFourPlaneSubs[] = {
    {kBlockThresholds, 2048, 4096},  // room, not read
    {kBlockLevelSplit, 6144, 512},   // LevelSplit[256]
    {kBlockDotSplit, 6656, 2048},    // DotSplit[256]
};

// Node positions usable for a grid: from 0 up to 255, strictly ascending.
bool nodes_usable(const uint8_t* nodes, int32_t n) {
  // The count is tested first so that nodes[n - 1] stays inside the array. Strict ascent gives
  // each cell a width of at least 1.
  if (n < 2 || nodes[0] != 0 || nodes[n - 1] != 255) return false;
  for (int i = 1; i < n; ++i) {
    if (nodes[i] <= nodes[i - 1]) return false;
  }
  return true;
}

// Rebuilds one colour table record on the 32-point grid of the node
// resource: the table's data is checked first, then the resource's count.
int32_t build_grid_table(OriginalWorkStruct* w, ColorLut3D* lut, int block, const uint8_t* data) {
  if (lut->data == nullptr || lut->data_handle == nullptr) return kOrigIllegalParam;
  const uint8_t* nodes = data + 2;
  if (rd_u16(data) != kGrid || !nodes_usable(nodes, kGrid)) return kOrigMissingData;
  // The resampler reads and writes four-byte entries on one grid per axis.
  const int32_t n = lut->grid_count[0];
  if (lut->channel_count != 4 || n < 2 || n > 64 || lut->grid_count[1] != n ||
      lut->grid_count[2] != n || !nodes_usable(lut->grid_nodes[0], n)) {
    return kOrigMissingData;
  }
  // This copy keeps the old grid and data pointer as the resampling source, because the loop below
  // overwrites the record in place.
  ColorLut3D source;
  std::memcpy(&source, lut, sizeof(ColorLut3D));
  for (int axis = 0; axis < 3; ++axis) {
    lut->grid_count[axis] = kGrid;
    std::memcpy(lut->grid_nodes[axis], nodes, kGrid);
  }
  // Four channels on 32 * 32 * 32 = 32768 nodes take 131072 bytes.
  const uint32_t size = (static_cast<uint32_t>(lut->channel_count) * 32768 + 3) & ~3u;
  const int32_t r = memblock_alloc(&w->blocks[block], size);
  if (r != 0) return r;
  // From here on the record points into w->blocks; only the local copy still knows the old data.
  lut->data_handle = nullptr;
  lut->data = block_ptr<uint8_t>(w, block);
  return resample_lut_3d(&source, lut);
}

int32_t build_grid_tables(OriginalWorkStruct* w, const uint8_t* data) {
  const int32_t r0 = build_grid_table(w, &w->lut0, kBlockLevels, data);
  int32_t r1 = kOrigOk;
  if (w->lut_count == 2) r1 = build_grid_table(w, &w->lut1, kBlockLut1, data);
  // Copying after the rebuild makes both records share one buffer, so the row code can pick
  // tables[1] even when a single table was given.
  if (w->lut_count == 1) std::memcpy(&w->lut1, &w->lut0, sizeof(ColorLut3D));
  return r0 != kOrigOk ? r0 : r1;
}

// Cell ramp and thresholds: T0 = {large cells, large + medium cells},
// T1 = large + medium + small cells, by ink amount.
int32_t build_cell_thresholds(OriginalWorkStruct* w, const uint32_t* ramp) {
  const DotSplit* d = block_ptr<DotSplit>(w, kBlockDotSplit);
  uint32_t* t0 = block_ptr<uint32_t>(w, kBlockTables);
  uint32_t* t1 = t0 + 256;
  for (int v = 0; v < 256; ++v) {
    const int32_t s = d[v].small, m = d[v].medium, l = d[v].large;
    // The amounts index the ramp.
    if (s < 0 || s > 255 || m < 0 || m > 255 || l < 0 || l > 255) return kOrigBadResource;
    // The sums are cumulative, so lo <= lm <= lms. With 16384 cells, amounts l = 0, m = 51, s =
    // 102 give lo = 0, lm = 3276 and lms = 3276 + 6553 = 9829.
    const uint32_t lo = ramp[l];
    const uint32_t lm = lo + ramp[m];
    const uint32_t lms = lm + ramp[s];
    // lm must fit the upper 16 bits of T0. Since lo never exceeds lm, the same test covers the
    // lower half.
    if (lm > 65535 || lms > 65535) return kOrigBadResource;
    t0[v] = lo | (lm << 16);
    t1[v] = lms;
  }
  return kOrigOk;
}

// Byte offsets of the three inputs within a source pixel, by pixel format.
struct PixelLayout {
  int32_t bytes;
  int32_t off[3];
};
PixelLayout pixel_layout(int32_t format) {
  switch (format) {
    case 1:
      return {3, {0, 1, 2}};
    case 2:
      return {3, {2, 1, 0}};
    case 7:
      return {4, {0, 1, 2}};
    default:
      return {4, {1, 2, 3}};
  }
}

// One output row: four 2-bit planes at multiples of the plane stride.
int32_t four_plane_row(OriginalWorkStruct* w, const uint8_t* src, const uint8_t* attr, uint8_t* dst,
                       const LineCall& call, uint32_t line_no) {
  // The sum is widened to 64 bits so that a large start plus count cannot wrap round and pass the
  // test.
  if (static_cast<uint64_t>(call.start) + call.count > static_cast<uint64_t>(line_width(w))) {
    return kOrigLineRange;
  }
  uint8_t* plane[4];
  uint8_t acc[4];
  for (int k = 0; k < 4; ++k) {
    plane[k] = dst + static_cast<size_t>(k) * call.plane_stride;
    // Keeps the dots that lie ahead of the phase in the first byte. With phase 1 the mask is 0xC0,
    // so the leftmost dot survives, and shift starts at 4 for the second.
    acc[k] = static_cast<uint8_t>(plane[k][0] & ~(0xFF >> (2 * call.phase)));
  }
  int shift = 6 - 2 * call.phase;
  const PixelLayout px = pixel_layout(w->options.pixel_format);
  const int32_t step = w->options.x_step;
  const uint16_t* matrix = block_ptr<uint16_t>(w, kBlockMatrix) +
                           (line_no % static_cast<uint32_t>(w->matrix_height)) * w->matrix_width;
  // The mask replaces a modulo, which holds only for a matrix width that is a power of two: at
  // width 128, x = 130 reads column 2.
  const uint32_t wmask = static_cast<uint32_t>(w->matrix_width - 1);
  const uint32_t cells = static_cast<uint32_t>(w->matrix_cells);
  const LevelSplit* split = block_ptr<LevelSplit>(w, kBlockLevelSplit);
  const uint32_t* t0 = block_ptr<uint32_t>(w, kBlockTables);
  const uint32_t* t1 = t0 + 256;
  const uint8_t* tables[2] = {w->lut0.data, w->lut1.data};
  bool have_prev = false;
  int32_t prev_node[3] = {0, 0, 0};
  int32_t prev_ink[4] = {0, 0, 0, 0};

  for (uint32_t i = 0; i < call.count; ++i) {
    const uint32_t x = call.start + i;
    int32_t rgb[3];
    int table = 0;
    if (step == -1) {
      const uint8_t* a = src + static_cast<size_t>(2 * i) * px.bytes;
      const uint8_t* b = a + px.bytes;
      const bool black = (a[px.off[0]] | a[px.off[1]] | a[px.off[2]]) == 0 ||
                         (b[px.off[0]] | b[px.off[1]] | b[px.off[2]]) == 0;
      // The average rounds up, so 10 and 13 give 12. One pure black pixel makes the whole pair
      // black, which keeps a black line one pixel wide from turning grey.
      for (int c = 0; c < 3; ++c) rgb[c] = black ? 0 : (a[px.off[c]] + b[px.off[c]] + 1) >> 1;
    } else {
      // The pixel is counted from i, not x, so src must point at the pixel of the call's first
      // dot. With step 1, dots 0 and 1 read pixel 0.
      const uint32_t p = i / static_cast<uint32_t>(step + 1);
      const uint8_t* a = src + static_cast<size_t>(p) * px.bytes;
      for (int c = 0; c < 3; ++c) rgb[c] = a[px.off[c]];
      table = (attr == nullptr || attr[p] == 1) ? 0 : 1;
    }
    int code[4] = {0, 0, 0, 0};
    // White (3 * 255) prints no dot, whatever the table holds. It also leaves the previous node
    // and ink alone, so the first dot after a white gap may still be averaged with the last one
    // before it.
    if (rgb[0] + rgb[1] + rgb[2] != 765) {
      const uint32_t m = matrix[x & wmask];
      const uint32_t m48 = matrix[(x + 48) & wmask];
      // Bit 0 is masked off here because it decides the rounding of the ink average below.
      const uint32_t q = m & 0xFE;
      int32_t node[3];
      for (int c = 0; c < 3; ++c) {
        const LevelSplit s = split[rgb[c]];
        node[c] = s.index + (s.fraction <= q ? 1 : 0);
        // A value on the last node never steps past the grid.
        if (node[c] > kGrid - 1) node[c] = kGrid - 1;
      }
      const uint8_t* e = tables[table] + (node[0] * 1024 + node[1] * 32 + node[2]) * 4;
      int32_t ink[4] = {e[0], e[1], e[2], e[3]};
      // Inks are averaged only while the node moves by at most one step on each axis; a larger
      // jump counts as an edge and stays sharp. prev_ink keeps the averaged result, so older dots
      // fade by half each time. Previous 100 and new 103 give 102 when bit 0 of m is clear and 101
      // when it is set.
      if (have_prev && std::abs(node[0] - prev_node[0]) <= 1 &&
          std::abs(node[1] - prev_node[1]) <= 1 && std::abs(node[2] - prev_node[2]) <= 1) {
        const int32_t r = (m & 1) == 0 ? 1 : 0;
        for (int k = 0; k < 4; ++k) ink[k] = (prev_ink[k] + ink[k] + r) >> 1;
      }
      have_prev = true;
      std::memcpy(prev_node, node, sizeof(node));
      std::memcpy(prev_ink, ink, sizeof(ink));
      // Mirrored thresholds make the inks favour different cells: with 16384 cells, m = 100 gives
      // ink 0 a threshold of 100 and ink 1 one of 16283. Inks 2 and 3 do the same with the value
      // 48 columns on. The subtraction is unsigned, so matrix values must stay below the cell
      // count.
      const uint32_t u[4] = {m, cells - 1 - m, cells - 1 - m48, m48};
      for (int k = 0; k < 4; ++k) {
        const uint32_t lo = t0[ink[k]] & 0xFFFF, hi = t0[ink[k]] >> 16;
        // The code grows with the dot size. With limits 0, 3276 and 9829, a threshold of 3000
        // gives 2 (medium), 5000 gives 1 (small) and 9829 gives 0.
        code[k] = u[k] >= t1[ink[k]] ? 0 : u[k] >= hi ? 1 : u[k] >= lo ? 2 : 3;
      }
    }
    for (int k = 0; k < 4; ++k) acc[k] = static_cast<uint8_t>(acc[k] | (code[k] << shift));
    shift -= 2;
    if (shift < 0) {
      for (int k = 0; k < 4; ++k) {
        *plane[k]++ = acc[k];
        acc[k] = 0;
      }
      shift = 6;
    }
  }
  // A part-filled last byte goes out with zero bits after its final dot. When shift is back at 6
  // the byte has already been written.
  if (call.count > 0 && shift != 6) {
    for (int k = 0; k < 4; ++k) *plane[k] = acc[k];
  }
  return kOrigOk;
}

// Both rows' plane 2 become their OR over the call's dots.
void merge_plane2(const LineCall& call) {
  if (call.count == 0) return;
  uint8_t* a = call.dst[0] + static_cast<size_t>(2) * call.plane_stride;
  uint8_t* b = call.dst[1] + static_cast<size_t>(2) * call.plane_stride;
  const uint8_t mask = static_cast<uint8_t>(0xFF >> (2 * call.phase));
  // Only dots from the phase onwards are merged; earlier ones in this byte stay each row's own.
  const uint8_t first = static_cast<uint8_t>((a[0] | b[0]) & mask);
  a[0] = static_cast<uint8_t>((a[0] & ~mask) | first);
  b[0] = static_cast<uint8_t>((b[0] & ~mask) | first);
  // The first byte holds 4 - phase dots. With phase 1 and count 6, covered starts at 3, one more
  // byte is merged, and the loop stops at 7.
  uint64_t covered = 4 - call.phase;
  for (size_t i = 1; covered < call.count; ++i, covered += 4) {
    a[i] = b[i] = static_cast<uint8_t>(a[i] | b[i]);
  }
}

}  // namespace

// Each call advances the stage, so resources must arrive in order: id list, grid nodes, dither
// matrix, level curve. next_id tells the caller what to load next.
int32_t rgb4_set_resource(OriginalWorkStruct* w, const uint8_t* data, int32_t* next_id) {
  ++w->stage;
  if (w->ready) return kOrigBadResource;
  int32_t r;
  switch (w->stage) {
    case 1:
      r = read_id_list(w, data);
      if (r != kOrigOk) return r;
      *next_id = w->resource_ids[0];
      if (*next_id < 0) return kOrigBadResource;
      w->plane_count = 4;
      return alloc_error_lines(w, 4);
    case 2:
      r = id_by_resolution(w, next_id);
      if (r != kOrigOk) return r;
      return build_grid_tables(w, data);
    case 3:
      r = four_plane_curve_id(w, next_id);
      if (r != kOrigOk) return r;
      r = read_dither_matrix(w, data);
      if (r != kOrigOk) return r;
      r = alloc_table_buffer(w, kFourPlaneTableBytes, kFourPlaneSubs, 3);
      if (r != kOrigOk) return r;
      build_level_split(w, block_ptr<LevelSplit>(w, kBlockLevelSplit));
      if (w->options.x_dpi != 360 && w->options.x_dpi != 720) return kOrigBadResource;
      return kOrigOk;
    case 4: {
      *next_id = -1;
      uint32_t ramp[256];
      uint16_t* stored = block_ptr<uint16_t>(w, kBlockRamp);
      for (uint32_t i = 0; i < 256; ++i) {
        // Uses the cell count of the matrix read in stage 3, so that amount 255 covers every cell.
        ramp[i] = i * static_cast<uint32_t>(w->matrix_cells) / 255;
        stored[i] = static_cast<uint16_t>(ramp[i] > 65535 ? 65535 : ramp[i]);
      }
      r = read_level_curve(data, block_ptr<DotSplit>(w, kBlockDotSplit), true);
      if (r != kOrigOk) return r;
      // The ramp is taken at full width: a 256 x 256 matrix has 65,536 cells.
      r = build_cell_thresholds(w, ramp);
      if (r != kOrigOk) return r;
      w->ready = 1;
      return kOrigOk;
    }
    default:
      return kOrigBadResource;
  }
}

int32_t rgb4_process_lines(OriginalWorkStruct* w, const LineCall& call) {
  w->last_line = static_cast<int32_t>(call.line_no);
  w->last_end = static_cast<int32_t>(
      std::min<uint64_t>(static_cast<uint64_t>(call.start) + call.count, INT32_MAX));
  // Entries 0 and 1 of src are pixel rows, 2 and 3 their attribute rows, which may be null. Entry
  // 2 is read even for a single row, so the array must reach that far.
  int32_t r = four_plane_row(w, call.src[0], call.src[2], call.dst[0], call, call.line_no);
  if (r != kOrigOk) return r;
  if (call.rows == 2) {
    r = four_plane_row(w, call.src[1], call.src[3], call.dst[1], call, call.line_no + 1);
    if (r != kOrigOk) return r;
    merge_plane2(call);
  }
  return kOrigOk;
}
