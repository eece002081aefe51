// The Refine engine's halftone resources: dither matrices 701 (equal
// resolutions), 702 (x twice or four times y) and 703 (y twice x), and the
// dot-size curves that the colour profiles name, with three dot sizes for two
// bits per dot and with one for one bit. The first set-up resource the
// profiles name (701 or 702) is one of the matrices; that stage does not read it.
#include <cstdint>

#include "standin/blue_noise.h"
#include "standin/halftone_resources.h"
#include "standin/ink_model.h"
#include "standin/registry.h"

namespace standin {
namespace {

// Dot-size curve ids the colour profiles of the stand-in name.
constexpr int kCurveThreeSizesId = 801;
constexpr int kCurveOneSizeId = 802;

// Side of each matrix tile: finer resolutions get larger tiles.
struct MatrixTile {
  int id;
  int side;
};
constexpr MatrixTile kTiles[] = {
    {701, 128},
    {702, 256},
    {703, 64},
};

// Per-ink start shifts: inks spread over the tile so that their dots do not
// line up, k * (side * 5/16, side * 3/8) wrapped into the tile.
std::vector<std::pair<int, int>> ink_shifts(int side, int inks) {
  std::vector<std::pair<int, int>> shifts;
  for (int k = 0; k < inks; ++k)
    shifts.push_back({k * side * 5 / 16 % side, k * side * 3 / 8 % side});
  return shifts;
}

// A blue-noise tile storing its ranks 0 .. side^2 - 1, which the engine
// scales onto its threshold range 0..4080. Ranks that do not fit a signed
// 16-bit entry (the 256 x 256 tile) are stored in 32-bit entries.
Bytes blue_noise_matrix(int side) {
  MatrixSpec spec;
  spec.width = side;
  spec.height = side;
  spec.entry_bytes = side * side - 1 > INT16_MAX ? 4 : 2;
  spec.shifts4 = ink_shifts(side, 4);
  spec.shifts6 = ink_shifts(side, 6);
  spec.shifts7 = ink_shifts(side, 7);
  return new_form_matrix(spec, blue_noise_ranks(side));
}

// The curves of the ink model's dot sizes, as 256 entries.
template <typename Split>
std::vector<DotAmounts> curve_amounts(Split split) {
  std::vector<DotAmounts> entries;
  for (int i = 0; i < 256; ++i) {
    const ink_model::DotSplit s = split(i);
    entries.push_back({s.small, s.medium, s.large});
  }
  return entries;
}

void build(Registry& registry, const Printer&) {
  for (const MatrixTile& tile : kTiles)
    registry.Put(kGetLut, tile.id, blue_noise_matrix(tile.side));
  registry.Put(kGetLut, kCurveThreeSizesId,
               dot_size_curve(CurveSpec{}, curve_amounts(ink_model::bernstein_split)));
  registry.Put(kGetLut, kCurveOneSizeId,
               dot_size_curve(CurveSpec{}, curve_amounts(ink_model::one_size_split)));
}

const BuilderRegistration registration("refine", build);

}  // namespace
}  // namespace standin
