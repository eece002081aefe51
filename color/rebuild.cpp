// The rebuild: every grid node of the profile becomes an RGB pixel, is
// changed by the page's adjustments (and, from index version 500, by the
// pre-LUTs, the matrix and the grey curve) and is looked up again.
#include <algorithm>
#include <cmath>
#include <vector>

#include "color/image_adjust.h"
#include "color/profile_common.h"
#include "color/table_passes.h"
#include "platform/platform.h"

namespace {

// Rebuilds the colour table of a loaded profile so that the page's adjustments are already in it.
// color_rebuild_lut allocates a new table and opens one tone adjuster, then picks the path by
// index version: below 500 rebuild_by_rows works one row at a time, otherwise rebuild_all takes
// the whole grid through pre-LUTs, matrix and grey curve. Both start from node_pixels, change
// those pixels in place and look them up into the new table. The lut keeps its old data until the
// new table is complete; the grid nodes themselves do not change.
constexpr int32_t kGraphType = 2;
constexpr int32_t kWorkingLayout = 3;  // four-byte pixels, inputs in bytes 1, 2, 3
constexpr int32_t kStepFailed = 1;
constexpr int32_t kGreyCurveFailed = 258;

// The working pixel of every node, axis 1 slowest.
std::vector<uint8_t> node_pixels(const ColorLut3D* lut) {
  // The node count of axis 1 serves all three axes, so the table has to be a cube.
  const int g = lut->grid_count[0];
  std::vector<uint8_t> pixels(static_cast<size_t>(g) * g * g * 4);
  uint8_t* p = pixels.data();
  for (int i = 0; i < g; ++i)
    for (int j = 0; j < g; ++j)
      for (int k = 0; k < g; ++k, p += 4) {
        // Byte 0 of each pixel stays zero from the vector's construction. The loop order equals
        // the entry order of the table, so pixel n belongs to entry n.
        p[1] = lut->grid_nodes[0][i];
        p[2] = lut->grid_nodes[1][j];
        p[3] = lut->grid_nodes[2][k];
      }
  return pixels;
}

// Below version 500: row by row, level 150, the first and last node unchanged.
int32_t rebuild_by_rows(ColorConvContext* ctx, ToneAdjust* adjust, uint8_t* table) {
  const ColorLut3D* lut = ctx->lut;
  const uint32_t g = static_cast<uint32_t>(lut->grid_count[0]);
  const uint32_t row_bytes = g * static_cast<uint32_t>(lut->channel_count);
  std::vector<uint8_t> all = node_pixels(lut);
  for (uint32_t row = 0; row < g * g; ++row) {
    uint8_t* p = &all[static_cast<size_t>(row) * g * 4];
    // With g = 17 there are 289 rows: row 0 adjusts its nodes 1 to 16 and row 288 its nodes 0 to
    // 15. The lookup below still covers all g pixels of the row.
    uint32_t first = 0, count = g;
    if (row == 0) first = 1, count = g - 1;
    if (row == g * g - 1) count = g - 1;
    if (adjust_apply(adjust, count, p + first * 4, p + first * 4, 0, 0) != 0) return kStepFailed;
    if (color_lut_lookup(ctx, g, p, table + static_cast<size_t>(row) * row_bytes) != 0)
      return kStepFailed;
  }
  return 0;
}

// Releases the table's grey curve when it does not apply to the page.
void drop_grey_curve(ColorLut3D* lut) {
  // The values block goes first because its handle is read from the curve, which lives in the
  // second block. The pointers are cleared so that later tests of grey_curve find none.
  release_block(lut->grey_curve->values_handle);
  release_block(lut->grey_curve_handle);
  lut->grey_curve = nullptr;
  lut->grey_curve_handle = nullptr;
}

// From version 500: all nodes at once through pre-LUTs and matrix.
int32_t rebuild_all(ColorConvContext* ctx, const ColorConvParams& params, ToneAdjust* adjust,
                    uint8_t* table) {
  ColorLut3D* lut = ctx->lut;
  std::vector<uint8_t> pixels = node_pixels(lut);
  const uint32_t n = static_cast<uint32_t>(pixels.size() / 4);
  // An id of -1 means the step is absent. The order is fixed, as each step reads the pixels the
  // previous one left: pre-LUT 1, pre-LUT 2, matrix, adjustments, lookup.
  if (ctx->prelut1_id != -1 && color_apply_prelut(ctx, pixels.data(), n, ctx->prelut[0]) != 0)
    return kStepFailed;
  if (ctx->prelut2_id != -1 && color_apply_prelut(ctx, pixels.data(), n, ctx->prelut[1]) != 0)
    return kStepFailed;
  if (ctx->matrix_id != -1) {
    // Without gammas of their own the curves cannot be built.
    if (ctx->profile_gamma <= 0 || ctx->matrix_gamma <= 0) return kStepFailed;
    int32_t lin[256], out[512], m[9];
    color_build_gamma_tables(lin, out, static_cast<uint32_t>(ctx->profile_gamma),
                             static_cast<uint32_t>(ctx->matrix_gamma));
    color_combine_matrices(ctx, m);
    color_apply_matrix(ctx, pixels.data(), lin, out, m, n);
  }
  // Leaves out the first and the last node, as the row path does. The test n > 2 also keeps the
  // unsigned n - 2 from wrapping.
  if (n > 2 && adjust_apply(adjust, n - 2, &pixels[4], &pixels[4], 0, 0) != 0) return kStepFailed;
  if (color_lut_lookup(ctx, n, pixels.data(), table) != 0) return kStepFailed;
  if (GreyCurve* curve = lut->grey_curve) {
    const int32_t mode = 0;
    // A curve that does not apply is no failure: it is dropped and the rebuild still succeeds.
    // Other errors are reported as kGreyCurveFailed.
    const int32_t rc = color_grey_curve_pass(ctx, &params, &mode, kWorkingLayout, adjust,
                                             static_cast<uint32_t>(curve->level));
    if (rc == kAdjustNotApplicable)
      drop_grey_curve(lut);
    else if (rc != 0)
      return kGreyCurveFailed;
  }
  return 0;
}

}  // namespace

void color_build_gamma_tables(int32_t lin[256], int32_t out[512], uint32_t profile_gamma,
                              uint32_t matrix_gamma) {
  // Gammas are in hundredths. With matrix_gamma 220 the exponent is 100 / 220, so entry 255
  // becomes 373.
  for (int i = 0; i < 512; ++i)
    out[i] = static_cast<int32_t>(std::pow(i / 511.0, 100.0 / matrix_gamma) * 511 + 0.5);
  // With profile_gamma 220, entry 128 of lin becomes 56. The exponent passes through float, and a
  // change to double could move entries that lie close to a rounding edge.
  const float exponent = static_cast<float>(profile_gamma / 100.0);
  for (int j = 0; j < 256; ++j)
    lin[j] = static_cast<int32_t>(std::pow(j / 255.0, static_cast<double>(exponent)) * 255 + 0.5);
}

// Multiplies the profile matrix by the context's matrix, in that order, with 64-bit sums before
// the shift by 14.
void color_combine_matrices(const ColorConvContext* ctx, int32_t m[9]) {
  const int32_t* P = ctx->profile_matrix;
  const int32_t* Q = ctx->matrix;
  for (int r = 0; r < 3; ++r) {
    int64_t sum = 0;
    for (int c = 0; c < 3; ++c) {
      int64_t v = 0;
      for (int k = 0; k < 3; ++k) v += static_cast<int64_t>(P[3 * r + k]) * Q[3 * k + c];
      m[3 * r + c] = static_cast<int32_t>(v >> 14);
      sum += m[3 * r + c];
    }
    // Rows are normalised to 4096, a third of the difference on each element.
    const int32_t step = static_cast<int32_t>(std::fabs(4096.0 - sum) / 3 + 0.5);
    // A row sum of 4090 gives a step of 2 and ends at 4096. A sum of 4100 gives a step of 1 and
    // ends at 4097, so the result can miss 4096 slightly.
    for (int c = 0; c < 3; ++c) m[3 * r + c] += sum <= 4096 ? step : -step;
  }
}

int32_t color_apply_matrix(const ColorConvContext* ctx, uint8_t* pixels, const int32_t lin[256],
                           const int32_t out[512], const int32_t m[9], uint32_t count) {
  const PixelLayout& l = ctx->layout;
  for (uint32_t i = 0; i < count; ++i, pixels += l.stride) {
    // All three inputs are read before the loop below overwrites the pixel's bytes. The rebuild's
    // pixels need a context layout with stride 4 and offsets 1, 2 and 3.
    const int64_t rgb[3] = {lin[pixels[l.offset[0]]], lin[pixels[l.offset[1]]],
                            lin[pixels[l.offset[2]]]};
    for (int r = 0; r < 3; ++r) {
      // A row that sums to 4096 turns three inputs of 255 into 255 * 4096 >> 11 = 510, which suits
      // the 512 entries of out. Negative or larger results are clamped before they index it.
      const int64_t o = (m[3 * r] * rgb[0] + m[3 * r + 1] * rgb[1] + m[3 * r + 2] * rgb[2]) >> 11;
      pixels[l.offset[r]] = static_cast<uint8_t>(out[std::clamp<int64_t>(o, 0, 511)] >> 1);
    }
  }
  return 0;
}

int32_t color_rebuild_lut(ColorConvContext* ctx) {
  ColorLut3D* lut = ctx->lut;
  // Works on a copy, so the chroma added below does not reach the context's own parameters. A
  // saturation of 30 with a chroma of 40 is held at 50.
  ColorConvParams params = ctx->params;
  if (params.matching_type == kGraphType && params.page_reserved == 0)
    // The chroma control joins the page's saturation, kept within its range.
    params.adjustments[2] = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{params.adjustments[2]} + ctx->controls.chroma, -50, 50));
  const int g = lut->grid_count[0];
  void* handle;
  uint8_t* table;
  if (int32_t rc =
          alloc_locked(static_cast<size_t>(g) * lut->channel_count * g * g, &handle, &table))
    return rc;
  const int32_t sharpness = 0;
  const bool by_rows = ctx->index_version < 500;
  ToneAdjust* adjust = nullptr;
  int32_t rc = adjust_open(&params, &sharpness, kWorkingLayout, &adjust,
                           by_rows ? 150 : static_cast<uint32_t>(ctx->profile_gamma));
  if (rc == 0)
    rc = by_rows ? rebuild_by_rows(ctx, adjust, table) : rebuild_all(ctx, params, adjust, table);
  // The adjuster is closed on success and on failure alike, before the result is examined.
  adjust_close(adjust);
  // The old table is given up only after every step has succeeded. When a step fails, the new
  // block is released and the lut goes on with its old data.
  if (rc == 0) rc = release_block(lut->data_handle);
  if (rc != 0) {
    release_block(handle);
    return rc;
  }
  lut->data = table;
  lut->data_handle = handle;
  return 0;
}
