// A 3 x 3 matrix in percent over the CMY components of the GRAPH pass.
#pragma once

#include <cstdint>

// c, m, y := k . (c, m, y) / 100, rounded, each clamped to 0..255; k row-major.
void color_matrix_percent(int32_t* c, int32_t* m, int32_t* y, const int16_t k[9]);
