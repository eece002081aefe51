// The black table: the black amount of each grey level, read from the table.
#include "color/table_passes.h"

int32_t color_build_black_table(ColorConvContext* ctx) {
  ColorLut3D* lut = ctx->lut;
  uint8_t out[kMaxChannels];
  const int black = ctx->black_position;
  if (lut->grid_count[3] > 1) {
    for (int i = 0; i < 256; ++i) {
      if (int32_t rc = color_lookup4(lut, 0, 0, 0, i, out)) return rc;
      lut->black_table[255 - i] = out[black];
    }
    return 0;
  }
  for (int i = 0; i < 256; ++i) {
    if (int32_t rc = color_lookup3(lut, i, i, i, out)) return rc;
    uint8_t v = out[black];
    // Only white keeps no black (type 0) or full black (other types).
    if (i < 255) {
      if (lut->lut_type == 0 && v == 255) v = 254;
      if (lut->lut_type != 0 && v == 0) v = 1;
    }
    lut->black_table[i] = v;
  }
  return 0;
}
