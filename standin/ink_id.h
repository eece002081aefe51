// Ids of the stand-in printer's ink-ID correction resources that the colour
// profile index refers to.
#pragma once

namespace standin {

// Offset from a profile's id base (its id / 1000 * 1000) to the correction
// curves that the index rows name.
constexpr int kInkIdCurvesOffset = 950;

}  // namespace standin
