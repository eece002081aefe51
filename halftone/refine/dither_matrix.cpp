// Reads dither matrix resources into the row-pair layout the kernels walk:
// for an even row y, cell (x, y) at y*w + 2x and cell (x, y + 1) next to it,
// then two wrap entries repeating entries 0 and 1.
#include "halftone/refine/dither_matrix.h"

#include <cstring>

#include "halftone/refine/resource_read.h"

namespace {

bool power_of_two(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

// Offsets of the per-ink shift blocks in the header, by ink count.
int shift_block_offset(int ink_count) {
  switch (ink_count) {
    case 4:
      return 31;
    case 6:
      return 47;
    case 7:
      return 71;
    default:
      return -1;
  }
}

// Legacy start shifts of the 256-wide matrix: 4 inks, and 6 or 7 inks.
constexpr MatrixShift kLegacyShift4[4] = {{64, 64}, {192, 36}, {128, 32}, {0, 0}};
constexpr MatrixShift kLegacyShift7[7] = {{32, 128}, {96, 192}, {160, 64}, {0, 0},
                                          {64, 160}, {128, 32}, {192, 96}};

// A stored entry in resource order: signed 16-bit, or 32-bit.
int64_t stored_entry(const uint8_t* p, int entry_bytes) {
  if (entry_bytes == 2) return read_le16s(p);
  return static_cast<int32_t>(read_le32(p));
}

int16_t clamp_int16(int64_t v) {
  if (v > INT16_MAX) return INT16_MAX;
  if (v < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(v);
}

}  // namespace

int32_t load_dither_matrix(HalftoneContext* ctx, MemBlock* block, const uint8_t* data) {
  if (read_le32(data + 4) != kMatrixMagic || data[8] != kMatrixKind) {
    return load_dither_matrix_legacy(ctx, block, data);
  }
  MatrixGeometry& g = ctx->geometry;
  std::memset(&g, 0, sizeof g);
  const int32_t offset = read_le16s(data + 10);
  // A header without geometry cannot be screened with: refused rather than
  // leaving a 0 x 0 matrix.
  if (data[9] != 1) return kMatrixBadData;
  g.width = read_le16s(data + 12);
  g.height = read_le16s(data + 14);
  g.entry_bytes = data[22];
  g.entry_format = data[23];
  g.copy_flag = data[25] == 1 ? 1 : 0;
  const int shifts_at = shift_block_offset(ctx->ink_count);
  if (shifts_at >= 0) {
    for (int k = 0; k < ctx->ink_count; ++k) {
      g.shift[k].dx = read_le16s(data + shifts_at + 4 * k);
      g.shift[k].dy = read_le16s(data + shifts_at + 4 * k + 2);
    }
  }
  // The kernels walk the tile in row pairs with a power-of-two mask.
  if (offset < 0 || !power_of_two(g.width) || !power_of_two(g.height) || g.height < 2 ||
      static_cast<int64_t>(g.width) * g.height > kMatrixMaxCells) {
    return kMatrixBadData;
  }
  const int32_t w = g.width;
  const int32_t h = g.height;
  const int32_t cells = w * h;
  if (g.copy_flag == 1) {
    // Ready-made matrices come as w*h + 2 signed 16-bit values; the other
    // copy format would leave every threshold 0 and is refused.
    if (g.entry_bytes + g.entry_format != 2) return kMatrixBadData;
  } else if (g.entry_bytes != 2 && g.entry_bytes != 4) {
    return kMatrixBadData;
  }
  const int32_t result = memblock_alloc(block, static_cast<uint32_t>(cells) * 2 + 4);
  if (result != 0) return result;
  int16_t* m = static_cast<int16_t*>(block->pointer);
  ctx->matrix = m;
  const uint8_t* entries = data + offset;
  if (g.copy_flag == 1) {
    for (int32_t i = 0; i < cells + 2; ++i) m[i] = static_cast<int16_t>(read_le16(entries + 2 * i));
    return 0;
  }
  const int64_t top_rank = cells - 1;
  for (int32_t y = 0; y < h; ++y) {
    const int32_t pair_base = (y & ~1) * w + (y & 1);
    for (int32_t x = 0; x < w; ++x) {
      int64_t v =
          stored_entry(entries + static_cast<int64_t>(y * w + x) * g.entry_bytes, g.entry_bytes);
      v = v == kThresholdScale ? kThresholdScale - 1 : v * kThresholdScale / top_rank;
      m[pair_base + 2 * x] = clamp_int16(v);
    }
  }
  m[cells] = m[0];
  m[cells + 1] = m[1];
  return 0;
}

int32_t load_dither_matrix_legacy(HalftoneContext* ctx, MemBlock* block, const uint8_t* data) {
  if (std::memcmp(data, "0123", 4) != 0) return kMatrixUnknown;
  const int32_t n = static_cast<int32_t>(read_le32(data + 4));
  if (n > static_cast<int32_t>(kLegacyEntries512)) return kMatrixTooLarge;
  MatrixGeometry& g = ctx->geometry;
  std::memset(&g, 0, sizeof g);
  int32_t scale;
  if (n == static_cast<int32_t>(kLegacyEntries256)) {
    g.width = 256;
    scale = 1;
  } else if (n == static_cast<int32_t>(kLegacyEntries512)) {
    g.width = 512;
    scale = 2;
  } else {
    return kMatrixBadData;
  }
  g.height = 256;
  g.entry_bytes = 2;
  const MatrixShift* table;
  if (ctx->ink_count == 4) {
    table = kLegacyShift4;
  } else if (ctx->ink_count == 6 || ctx->ink_count == 7) {
    table = kLegacyShift7;
  } else {
    return kMatrixBadData;
  }
  for (int k = 0; k < ctx->ink_count; ++k) {
    g.shift[k].dx = table[k].dx * scale;
    g.shift[k].dy = table[k].dy;
  }
  const int32_t result = memblock_alloc(block, kLegacyBlockBytes);
  if (result != 0) return result;
  int16_t* m = static_cast<int16_t*>(block->pointer);
  ctx->matrix = m;
  for (int32_t i = 0; i < n; ++i) m[i] = static_cast<int16_t>(read_le16(data + 16 + 2 * i));
  return 0;
}
