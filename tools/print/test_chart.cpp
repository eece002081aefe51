// The test chart: from the top, seven gradient strips (grey, then red,
// green, blue, cyan, magenta, yellow from white through the full colour to
// black), three rows of colour patches, fine lines one pixel wide (vertical,
// horizontal, a fan), and a photo-like scene (sky, sun, hills, water)
// filling the rest.
#include <algorithm>
#include <cmath>

#include "tools/print/page_source.h"

namespace kvprint {

namespace {

struct Rgb {
  float r, g, b;
};

Rgb mix(Rgb a, Rgb b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

constexpr Rgb kWhite = {255, 255, 255};
constexpr Rgb kBlack = {0, 0, 0};

constexpr Rgb kStrips[] = {
    {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {0, 0, 255},
    {0, 255, 255},   {255, 0, 255}, {255, 255, 0},
};
constexpr int kStripCount = sizeof kStrips / sizeof kStrips[0];

constexpr int kPatchColumns = 8;
constexpr Rgb kPatches[3][kPatchColumns] = {
    {{255, 0, 0},
     {0, 255, 0},
     {0, 0, 255},
     {0, 255, 255},
     {255, 0, 255},
     {255, 255, 0},
     {0, 0, 0},
     {255, 255, 255}},
    {{0, 0, 0},
     {36, 36, 36},
     {73, 73, 73},
     {109, 109, 109},
     {146, 146, 146},
     {182, 182, 182},
     {219, 219, 219},
     {255, 255, 255}},
    {{229, 184, 150},
     {198, 134, 96},
     {120, 80, 60},
     {96, 130, 200},
     {80, 140, 60},
     {230, 200, 60},
     {200, 160, 200},
     {150, 60, 40}},
};

class TestChart : public PageSource {
 public:
  TestChart(int width, int length, int channels) : PageSource(width, length, channels) {
    // Section boundaries as rows of the page.
    strips_end_ = length * 21 / 100;
    patches_end_ = length * 42 / 100;
    lines_end_ = length * 58 / 100;
  }

  // Gradients, patches and lines are graphics; the scene is a photograph.
  void Attributes(int y, uint8_t* out) override {
    std::fill(out, out + width(), y < lines_end_ ? 1 : 0);
  }

  void Row(int y, uint8_t* out) override {
    const int w = width();
    for (int x = 0; x < w; ++x) {
      const Rgb c = Pixel(x, y);
      uint8_t* p = out + static_cast<size_t>(x) * channels();
      auto b = [](float v) {
        return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
      };
      if (channels() == 3) {
        p[0] = b(c.r);
        p[1] = b(c.g);
        p[2] = b(c.b);
      } else {
        p[0] = b((30 * c.r + 59 * c.g + 11 * c.b) / 100);
      }
    }
  }

 private:
  Rgb Pixel(int x, int y) const {
    const int w = width();
    const int gap = std::max(1, length() / 200);
    if (y < strips_end_) {
      const int strip_h = std::max(1, strips_end_ / kStripCount);
      const int k = std::min(kStripCount - 1, y / strip_h);
      if (y % strip_h >= strip_h - gap) return kWhite;
      const float t = w > 1 ? static_cast<float>(x) / (w - 1) : 0;
      if (k == 0) return mix(kWhite, kBlack, t);
      return t < 0.5f ? mix(kWhite, kStrips[k], 2 * t) : mix(kStrips[k], kBlack, 2 * t - 1);
    }
    if (y < patches_end_) {
      const int rows = 3;
      const int ry = y - strips_end_;
      const int patch_h = std::max(1, (patches_end_ - strips_end_) / rows);
      const int row = std::min(rows - 1, ry / patch_h);
      const int patch_w = std::max(1, w / kPatchColumns);
      const int col = std::min(kPatchColumns - 1, x / patch_w);
      if (ry % patch_h >= patch_h - gap || x % patch_w >= patch_w - gap) return kWhite;
      return kPatches[row][col];
    }
    if (y < lines_end_) return Lines(x, y - patches_end_, lines_end_ - patches_end_ - gap);
    return Scene(x, y - lines_end_, length() - lines_end_);
  }

  // Three panels of one-pixel black lines on white: vertical lines with
  // gaps of 1, 2, 3 and 4 pixels, horizontal lines likewise, and a fan of
  // lines from the panel's bottom corner.
  Rgb Lines(int x, int y, int h) const {
    if (y >= h) return kWhite;
    const int panel_w = std::max(1, width() / 3);
    const int panel = std::min(2, x / panel_w);
    const int px = x - panel * panel_w;
    if (px >= panel_w - std::max(1, panel_w / 20)) return kWhite;
    if (panel == 0) {
      const int group = std::min(3, px * 4 / panel_w);
      return px % (group + 2) == 0 ? kBlack : kWhite;
    }
    if (panel == 1) {
      const int group = std::min(3, y * 4 / std::max(1, h));
      return y % (group + 2) == 0 ? kBlack : kWhite;
    }
    // 48 rays over a quarter circle; a pixel is on a ray when its distance
    // to the ray is below half a pixel.
    const float dx = static_cast<float>(px), dy = static_cast<float>(h - 1 - y);
    const float r = std::sqrt(dx * dx + dy * dy);
    if (r < 2) return kBlack;
    const float step = 1.5707964f / 48;
    const float a = std::atan2(dy, dx);
    const float nearest = std::round(a / step) * step;
    return std::fabs(r * std::sin(a - nearest)) < 0.5f ? kBlack : kWhite;
  }

  // A landscape: a sky from deep blue to a pale horizon, a sun with a soft
  // glow, two ranges of hills with shading, and water that mirrors the sky.
  Rgb Scene(int x, int y, int h) const {
    const float u = static_cast<float>(x) / std::max(1, width());
    const float v = static_cast<float>(y) / std::max(1, h);
    const float horizon = 0.62f;
    const Rgb sky_top = {40, 80, 170}, sky_low = {250, 215, 170};
    auto sky = [&](float t) {
      return mix(sky_top, sky_low, std::pow(std::clamp(t, 0.0f, 1.0f), 1.5f));
    };
    const float sx = 0.72f, sy = 0.30f;
    const float aspect = static_cast<float>(width()) / std::max(1, h);
    auto sun_light = [&](float vy) {
      const float dx = (u - sx) * aspect, dy = vy - sy;
      const float d = std::sqrt(dx * dx + dy * dy);
      return d < 0.06f ? 1.0f : std::exp(-(d - 0.06f) * 9.0f) * 0.6f;
    };
    const float far_hill =
        horizon - 0.10f - 0.06f * std::sin(u * 9.0f + 1.0f) - 0.03f * std::sin(u * 23.0f);
    const float near_hill =
        horizon - 0.02f - 0.08f * std::sin(u * 5.0f + 2.5f) * std::sin(u * 2.0f);
    if (v < horizon) {
      if (v > near_hill) {
        const float shade = 0.6f + 0.4f * std::cos(u * 5.0f + 2.5f);
        return mix({30, 70, 20}, {110, 160, 50},
                   std::clamp(shade * (1.2f - (v - near_hill) * 4), 0.0f, 1.0f));
      }
      if (v > far_hill) {
        const float haze = std::clamp((v - far_hill) * 6, 0.0f, 1.0f);
        return mix({150, 160, 190}, {90, 110, 120}, haze);
      }
      return mix(sky(v / horizon), {255, 250, 225}, sun_light(v));
    }
    // Water: the sky mirrored and darkened, with ripples.
    const float m = 2 * horizon - v + 0.004f * std::sin(v * 400.0f + u * 30.0f);
    const Rgb mirrored = mix(sky(m / horizon), {255, 250, 225}, 0.6f * sun_light(m));
    return mix(mirrored, {20, 40, 70}, std::clamp((v - horizon) * 1.6f, 0.0f, 1.0f));
  }

  int strips_end_, patches_end_, lines_end_;
};

}  // namespace

std::unique_ptr<PageSource> test_chart(int width, int length, int channels) {
  return std::make_unique<TestChart>(width, length, channels);
}

}  // namespace kvprint
