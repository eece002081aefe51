// The exported curve lookup: a piecewise-linear curve of 257 points.
#include <array>
#include <cmath>

#include "color/color_engine.h"

namespace {

// A curve point that the tables pass through.
struct Anchor {
  int index;
  int32_t value;
};

// The curves' known points, from black to white (T[256] is 0); the values
// between them are interpolated linearly.
constexpr Anchor kCurve0[] = {{0, 0},      {1, 502},     {16, 6354},
                              {64, 16357}, {128, 23520}, {255, 32640}};
constexpr Anchor kCurve1[] = {{0, 0}, {1, 4}, {16, 69}, {64, 357}, {128, 1027}, {255, 4080}};

template <size_t N>
constexpr std::array<int32_t, 257> curve_table(const Anchor (&a)[N]) {
  std::array<int32_t, 257> t{};
  for (size_t s = 0; s + 1 < N; ++s)
    for (int i = a[s].index; i <= a[s + 1].index; ++i)
      t[i] = a[s].value +
             (a[s + 1].value - a[s].value) * (i - a[s].index) / (a[s + 1].index - a[s].index);
  t[256] = 0;
  return t;
}

constexpr std::array<int32_t, 257> kTable0 = curve_table(kCurve0);
constexpr std::array<int32_t, 257> kTable1 = curve_table(kCurve1);

}  // namespace

KV_EXPORT long double color_lut_encode(double x, int32_t mode) {
  if (mode != 0 && mode != 1) return 0.0L;
  // Inputs outside the curve (and NaN) have no point to read.
  if (!(x >= 0.0 && x < 256.0)) return 0.0L;
  const std::array<int32_t, 257>& T = mode == 0 ? kTable0 : kTable1;
  const long double scale = mode == 0 ? 1.0L / 32768 : 1.0L / 4096;
  const int n = static_cast<int>(x);
  const int f = static_cast<int>((x - n) * 256);
  const int next = n < 256 ? n + 1 : 256;
  return (static_cast<long double>(256 - f) * T[n] + static_cast<long double>(f) * T[next]) * scale;
}
