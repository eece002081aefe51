// The ink model of the stand-in printer: what each ink does to the light the
// paper reflects, how much of a cell each dot size covers, and how dots add
// up. The colour profiles are computed by inverting this model, and the
// tests' preview renders decoded dots through it, so tone and colour can be
// checked end to end.
//
// The model:
// - Paper reflects all light (reflectance 1 in R, G and B).
// - A solid layer of ink i has optical density D_i = (D_R, D_G, D_B).
// - A dot of size s covers the fraction area(s) of its cell. Over a patch an
//   ink covers c_i, the mean of its dots' areas per cell.
// - Densities add, weighted by coverage: D_ch = sum_i c_i D_i,ch, and the
//   patch reflects R_ch = 10^-D_ch.
// - The preview shows the reflectance as sRGB; an input pixel is read as
//   sRGB, so printing v means reaching the reflectance sRGB^-1(v / 255).
// - A light ink has the colour of its dark ink at a fraction of the density.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace standin {
namespace ink_model {

// The inks of the printer, in the printer's standard channel order: black,
// cyan, magenta, yellow, light cyan, light magenta, dark yellow.
enum Ink : int {
  kBlack = 0,
  kCyan,
  kMagenta,
  kYellow,
  kLightCyan,
  kLightMagenta,
  kDarkYellow,
  kInkCount
};

using Rgb = std::array<double, 3>;

// Light inks carry this fraction of their dark ink's density.
constexpr double kLightFraction = 0.3;

// Solid-ink densities in R, G and B.
constexpr Rgb kCyanDensity = {1.30, 0.42, 0.16};
constexpr Rgb kMagentaDensity = {0.12, 1.15, 0.45};
constexpr Rgb kYellowDensity = {0.03, 0.10, 1.00};
constexpr Rgb kBlackDensity = {1.70, 1.70, 1.70};
constexpr Rgb kDarkYellowDensity = {0.30, 0.55, 1.10};

inline Rgb scaled(const Rgb& d, double f) { return {d[0] * f, d[1] * f, d[2] * f}; }

// The density of a solid layer of an ink.
inline Rgb ink_density(int ink) {
  switch (ink) {
    case kBlack:
      return kBlackDensity;
    case kCyan:
      return kCyanDensity;
    case kMagenta:
      return kMagentaDensity;
    case kYellow:
      return kYellowDensity;
    case kLightCyan:
      return scaled(kCyanDensity, kLightFraction);
    case kLightMagenta:
      return scaled(kMagentaDensity, kLightFraction);
    case kDarkYellow:
      return kDarkYellowDensity;
    default:
      return {0, 0, 0};
  }
}

// The fraction of a cell a dot covers, by its code: with two bits per dot
// the small, medium and large dots; with one bit the one dot fills its cell.
constexpr double kTwoBitArea[4] = {0.0, 0.40, 0.70, 1.0};
constexpr double kOneBitArea[2] = {0.0, 1.0};

inline double dot_area(int code, int bits_per_dot) {
  if (bits_per_dot == 1) return code == 1 ? kOneBitArea[1] : 0.0;
  return code >= 0 && code <= 3 ? kTwoBitArea[code] : 0.0;
}

// Dot-size curves: how an ink value i (0..255) is split into amounts of
// small, medium and large dots (each out of 255 cells).
struct DotSplit {
  int small, medium, large;
};

// The colour pages' curve: the quadratic Bernstein weights (1-u)^2, 2u(1-u),
// u^2 of u = i / 255, so small dots carry the light tones and large dots the
// dark ones; the amounts add up to i.
inline DotSplit bernstein_split(int i) {
  const double u = i / 255.0;
  const int large = static_cast<int>(std::lround(i * u * u));
  const int medium = static_cast<int>(std::lround(i * 2 * u * (1 - u)));
  return {i - medium - large, medium, large};
}

// The monochrome and four-plane pages' curve: small dots fill the first
// third, medium dots replace them in the second, large dots replace the
// medium ones in the last.
inline DotSplit cascade_split(int i) {
  if (i <= 85) return {3 * i, 0, 0};
  if (i <= 170) return {255 - 3 * (i - 85), 3 * (i - 85), 0};
  return {0, 255 - 3 * (i - 170), 3 * (i - 170)};
}

// One dot size: the ink value is the amount of large dots.
inline DotSplit one_size_split(int i) { return {0, 0, i}; }

// The coverage a split prints: each amount of dots times its area.
inline double split_coverage(const DotSplit& s) {
  return (s.small * kTwoBitArea[1] + s.medium * kTwoBitArea[2] + s.large * kTwoBitArea[3]) / 255;
}

// A curve's coverage at every ink value, and its inverse: the ink value
// (0..255, interpolated between the two values around it, so tables keep the
// fraction) whose dots cover c. The curves' coverage rises with the value.
class CoverageCurve {
 public:
  template <typename Split>
  explicit CoverageCurve(Split split) {
    for (int i = 0; i < 256; ++i) coverage_[i] = split_coverage(split(i));
  }
  double coverage(int i) const { return coverage_[std::clamp(i, 0, 255)]; }
  double value_for(double c) const {
    c = std::clamp(c, 0.0, 1.0);
    const double* end = coverage_.data() + 256;
    const double* at = std::lower_bound(coverage_.data(), end, c);
    if (at == end) return 255;
    const int i = static_cast<int>(at - coverage_.data());
    if (i == 0) return 0;
    const double below = coverage_[i - 1];
    return i - 1 + (c - below) / std::max(*at - below, 1e-9);
  }

 private:
  std::array<double, 256> coverage_;
};

// Reflectance of a patch whose inks cover the given fractions.
inline Rgb reflectance(const double coverage[kInkCount]) {
  Rgb r;
  for (int ch = 0; ch < 3; ++ch) {
    double d = 0;
    for (int i = 0; i < kInkCount; ++i) d += coverage[i] * ink_density(i)[ch];
    r[ch] = std::pow(10.0, -d);
  }
  return r;
}

// sRGB transfer: encoded value 0..1 to linear light and back.
inline double srgb_to_linear(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
inline double linear_to_srgb(double l) {
  l = std::clamp(l, 0.0, 1.0);
  return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
}

// The densities a printed pixel value (0..255 per channel) asks for.
inline Rgb target_density(double r, double g, double b) {
  // The darkest reflectance asked for is kept finite: value 0 asks for a
  // density no ink set reaches anyway.
  const double v[3] = {r, g, b};
  Rgb d;
  for (int ch = 0; ch < 3; ++ch) d[ch] = -std::log10(std::max(srgb_to_linear(v[ch] / 255.0), 1e-4));
  return d;
}

// Solves m x = t for a 3 x 3 matrix (Cramer's rule; the ink matrices are far
// from singular).
inline Rgb solve3(const double m[3][3], const Rgb& t) {
  auto det = [](const double a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  const double d = det(m);
  Rgb x;
  for (int col = 0; col < 3; ++col) {
    double a[3][3];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) a[r][c] = c == col ? t[r] : m[r][c];
    x[col] = det(a) / d;
  }
  return x;
}

// Black takes over the grey share of the densities asked for from this
// fraction of black's own density on, reaching full black at the darkest
// neutral.
constexpr double kBlackStart = 0.35;
// Of the colour inks' share, this much yellow goes to dark yellow where
// black prints (seven inks).
constexpr double kDarkYellowShare = 0.5;

// The coverages (0..1 each, before any ink limit) that print a pixel value
// under the model: black first from the grey share, then cyan, magenta and
// yellow solve for what is left. With light inks, a dark ink's coverage is
// split into light and dark (light_split); with dark yellow, part of the
// yellow in the shadows moves to dark yellow. Coverages out of 0..1 are
// clipped: that pixel lies outside the printer's gamut.
struct Separation {
  double coverage[kInkCount] = {};
};

// Splits the coverage c of a dark ink into light-ink and dark-ink coverages
// of the same density: light ink alone up to c = kLightFraction, then the
// light ink gives way to the dark one until c = 1 prints dark ink only.
inline void light_split(double c, double& dark, double& light) {
  c = std::clamp(c, 0.0, 1.0);
  if (c <= kLightFraction) {
    light = c / kLightFraction;
    dark = 0;
  } else {
    dark = (c - kLightFraction) / (1 - kLightFraction);
    light = 1 - dark;
  }
}

inline Separation separate(double r, double g, double b, bool light_inks, bool dark_yellow) {
  Rgb d = target_density(r, g, b);
  Separation s;
  // Black: the grey share above the start level.
  const double grey = std::min({d[0], d[1], d[2]});
  const double start = kBlackStart * kBlackDensity[0];
  double k = 0;
  if (grey > start) k = std::min(1.0, (grey - start) / (kBlackDensity[0] - start));
  for (int ch = 0; ch < 3; ++ch) d[ch] -= k * kBlackDensity[ch];
  s.coverage[kBlack] = k;
  // Dark yellow: a share of the yellow, only where black prints.
  double m[3][3];
  for (int ch = 0; ch < 3; ++ch) {
    m[ch][0] = kCyanDensity[ch];
    m[ch][1] = kMagentaDensity[ch];
    m[ch][2] = kYellowDensity[ch];
  }
  Rgb cmy = solve3(m, d);
  if (dark_yellow && k > 0) {
    const double dy = std::clamp(cmy[2] * kDarkYellowShare * k, 0.0, 1.0);
    for (int ch = 0; ch < 3; ++ch) d[ch] -= dy * kDarkYellowDensity[ch];
    s.coverage[kDarkYellow] = dy;
    cmy = solve3(m, d);
  }
  for (double& v : cmy) v = std::clamp(v, 0.0, 1.0);
  s.coverage[kYellow] = cmy[2];
  if (light_inks) {
    light_split(cmy[0], s.coverage[kCyan], s.coverage[kLightCyan]);
    light_split(cmy[1], s.coverage[kMagenta], s.coverage[kLightMagenta]);
  } else {
    s.coverage[kCyan] = cmy[0];
    s.coverage[kMagenta] = cmy[1];
  }
  return s;
}

}  // namespace ink_model
}  // namespace standin
