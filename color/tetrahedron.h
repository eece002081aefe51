// The tetrahedron of a grid cell that holds a point, with its corner weights
// on the 0..128 scale of the resampling grid maps.
#pragma once

#include <cstdint>

// Corners 000 and 111 are implied; corner1 and corner2 are the two inner
// corners as byte offsets from corner 000.
struct Tetrahedron {
  int32_t corner1;
  int32_t corner2;
  int32_t weight[4];  // corners 000, corner1, corner2, 111; the weights sum to 128
};

// Chooses the tetrahedron by the strict comparisons x < y, x < z, y < z of the
// three cell fractions (0..128). step1..step3 are the byte strides of the axes.
inline Tetrahedron choose_tetrahedron(int32_t x, int32_t y, int32_t z, int32_t step1, int32_t step2,
                                      int32_t step3) {
  if (!(x < y)) {
    if (!(y < z)) return {step1, step1 + step2, {128 - x, x - y, y - z, z}};
    if (!(x < z)) return {step1, step1 + step3, {128 - x, x - z, z - y, y}};
    return {step3, step1 + step3, {128 - z, z - x, x - y, y}};
  }
  if (!(x < z)) return {step2, step1 + step2, {128 - y, y - x, x - z, z}};
  if (!(y < z)) return {step2, step2 + step3, {128 - y, y - z, z - x, x}};
  return {step3, step2 + step3, {128 - z, z - y, y - x, x}};
}
