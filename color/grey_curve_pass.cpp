// The grey-curve pass: the curve's node levels go through the three-control
// image adjustment and the values are resampled at the adjusted levels.
#include "color/image_adjust.h"
#include "color/profile_common.h"
#include "color/table_passes.h"

// Replaces a grey curve's values with those the old curve gives at adjusted levels, while the node
// levels stay as they are. The pass writes the nodes as grey pixels, sends them through the
// adjust3 tables and resamples the old curve at the results. The new values go to a separate
// block, as the old ones are read until resampling ends. The curve is switched over only after the
// old block has been released.
int32_t grey_curve_resample(const ColorConvContext* ctx, uint32_t count, const uint8_t* pixels,
                            uint16_t* values) {
  const GreyCurve* curve = ctx->lut->grey_curve;
  const int m = curve->node_count, n = curve->channel_count;
  const int32_t stride = ctx->layout.stride, first = ctx->layout.offset[0];
  for (uint32_t i = 0; i < count; ++i) {
    const int v = pixels[i * stride + first];
    // The first node whose level reaches v, the last when none does.
    int j = 1;
    while (j < m - 1 && curve->nodes[j] < v) ++j;
    const int lo = curve->nodes[j - 1], hi = curve->nodes[j];
    for (int k = 0; k < n; ++k) {
      const long double below = curve->values[(j - 1) * n + k], above = curve->values[j * n + k];
      // Equal neighbouring nodes would divide by zero, so they take the upper value. With nodes
      // 100 and 200 holding 1000 and 3000, level 150 gives 2000. A level beyond the last node
      // extends the final segment, 250 giving 4000, which is why the next line limits the result
      // to 16 bits.
      const long double r = hi > lo ? ((hi - v) * below + (v - lo) * above) / (hi - lo) : above;
      values[i * n + k] = static_cast<uint16_t>(r < 0 ? 0 : r > 65535 ? 65535 : r);
    }
  }
  return 0;
}

int32_t color_grey_curve_pass(ColorConvContext* ctx, const ColorConvParams* params,
                              const int32_t* mode, int32_t layout, ToneAdjust* adjust,
                              uint32_t level) {
  // Separate channel offsets cannot be expressed here, since resampling reads a single channel of
  // each pixel.
  if (params->matching_type == 4 || params->adjustments[3] != 0 || params->adjustments[4] != 0 ||
      params->adjustments[5] != 0)
    return kAdjustNotApplicable;
  GreyCurve* curve = ctx->lut->grey_curve;
  const int m = curve->node_count, n = curve->channel_count;
  PixelLayout pl;
  // These offsets must agree with layout_positions, through which adjust3_apply finds the same
  // bytes.
  switch (layout) {
    case 1:
      pl = {3, {0, 1, 2}};
      break;
    case 2:
      pl = {3, {2, 1, 0}};
      break;
    case 3:
      pl = {4, {1, 2, 3}};
      break;
    case 7:
      pl = {4, {0, 1, 2}};
      break;
    default:
      return kAdjustBadLayout;
  }
  if (m < 1 || n < 1) return 0;
  void *pixel_handle, *value_handle;
  uint8_t *pixels, *block;
  if (int32_t rc = alloc_locked(static_cast<size_t>(m) * 4, &pixel_handle, &pixels)) return rc;
  if (int32_t rc = alloc_locked(static_cast<size_t>(m) * n * 2, &value_handle, &block)) {
    release_block(pixel_handle);
    return rc;
  }
  for (int i = 0; i < m; ++i)
    for (int c = 0; c < 3; ++c) pixels[i * pl.stride + pl.offset[c]] = curve->nodes[i];
  int32_t rc = adjust3_open(params, mode, layout, adjust, level);
  // Only the inner nodes are adjusted, so the first and last keep their levels and the curve keeps
  // its end values.
  if (rc == 0 && m > 2)
    rc =
        adjust3_apply(adjust, static_cast<uint32_t>(m - 2), pixels + pl.stride, pixels + pl.stride);
  auto* values = reinterpret_cast<uint16_t*>(block);
  if (rc == 0) {
    // The copy carries the layout of the temporary pixels without disturbing the caller's context.
    // Its lut pointer is shared, so the old curve is still the one read.
    ColorConvContext local = *ctx;
    local.layout = pl;
    rc = grey_curve_resample(&local, static_cast<uint32_t>(m), pixels, values);
  }
  release_block(pixel_handle);
  if (rc != 0) {
    release_block(value_handle);
    return rc;
  }
  if (int32_t released = release_block(curve->values_handle)) {
    release_block(value_handle);
    return released;
  }
  curve->values = values;
  curve->values_handle = value_handle;
  return 0;
}
