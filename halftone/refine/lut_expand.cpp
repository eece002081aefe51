// Stage 0's resampling of a colour table onto the 64-point grid of the ink
// tables.
#include "color/resample.h"
#include "halftone/refine/refine_work.h"

int32_t expand_lut_64(RefineWorkStruct* work, int32_t which) {
  ColorLut3D& lut = which == 0 ? work->lut0 : work->lut1;
  // One grid serves the three axes; the map is built from the first.
  const int32_t g = lut.grid_count[0];
  if (g < 2 || g > kLutGridPoints || lut.grid_count[1] != g || lut.grid_count[2] != g ||
      lut.data == nullptr) {
    return kRefineBadResource;
  }
  LutGridMap map;
  lut_grid_map(&map, &lut);
  for (int axis = 0; axis < 3; ++axis) {
    lut.grid_count[axis] = kLutGridPoints;
    for (int i = 0; i < kLutGridPoints; ++i) {
      lut.grid_nodes[axis][i] = static_cast<uint8_t>(lut_grid_points[i] & 0xFF);
    }
  }
  return resample_lut_64(reinterpret_cast<uint8_t*>(work->context->luts[which]), &lut, &map,
                         lut_grid_points);
}
