// A 3 x 3 matrix in percent over the CMY components of the GRAPH pass.
#include "color/matrix_percent.h"

void color_matrix_percent(int32_t* c, int32_t* m, int32_t* y, const int16_t k[9]) {
  // Every output is computed from the components as they came in.
  const int64_t in[3] = {*c, *m, *y};
  int32_t* out[3] = {c, m, y};
  for (int r = 0; r < 3; ++r) {
    const int64_t v = (k[3 * r] * in[0] + k[3 * r + 1] * in[1] + k[3 * r + 2] * in[2] + 50) / 100;
    *out[r] = static_cast<int32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
}
