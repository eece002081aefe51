// RGB corrections: a blend of reddish pixels through per-channel curves, then
// a pull of every channel toward the pixel's mean.
#include "render/rgb_correction.h"

#include <array>

namespace {

using Curve = std::array<uint8_t, 256>;

// A run of curve indices [first, last] that share one offset from the identity.
struct CurveRun {
  int first;
  int last;
  int offset;
};

constexpr CurveRun kGreenStrong[] = {
    {1, 44, -5},    {45, 166, -6},  {167, 191, -5}, {192, 210, -4},
    {211, 226, -3}, {227, 240, -2}, {241, 254, -1},
};
constexpr CurveRun kBlueStrong[] = {
    {1, 21, 8},    {22, 44, 9},   {45, 73, 10},  {74, 143, 11}, {144, 166, 10},
    {167, 180, 9}, {181, 192, 8}, {193, 201, 7}, {202, 210, 6}, {211, 218, 5},
    {219, 226, 4}, {227, 233, 3}, {234, 240, 2}, {241, 247, 1}, {248, 254, 0},
};
constexpr CurveRun kGreenMild[] = {
    {1, 191, -3},
    {192, 226, -2},
    {227, 254, -1},
};
constexpr CurveRun kBlueMild[] = {
    {1, 44, 4},    {45, 166, 5},  {167, 192, 4}, {193, 210, 3},
    {211, 226, 2}, {227, 240, 1}, {241, 254, 0},
};

// Identity at 0 and 255; between, the identity plus each run's offset, held to 0..255.
template <size_t N>
constexpr Curve build_curve(const CurveRun (&runs)[N]) {
  Curve c{};
  c[0] = 0;
  c[255] = 255;
  for (const CurveRun& run : runs) {
    for (int i = run.first; i <= run.last; ++i) {
      const int v = i + run.offset;
      c[i] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
  }
  return c;
}

constexpr Curve kGreenStrongCurve = build_curve(kGreenStrong);
constexpr Curve kBlueStrongCurve = build_curve(kBlueStrong);
constexpr Curve kGreenMildCurve = build_curve(kGreenMild);
constexpr Curve kBlueMildCurve = build_curve(kBlueMild);

int clamp_byte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Corrects count pixels of pixel_size bytes whose R, G and B lie at
// red_offset and the two bytes after it; the other bytes are not touched.
int32_t correct(const uint8_t* source, uint8_t* destination, uint32_t count, const Curve& green,
                const Curve& blue, uint32_t pixel_size = 3, uint32_t red_offset = 0) {
  if (source == nullptr) return kRgbCorrectNoSource;
  if (destination == nullptr) return kRgbCorrectNoDestination;
  if (count == 0) return kRgbCorrectNoPixels;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = static_cast<size_t>(i) * pixel_size + red_offset;
    const uint8_t* s = source + at;
    int r = s[0];
    int g = s[1];
    int b = s[2];
    // Reddish pixels blend toward the curves; the red curve is the identity.
    const int d = 2 * r - g - b;
    if (d >= 1 && d <= 256) {
      g = (g * (256 - d) + d * green[g]) >> 8;
      b = (b * (256 - d) + d * blue[b]) >> 8;
    }
    // Pull toward the mean, harder for dark pixels. Divisions truncate toward zero.
    const int m = (r + g + b) / 3;
    const int k = m > 63 ? -12 : (m <= 15 ? -48 : -768 / m);
    uint8_t* out = destination + at;
    out[0] = static_cast<uint8_t>(clamp_byte(r + (r - m) * k / 256));
    out[1] = static_cast<uint8_t>(clamp_byte(g + (g - m) * k / 256));
    out[2] = static_cast<uint8_t>(clamp_byte(b + (b - m) * k / 256));
  }
  return kRgbCorrectOk;
}

}  // namespace

int32_t rgb_correct_strong(const uint8_t* source, uint8_t* destination, uint32_t count) {
  return correct(source, destination, count, kGreenStrongCurve, kBlueStrongCurve);
}

int32_t rgb_correct_mild(const uint8_t* source, uint8_t* destination, uint32_t count) {
  return correct(source, destination, count, kGreenMildCurve, kBlueMildCurve);
}

int32_t rgb_correct_pixels(int32_t strong, uint8_t* data, uint32_t count, uint32_t pixel_size,
                           uint32_t red_offset) {
  if (strong) return correct(data, data, count, kGreenStrongCurve, kBlueStrongCurve, pixel_size,
                             red_offset);
  return correct(data, data, count, kGreenMildCurve, kBlueMildCurve, pixel_size, red_offset);
}

KV_EXPORT int32_t hsl_saturation(uint8_t r, uint8_t g, uint8_t b) {
  int max = r > g ? r : g;
  if (b > max) max = b;
  int min = r < g ? r : g;
  if (b < min) min = b;
  if (max == min) return 0;
  int s = max + min;
  if (s > 255) s = 510 - s;
  return (max - min) * 256 / s;
}

RgbCorrectionCurves rgb_correction_curves(int strong) {
  if (strong) return {kGreenStrongCurve.data(), kBlueStrongCurve.data()};
  return {kGreenMildCurve.data(), kBlueMildCurve.data()};
}
