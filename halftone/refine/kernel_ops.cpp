// Row pointers, plane addresses and the dither matrix walk of the kernels.
#include "halftone/refine/kernel_ops.h"

LinePointers init_line_pointers(const uint8_t* const* a, int32_t rows) {
  if (rows == 2) return {{a[0], a[1]}, {a[2], a[3]}};
  return {{a[0], a[0]}, {a[2], a[2]}};
}

void plane_offsets(uint8_t* const* rows_out, uint32_t plane_stride, int32_t rows, int32_t ink_count,
                   uint8_t** out) {
  for (int k = 0; k < 7; ++k) {
    if (k >= ink_count) {
      out[2 * k] = out[2 * k + 1] = nullptr;
      continue;
    }
    const size_t step = static_cast<size_t>(k) * plane_stride;
    out[2 * k] = rows_out[0] + step;
    out[2 * k + 1] = rows == 2 ? rows_out[1] + step : out[2 * k];
  }
}

int32_t matrix_cell_index(int64_t x, int64_t y, int32_t w, int32_t h, int32_t dx, int32_t dy) {
  const int64_t p = x + dx;
  // Floor division, also for negative p.
  int64_t q = p / w;
  if (q * w > p) --q;
  const int64_t c = p - q * w;
  const int64_t r = y + dy + 2 * q;
  // With h a power of two, adding h until r is not negative and masking with
  // h - 2 keep the same low bits: the two's complement mask gives the row.
  const uint32_t row =
      static_cast<uint32_t>(static_cast<uint64_t>(r)) & static_cast<uint32_t>(h - 2);
  return static_cast<int32_t>(static_cast<int64_t>(w) * row + 2 * c);
}

void matrix_start_offsets(const MatrixGeometry& g, int32_t start, int32_t line_no,
                          int32_t* offsets) {
  for (int k = 0; k < 7; ++k) {
    offsets[k] =
        matrix_cell_index(start, line_no, g.width, g.height, g.shift[k].dx, g.shift[k].dy) -
        kCellEntries;
  }
}
