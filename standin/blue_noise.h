// Stochastic (blue-noise) threshold matrices of the stand-in printer, made by
// the void-and-cluster method: every tone level of the screen is a pattern
// whose dots stand as far apart as their density allows, with no period
// shorter than the tile.
#pragma once

#include <cstdint>
#include <vector>

namespace standin {

// Ranks 0 .. side * side - 1 of a blue-noise matrix of the given side (a
// power of two, 4 to 256), row by row: the cells of ranks below k are the
// dots of tone level k. Deterministic, computed once per side and process.
const std::vector<int32_t>& blue_noise_ranks(int side);

}  // namespace standin
