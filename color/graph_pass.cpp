// The GRAPH pass: every grid node's colour goes through the profile's memory
// colours, density, secondary and hue controls on a CMY scale and is looked
// up in the profile again.
#include <algorithm>
#include <vector>

#include "color/profile_common.h"
#include "color/table_passes.h"
#include "platform/platform.h"

// Rebuilds a three-axis profile table so that its nodes hold what the old table gives for their
// adjusted colours. Node levels are inverted to CMY, then the grey part, the strict maximum, the
// strict minimum and the hue are handled in that order, each step working on the result before it.
// A negative control can push a value above 255, and only the clamp that ends color_shift_hue
// brings it back into byte range. The old table is read until the last row is done, then released
// and replaced.
void color_reduce_primary(int32_t* c, int32_t* m, int32_t* y, int32_t a, int32_t b, int32_t d) {
  if (*c > *m && *c > *y)
    *c = std::max(0, *c - a * (*c - std::max(*m, *y)) / 100);
  else if (*m > *c && *m > *y)
    *m = std::max(0, *m - b * (*m - std::max(*c, *y)) / 100);
  else if (*y > *c && *y > *m)
    *y = std::max(0, *y - d * (*y - std::max(*c, *m)) / 100);
}

// Acts only when one value is strictly the lowest, and lowers both others by the same g. With c
// 50, m 200, y 150 and a 20, g is 20 * 100 / 100 = 20, so m becomes 180 and y 130.
void color_reduce_secondary(int32_t* c, int32_t* m, int32_t* y, int32_t a, int32_t b, int32_t d) {
  if (*c < *m && *c < *y) {
    const int32_t g = a * (std::min(*m, *y) - *c) / 100;
    *m -= g, *y -= g;
  } else if (*m < *c && *m < *y) {
    const int32_t g = b * (std::min(*c, *y) - *m) / 100;
    *c -= g, *y -= g;
  } else if (*y < *c && *y < *m) {
    const int32_t g = d * (std::min(*c, *m) - *y) / 100;
    *c -= g, *m -= g;
  }
  for (int32_t* v : {c, m, y}) *v = std::max(0, *v);
}

namespace {
// (span * a +- 50) / 100, the 50 taking the sign of a.
int32_t hue_step(int32_t span, int32_t a) { return (span * a + (a < 0 ? -50 : 50)) / 100; }
}  // namespace

// The sign of the control picks which of the two higher values is lowered: with c lowest, a
// positive a takes g from m, and a negative a adds its negative g to y.
void color_shift_hue(int32_t* c, int32_t* m, int32_t* y, int32_t a, int32_t b, int32_t d) {
  if (*c < *m && *c < *y) {
    const int32_t g = hue_step(std::min(*m, *y) - *c, a);
    if (a < 0)
      *y += g;
    else
      *m -= g;
  } else if (*m < *c && *m < *y) {
    const int32_t g = hue_step(std::min(*c, *y) - *m, b);
    if (b < 0)
      *c += g;
    else
      *y -= g;
  } else if (*y < *c && *y < *m) {
    const int32_t g = hue_step(std::min(*c, *m) - *y, d);
    if (d < 0)
      *m += g;
    else
      *c -= g;
  }
  for (int32_t* v : {c, m, y}) *v = std::clamp(*v, 0, 255);
}

void color_map_grey_part(int32_t* c, int32_t* m, int32_t* y, const uint8_t table[256]) {
  const int32_t g = std::min({*c, *m, *y});
  for (int32_t* v : {c, m, y}) {
    const int32_t x = *v;
    // Only the grey part g is scaled by table[x] / x, while x - g is kept. With x 100, g 40 and
    // table[100] 80 this is (6000 + 3200 + 50) / 100 = 92. Zero is skipped because x is the
    // divisor.
    if (x != 0) *v = ((x - g) * x + g * table[x] + x / 2) / x;
  }
}

int32_t color_graph_pass(ColorConvContext* ctx) {
  ColorLut3D* lut = ctx->lut;
  const int g = lut->grid_count[0];
  const uint32_t ch = static_cast<uint32_t>(lut->channel_count);
  const uint32_t row_bytes = static_cast<uint32_t>(g) * ch;
  void* handle;
  uint8_t* table;
  if (int32_t rc = alloc_locked(static_cast<size_t>(g) * g * row_bytes, &handle, &table)) return rc;

  const GraphControls& gc = ctx->controls;
  const int format = ctx->format_byte;
  // Entry 0 can serve as a marker here because color_map_grey_part skips zero values and so never
  // reads it.
  const bool memory_colours = format == '3' || (format == '5' && ctx->memory_colors[0] != 0xFF);
  const bool grey_rows = lut->color_input == 1 && (format == '2' || format == '3');
  std::vector<uint8_t> pixels(static_cast<size_t>(g) * 4);
  uint8_t* out = table;
  for (int i = 0; i < g; ++i) {
    for (int j = 0; j < g; ++j, out += row_bytes) {
      for (int k = 0; k < g; ++k) {
        uint8_t* p = &pixels[static_cast<size_t>(k) * 4];
        p[1] = lut->grid_nodes[0][i];
        p[2] = lut->grid_nodes[1][j];
        p[3] = lut->grid_nodes[2][k];
        // Unadjusted nodes fall exactly on the old grid, so the lookup returns their stored
        // entries unchanged.
        if (ctx->params.page_reserved != 0) continue;
        int32_t c = 255 - p[1], m = 255 - p[2], y = 255 - p[3];
        if (memory_colours) color_map_grey_part(&c, &m, &y, ctx->memory_colors);
        color_reduce_primary(&c, &m, &y, gc.density[0], gc.density[1], gc.density[2]);
        color_reduce_secondary(&c, &m, &y, gc.legacy[0], gc.legacy[1], gc.legacy[2]);
        color_shift_hue(&c, &m, &y, gc.hue[0], gc.hue[1], gc.hue[2]);
        p[1] = static_cast<uint8_t>(255 - c);
        p[2] = static_cast<uint8_t>(255 - m);
        p[3] = static_cast<uint8_t>(255 - y);
      }
      color_lut_lookup(ctx, static_cast<uint32_t>(g), pixels.data(), out);
      if (i == j && grey_rows)
        std::copy(ctx->grey_rows + i * ch, ctx->grey_rows + (i + 1) * ch, out + i * ch);
    }
  }
  // The lut is changed only after this succeeds; on failure it still refers to the old block.
  if (int32_t rc = release_block(lut->data_handle)) {
    release_block(handle);
    return rc;
  }
  lut->data = table;
  lut->data_handle = handle;
  return 0;
}
