// color_lut_encode: piecewise-linear lookup in one of two tone curves.
#include <array>
#include <cmath>

#include "color/lut_resample.h"

namespace {

struct Knot {
  int32_t level;
  int32_t value;
};

using CurveTable = std::array<int32_t, 257>;

// A curve through the given knots (levels 0 to 255), linear between them;
// the entry after the last level is 0.
template <size_t N>
constexpr CurveTable curve_through(const Knot (&knots)[N]) {
  CurveTable t{};
  for (size_t s = 1; s < N; ++s) {
    const Knot lo = knots[s - 1], hi = knots[s];
    for (int32_t v = lo.level; v <= hi.level; ++v)
      t[v] = lo.value + (hi.value - lo.value) * (v - lo.level) / (hi.level - lo.level);
  }
  t[256] = 0;
  return t;
}

// The 15-bit curve (up to 32,640) and the 12-bit curve (up to 4,080).
constexpr Knot kCurve15[] = {{0, 0}, {1, 502}, {16, 6354}, {64, 16357}, {128, 23520}, {255, 32640}};
constexpr Knot kCurve12[] = {{0, 0}, {1, 4}, {16, 69}, {64, 357}, {128, 1027}, {255, 4080}};
constexpr CurveTable kTable15 = curve_through(kCurve15);
constexpr CurveTable kTable12 = curve_through(kCurve12);

}  // namespace

KV_EXPORT long double color_lut_encode(double x, int32_t mode) {
  const CurveTable* table = mode == 0 ? &kTable15 : mode == 1 ? &kTable12 : nullptr;
  // The tables have 257 entries: x must lie in 0 <= x < 256 (NaN fails too).
  if (!table || !(x >= 0.0 && x < 256.0)) return 0.0L;
  const long double scale = mode == 0 ? 1.0L / 32768 : 1.0L / 4096;
  const int32_t n = static_cast<int32_t>(x);
  const int32_t f = static_cast<int32_t>((x - n) * 256);
  return (static_cast<long double>(256 - f) * (*table)[n] +
          static_cast<long double>(f) * (*table)[n + 1]) *
         scale;
}
