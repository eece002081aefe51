// Dot limits: the one-bit dither matrix restated per entry as the largest
// smoothed ink value that places no dot there, so that a vector kernel
// compares ink values with the matrix instead of looking every threshold up.
#pragma once

#include <cstdint>

#include "halftone/refine/refine_work.h"

// Block of the work record that holds the dot limits.
constexpr int kDotLimitBlock = 3;

// The number of smoothed values v in 1..511 with threshold[v] <= entry, for
// one matrix entry: with thresholds that never fall, v > limit exactly when
// entry < threshold[v].
int16_t dot_limit(const int32_t* thresholds, int32_t entry);

// Whether the one-bit thresholds never fall from value 1 to 511.
bool thresholds_rise(const int32_t* thresholds);

// The engine's dot limits, one per matrix entry (the tile and the two entries
// after it), built at the first call that asks; NULL when the thresholds
// fall somewhere, or without memory (the kernels then screen as the plain
// ones do).
const int16_t* refine_dot_limits(RefineWorkStruct* work);
