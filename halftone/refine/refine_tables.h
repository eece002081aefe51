// Tables of the Refine engine's screening kernels.
#pragma once

#include <cstdint>

// Source pixel advance after each cell of two dot columns, per x step mode;
// read cyclically up to the -1 that ends a row. Modes 2, 4, 5 and 6 are refused.
inline constexpr int32_t step_pattern[8][5] = {
    {2, 2, 2, 2, -1},      // mode 0: one dot per source pixel
    {1, 1, 1, 1, -1},      // mode 1: two dots per pixel
    {-1, -1, -1, -1, -1},  // mode 2: refused
    {0, 1, 0, 1, -1},      // mode 3: four dots per pixel
    {-1, -1, -1, -1, -1},  // mode 4: refused
    {-1, -1, -1, -1, -1},  // mode 5: refused
    {-1, -1, -1, -1, -1},  // mode 6: refused
    {0, 0, 0, 1, -1},      // mode 7: eight dots per pixel
};

// The step pattern row of an x step mode (0..7); NULL for any other value.
inline const int32_t* step_pattern_row(int32_t mode) {
  return mode >= 0 && mode < 8 ? step_pattern[mode] : nullptr;
}

// Bit of dot n (0..7) of an output byte at one bit per dot.
inline constexpr int32_t dot_bit_table[10] = {128, 64, 32, 16, 8, 4, 2, 1, -1, -1};

// Left shift of the 2-bit code of dot n (0..3) of an output byte at two bits per dot.
inline constexpr int32_t dot_shift_table[7] = {6, 4, 2, 0, -1, -1, -1};
